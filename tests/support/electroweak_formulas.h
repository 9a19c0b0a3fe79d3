// Tree-level closed formulas of the delivered Standard Model for the tests
// of two-body widths and of e+e- -> f fbar: the couplings from the model's
// independent parameters (G_F scheme, on-shell weak angle, Cabibbo mixing,
// as its func2.mdl defines them), the widths of V -> f fbar', f -> f' V,
// H -> f fbar and H -> V V, the widths of every two-body mode of the Z, the
// W+, the top quark and the Higgs boson, and dsigma/dcos(theta) of
// e+e- -> f fbar through the photon and the Z with a fixed width.  GeV and
// pb; theta is the angle between the electron and the fermion f.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace electroweak {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 389379660;

// A vertex gamma^mu (v - a gamma5) times i: the overall phase does not
// matter, the relative sign of v and a and of two exchanges does.
struct VectorCoupling {
    double v = 0, a = 0;
};

// The couplings of the model from its independent parameters (value looks
// one up by its name in vars2.mdl; masses are looked up when asked for).
struct StandardModel {
    using Lookup = std::function<double(const std::string&)>;
    explicit StandardModel(const Lookup& value)
        : value(value), GF(value("GF")), MZ(value("MZ")), MW(value("MW")), wZ(value("wZ")), s12(value("s12")) {
        CW = MW / MZ;
        SW = std::sqrt(1 - CW * CW);
        EE = 2 * MW * SW * std::sqrt(std::sqrt(2.0) * GF);
        c12 = std::sqrt(1 - s12 * s12);
    }
    Lookup value;
    double GF, MZ, MW, wZ, s12;
    double CW, SW, EE, c12;

    // A mass parameter; null names a massless particle.
    double mass(const char* name) const { return name ? value(name) : 0; }

    // A fermion of weak isospin t3 and charge q (in units of the positron's).
    VectorCoupling photon(double q) const { return {EE * q, 0}; }
    VectorCoupling z(double t3, double q) const {
        return {EE * (t3 - 2 * q * SW * SW) / (2 * SW * CW), EE * t3 / (2 * SW * CW)};
    }
    // The W between an up-type and a down-type fermion, mixing element v.
    VectorCoupling w(double mixing = 1) const {
        const double g = EE * mixing / (2 * std::sqrt(2.0) * SW);
        return {g, g};
    }
    // Yukawa coupling of the Higgs to a fermion of mass m; its couplings to
    // W pairs and Z pairs (times g^{mu nu}).
    double yukawa(double m) const { return EE * m / (2 * MW * SW); }
    double hww() const { return EE * MW / SW; }
    double hzz() const { return EE * MW / (SW * CW * CW); }
};

// The momentum of either product of a two-body decay of mass M.
inline double split_momentum(double M, double m1, double m2) {
    return std::sqrt((M * M - (m1 + m2) * (m1 + m2)) * (M * M - (m1 - m2) * (m1 - m2))) / (2 * M);
}

// Gamma = p |M|^2 / (8 pi M^2), 0 at or below threshold.
inline double two_body_width(double M, double m1, double m2, double squared) {
    return m1 + m2 >= M ? 0 : split_momentum(M, m1, m2) * squared / (8 * pi * M * M);
}

// V -> f1 fbar2, averaged over the three polarisations (sum -g + k k/M^2):
//   |M|^2 = colours/3 [4(v^2+a^2)(M^2 - (m1^2+m2^2)/2 - (m1^2-m2^2)^2/(2M^2)) + 12 m1 m2 (v^2-a^2)].
inline double vector_to_fermions(double M, double m1, double m2, VectorCoupling c, int colours) {
    const double d = m1 * m1 - m2 * m2;
    const double squared = colours / 3.0 *
                           (4 * (c.v * c.v + c.a * c.a) * (M * M - (m1 * m1 + m2 * m2) / 2 - d * d / (2 * M * M)) +
                            12 * m1 * m2 * (c.v * c.v - c.a * c.a));
    return two_body_width(M, m1, m2, squared);
}

