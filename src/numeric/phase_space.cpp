// Phase-space generation: default scheme, derived data of a scheme, and
// the construction of momenta and weight from a point of the unit cube.
#include "numeric/phase_space.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// hbar^2 c^2 in GeV^2 pb: converts GeV^-2 to pb.
constexpr double gev2_to_pb = 389379660;

// Kallen function lambda(a, b, c) for a = M^2, b = ma^2, c = mb^2, in the
// factorised form that keeps it non-negative above threshold.
double kallen(double s, double ma, double mb) { return (s - (ma + mb) * (ma + mb)) * (s - (ma - mb) * (ma - mb)); }

// q given in the rest frame of P (mass M), seen where P is measured; with
// P = (P0, -P3vec) the inverse.  A boost keeps the mass-shell error of q
// at the rounding of its own energy, which the covariant expansion on P
// does not when M is small against P0.
FourVector boost_from_rest(const FourVector& P, double M, const FourVector& q)
{
    const double e = (P.e * q.e + P.px * q.px + P.py * q.py + P.pz * q.pz) / M;
    const double c = (q.e + e) / (P.e + M);
    return {e, q.px + c * P.px, q.py + c * P.py, q.pz + c * P.pz};
}

FourVector boost_to_rest(const FourVector& P, double M, const FourVector& q)
{
    return boost_from_rest({P.e, -P.px, -P.py, -P.pz}, M, q);
}

struct Vector3 {
    double x, y, z;
};