// f -> f' V through a V-A vertex g gamma^mu (1 - gamma5), averaged over the
// spin of f (and its colour, which f' carries on):
//   |M|^2 = 2 g^2 [m^2 + m'^2 - 2M^2 + (m^2 - m'^2)^2/M^2].
inline double fermion_to_fermion_vector(double m, double m_prime, double M, double g) {
    const double d = m * m - m_prime * m_prime;
    return two_body_width(m, m_prime, M, 2 * g * g * (m * m + m_prime * m_prime - 2 * M * M + d * d / (M * M)));
}

// H -> f fbar through the vertex y: |M|^2 = colours 2 y^2 M^2 beta^2.
inline double scalar_to_fermions(double M, double m, double y, int colours) {
    const double beta2 = 1 - 4 * m * m / (M * M);
    return two_body_width(M, m, m, colours * 2 * y * y * M * M * beta2);
}

// H -> V V through g g^{mu nu}: |M|^2 = g^2 (2 + (k1.k2)^2/m^4), half of it
// for identical bosons.
inline double scalar_to_vectors(double M, double m, double g, bool identical) {
    const double k1k2 = (M * M - 2 * m * m) / 2;
    return two_body_width(M, m, m, (identical ? 0.5 : 1) * g * g * (2 + k1k2 * k1k2 / std::pow(m, 4)));
}

// The fermions of the model: names, weak isospin, charge (in units of the
// positron's), colours, mass parameter.
struct Fermion {
    const char* name;
    const char* anti;
    double t3, q;
    int colours;
    const char* mass;  // null for the massless neutrinos
};
inline const std::vector<Fermion>& fermions() {
    static const std::vector<Fermion> all = {
        {"e1", "E1", -0.5, -1, 1, "Me"},     {"e2", "E2", -0.5, -1, 1, "Mmu"},    {"e3", "E3", -0.5, -1, 1, "Mtau"},
        {"n1", "N1", 0.5, 0, 1, nullptr},    {"n2", "N2", 0.5, 0, 1, nullptr},    {"n3", "N3", 0.5, 0, 1, nullptr},
        {"u", "U", 0.5, 2.0 / 3, 3, "Mu"},   {"c", "C", 0.5, 2.0 / 3, 3, "Mc"},   {"t", "T", 0.5, 2.0 / 3, 3, "Mtop"},
        {"d", "D", -0.5, -1.0 / 3, 3, "Md"}, {"s", "S", -0.5, -1.0 / 3, 3, "Ms"}, {"b", "B", -0.5, -1.0 / 3, 3, "Mb"},
    };
    return all;
}

// The widths of the two-body modes of a particle by their products (the
// two names in sorted order); closed modes have width 0.
using ModeKey = std::pair<std::string, std::string>;
inline ModeKey mode_key(const std::string& a, const std::string& b) { return a < b ? ModeKey{a, b} : ModeKey{b, a}; }
using ModeWidths = std::map<ModeKey, double>;

inline ModeWidths z_widths(const StandardModel& sm) {
    ModeWidths w;
    for (const Fermion& f : fermions())
        w[mode_key(f.name, f.anti)] = vector_to_fermions(sm.MZ, sm.mass(f.mass), sm.mass(f.mass), sm.z(f.t3, f.q), f.colours);
    return w;
}

// The W+ into an up-type fermion and a down-type antifermion, with the
// Cabibbo mixing of the model's vertices (no third-generation mixing).
inline ModeWidths w_widths(const StandardModel& sm) {
    const auto& f = fermions();
    const struct {
        int up, down;  // indices into fermions()
        double mixing;
    } pairs[] = {{3, 0, 1},        {4, 1, 1},        {5, 2, 1},        {6, 9, sm.c12},
                 {6, 10, sm.s12}, {7, 9, -sm.s12}, {7, 10, sm.c12}, {8, 11, 1}};
    ModeWidths w;
    for (const auto& p : pairs) {
        const Fermion &up = f[p.up], &down = f[p.down];
        w[mode_key(up.name, down.anti)] =
            vector_to_fermions(sm.MW, sm.mass(up.mass), sm.mass(down.mass), sm.w(p.mixing), up.colours);
    }
    return w;
}

inline ModeWidths top_widths(const StandardModel& sm) {
    return {{mode_key("W+", "b"), fermion_to_fermion_vector(sm.mass("Mtop"), sm.mass("Mb"), sm.MW, sm.w().v)}};
}

// A Higgs boson of mass mh: every massive fermion pair, W and Z pairs.
inline ModeWidths higgs_widths(const StandardModel& sm, double mh) {
    ModeWidths w;
    for (const Fermion& f : fermions())
        if (f.mass) w[mode_key(f.name, f.anti)] = scalar_to_fermions(mh, sm.mass(f.mass), sm.yukawa(sm.mass(f.mass)), f.colours);
    w[mode_key("W+", "W-")] = scalar_to_vectors(mh, sm.MW, sm.hww(), false);
    w[mode_key("Z", "Z")] = scalar_to_vectors(mh, sm.MZ, sm.hzz(), true);
    return w;
}

// e+e- -> f fbar at sqrt(s) through the photon and the Z (propagator
// 1/(s - M^2 + i M G)), massless electrons, a fermion of mass m:
//   dsigma/dcos = N beta/(32 pi s) s^2 sum_ij Re(P_i P_j*)
//                 [V_e V_f (1 + beta^2 c^2) + (1 - beta^2) V_e W_f + 2 beta c A_e A_f],
// V = v_i v_j + a_i a_j, W = v_i v_j - a_i a_j, A = v_i a_j + a_i v_j.
struct FermionPair {
    double beta = 0;
    double even = 0, mass = 0, odd = 0;  // the three brackets summed, in pb
    double dsigma(double c) const { return even * (1 + beta * beta * c * c) + mass * (1 - beta * beta) + odd * 2 * beta * c; }
    // The integral of dsigma over [lo, hi].
    double integral(double lo, double hi) const {
        return even * ((hi - lo) + beta * beta * (hi * hi * hi - lo * lo * lo) / 3) + mass * (1 - beta * beta) * (hi - lo) +
               odd * beta * (hi * hi - lo * lo);
    }
};

inline FermionPair fermion_pair(const StandardModel& sm, double sqrt_s, double m, double t3, double q, int colours) {
    const double s = sqrt_s * sqrt_s, d = s - sm.MZ * sm.MZ, bw = d * d + sm.MZ * sm.MZ * sm.wZ * sm.wZ;
    const VectorCoupling e[2] = {sm.photon(-1), sm.z(-0.5, -1)}, f[2] = {sm.photon(q), sm.z(t3, q)};
    // Re(P_i P_j*) for photon-photon, photon-Z (either order) and Z-Z.
    const double propagators[2][2] = {{1 / (s * s), d / (s * bw)}, {d / (s * bw), 1 / bw}};
    FermionPair pair;
    pair.beta = std::sqrt(1 - 4 * m * m / s);
    const double scale = colours * pair.beta / (32 * pi * s) * s * s * gev2_to_pb;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double r = scale * propagators[i][j];
            const double ve = e[i].v * e[j].v + e[i].a * e[j].a, ae = e[i].v * e[j].a + e[i].a * e[j].v;
            const double vf = f[i].v * f[j].v + f[i].a * f[j].a, wf = f[i].v * f[j].v - f[i].a * f[j].a;
            const double af = f[i].v * f[j].a + f[i].a * f[j].v;
            pair.even += r * ve * vf;
            pair.mass += r * ve * wf;
            pair.odd += r * ae * af;
        }
    return pair;
}

}  // namespace electroweak