Vector3 spatial(const FourVector& a) { return {a.px, a.py, a.pz}; }
double dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 unit(const Vector3& a)
{
    const double l = std::sqrt(dot3(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Sum of the momenta of a set, + for outgoing particles and the axis
// slots, - for incoming ones.
FourVector signed_sum(const PhaseSpacePoint& point, const ParticleSet& set)
{
    FourVector sum;
    for (int i : set) sum = i <= point.nin ? sum - point.slots[i] : sum + point.slots[i];
    return sum;
}

// Splits P (mass M) into p_a and p_b of masses ma, mb with the decay angle
// theta (cosine c) measured from the direction of b in the rest frame of P
// and the azimuth phi measured from the plane of b and the y axis.  Gives
// the two-body factor F = p*/(16 pi^2 M), so that F dcos dphi is the
// two-body phase space.
double split(const FourVector& P, double M, double ma, double mb, const FourVector& b, const FourVector& y_axis,
             double c, double phi, FourVector& pa, FourVector& pb)
{
    const double p_star = std::sqrt(std::max(0.0, kallen(M * M, ma, mb))) / (2 * M);
    const double ea = std::sqrt(ma * ma + p_star * p_star);
    const double eb = std::sqrt(mb * mb + p_star * p_star);
    // In the rest frame of P: e_z along b, e_x in the plane of b and the
    // y axis, e_y completing a right-handed frame.
    const Vector3 e_z = unit(spatial(boost_to_rest(P, M, b)));
    const Vector3 y = spatial(boost_to_rest(P, M, y_axis));
    const double y_z = dot3(y, e_z);
    const Vector3 e_x = unit({y.x - y_z * e_z.x, y.y - y_z * e_z.y, y.z - y_z * e_z.z});
    const Vector3 e_y = cross(e_z, e_x);
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    const double kx = s * std::cos(phi), ky = s * std::sin(phi);
    const Vector3 k{p_star * (c * e_z.x + kx * e_x.x + ky * e_y.x), p_star * (c * e_z.y + kx * e_x.y + ky * e_y.y),
                    p_star * (c * e_z.z + kx * e_x.z + ky * e_y.z)};
    pa = boost_from_rest(P, M, {ea, k.x, k.y, k.z});
    pb = boost_from_rest(P, M, {eb, -k.x, -k.y, -k.z});
    return p_star / ((ea + eb) * 16 * pi * pi);
}

}  // namespace

std::vector<KinematicDecay> default_scheme(int nin, int nout)
{
    std::vector<KinematicDecay> scheme;
    const int n = nin + nout;
    ParticleSet in = nin == 2 ? ParticleSet{1, 2} : ParticleSet{1};
    for (int i = 1; i < nout; ++i) {
        KinematicDecay decay{in, {nin + i}, {}};
        for (int j = nin + i + 1; j <= n; ++j) decay.out2.push_back(j);
        in = decay.out2;
        scheme.push_back(decay);
    }
    return scheme;
}

int init_kinematics(const KinematicInput& input, Kinematics& kinematics)
{
    const int nin = input.nin;
    const int nout = input.nout;
    const int n = nin + nout;
    if (nout - 1 > 10) return 1;
    Kinematics k;
    k.nin = nin;
    k.nout = nout;
    k.sqrt_s = input.sqrt_s;
    const bool collision = nin == 2;
    k.constant = collision ? 2 * pi * gev2_to_pb : 2 * pi;
    // A 1->2 decay has no integration variable; one idle dimension keeps
    // the Vegas grid meaningful.
    k.dimension = collision ? 3 * nout - 5 : std::max(1, 3 * nout - 7);

    k.point.nin = nin;
    k.point.n = n;
    k.point.masses.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) k.point.masses[i] = input.masses[i - 1];

    // Slots: particles, the two axes, then the multi-particle clusters in
    // order, then decay 1's incoming cluster.
    int next_slot = n + 3;
    k.decays.resize(input.scheme.size());
    for (std::size_t d = 0; d < input.scheme.size(); ++d) {
        const ParticleSet* outs[2] = {&input.scheme[d].out1, &input.scheme[d].out2};
        for (int j = 0; j < 2; ++j) {
            Kinematics::Side& side = k.decays[d].side[j];
            side.cluster = outs[j]->size() > 1;
            side.slot = side.cluster ? next_slot++ : outs[j]->front();
            for (int i : *outs[j]) side.mass_sum += k.point.masses[i];
        }
    }
    if (!k.decays.empty()) k.decays[0].in_slot = next_slot++;
    for (std::size_t d = 1; d < input.scheme.size(); ++d) {
        const ParticleSet in = normal_form(input.scheme[d].in, n);
        for (std::size_t e = 0; e < d && k.decays[d].in_slot == 0; ++e) {
            if (normal_form(input.scheme[e].out1, n) == in) k.decays[d].in_slot = k.decays[e].side[0].slot;
            if (normal_form(input.scheme[e].out2, n) == in) k.decays[d].in_slot = k.decays[e].side[1].slot;
        }
        if (k.decays[d].in_slot <= n) return 2;
    }
    if (static_cast<int>(k.decays.size()) != nout - 1) return 2;

    const double threshold = k.decays[0].side[0].mass_sum + k.decays[0].side[1].mass_sum;
    if (collision) {
        const double m1 = k.point.masses[1], m2 = k.point.masses[2];
        const double s = k.sqrt_s * k.sqrt_s;
        if (k.sqrt_s <= std::max(m1 + m2, threshold)) return 1;
        k.pcm = std::sqrt(kallen(s, m1, m2)) / (2 * k.sqrt_s);
    } else if (k.point.masses[1] <= threshold) {
        return 1;
    }

    for (const MassRegularization& reg : input.regularizations) {
        const ParticleSet set = normal_form(reg.set, n);
        Kinematics::Side* target = nullptr;
        for (std::size_t d = 0; d < input.scheme.size() && !target; ++d) {
            const ParticleSet* outs[2] = {&input.scheme[d].out1, &input.scheme[d].out2};
            for (int j = 0; j < 2 && !target; ++j)
                if (k.decays[d].side[j].cluster && normal_form(*outs[j], n) == set) target = &k.decays[d].side[j];
        }
        if (!target) return 3;
        target->mass_poles.push_back({reg.mass * reg.mass, std::abs(reg.mass * reg.width), reg.power});
    }

    for (std::size_t d = 0; d < k.decays.size(); ++d)
        k.decays[d].reference = (d == 0 && !collision) ? ParticleSet{n + 1} : ParticleSet{1};

    k.point.slots.assign(next_slot, FourVector{});
    k.point.slots[n + 1] = {0, 1, 0, 0};
    k.point.slots[n + 2] = {0, 0, 1, 0};
    k.slot_mass.assign(next_slot, 0);
    for (int i = 1; i <= n; ++i) k.slot_mass[i] = k.point.masses[i];
    kinematics = std::move(k);
    return 0;
}

void make_momenta(Kinematics& k, std::span<const double> x, const VegasRandom& fresh, double& weight)
{
    PhaseSpacePoint& point = k.point;
    const int n = point.n;
    const bool collision = k.nin == 2;
    std::size_t next = 0;
    weight = k.constant;

    // Incoming momenta along z and the flux factor.
    const double m1 = point.masses[1];
    if (collision) {
        const double m2 = point.masses[2];
        point.slots[1] = {std::sqrt(m1 * m1 + k.pcm * k.pcm), 0, 0, k.pcm};
        point.slots[2] = {std::sqrt(m2 * m2 + k.pcm * k.pcm), 0, 0, -k.pcm};
        weight /= 2 * std::sqrt(kallen(k.sqrt_s * k.sqrt_s, m1, m2));
        k.slot_mass[k.decays[0].in_slot] = k.sqrt_s;
        point.slots[k.decays[0].in_slot] = point.slots[1] + point.slots[2];
    } else {
        point.slots[1] = {m1, 0, 0, 0};
        weight /= 2 * m1;
        k.slot_mass[k.decays[0].in_slot] = m1;
        point.slots[k.decays[0].in_slot] = point.slots[1];
    }

    // Cluster masses, parents before children: s is flat between threshold
    // and what the sibling leaves, or follows the cluster's propagators.
    // dM^2 / (2 pi) per cluster together with 2 pi per azimuth leaves
    // exactly the constant 2 pi of the weight.
    for (Kinematics::Decay& decay : k.decays) {
        const double m_in = k.slot_mass[decay.in_slot];
        for (int j = 0; j < 2; ++j) {
            Kinematics::Side& side = decay.side[j];
            if (!side.cluster) continue;
            const double upper = m_in - (j == 0 ? decay.side[1].mass_sum : k.slot_mass[decay.side[0].slot]);
            const double s_lo = side.mass_sum * side.mass_sum;
            const double s_hi = upper > 0 ? upper * upper : 0;
            if (s_hi <= s_lo) {
                weight = 0;
                return;
            }
            double s = 0, J = 0;
            peak_map(2, side.mass_poles, s_lo, s_hi, x[next++], s, J);
            k.slot_mass[side.slot] = std::sqrt(s);
            weight *= J;
        }
    }

    // Angles: the cosine from x (flat, Jacobian 2), the azimuth from x or,
    // where the integrand cannot depend on it, from the random stream.
    for (std::size_t d = 0; d < k.decays.size(); ++d) {
        Kinematics::Decay& decay = k.decays[d];
        double r1 = 0, r2 = 0;
        if (d == 0 && !collision) {
            r1 = fresh();
            r2 = fresh();
        } else {
            r1 = x[next++];
            r2 = (d == 0 || (d == 1 && !collision)) ? fresh() : x[next++];
        }
        const double cosine = std::clamp(2 * r1 - 1, -1.0, 1.0);
        const double phi = (2 * r2 - 1) * pi;
        FourVector pa, pb;
        const double F = split(point.slots[decay.in_slot], k.slot_mass[decay.in_slot],
                               k.slot_mass[decay.side[0].slot], k.slot_mass[decay.side[1].slot],
                               signed_sum(point, decay.reference), point.slots[n + 2], cosine, phi, pa, pb);
        point.slots[decay.side[0].slot] = pa;
        point.slots[decay.side[1].slot] = pb;
        weight *= 2 * F;
    }
}
