// Phase-space generation: default scheme, the place of an invariant in a
// scheme, the derived data of a scheme with its regularizations, cuts and
// angular channels, the check of zero-width poles in sampled masses, and
// the construction of momenta and weight from a point of the unit cube,
// with the energy fractions of beams that carry structure functions.
#include "numeric/phase_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <string>

#include "numeric/kinematic_variables.h"
#include "numeric/util/random.h"
#include "numeric/util/special_functions.h"

namespace {

constexpr double pi = std::numbers::pi;
// hbar^2 c^2 in GeV^2 pb: converts GeV^-2 to pb.
constexpr double gev2_to_pb = 389379660;
constexpr std::size_t max_channels = 10;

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

// boost_from_rest for a P without spatial part, to the bit: the products
// of P's zero components with q's add nothing to P0 q0 (which is not
// negative), and c times a zero component is that zero, so the energy is
// P0 q0 / M and the spatial parts are q's plus P's zeros, without the two
// divisions.  This is the first splitting of a symmetric collision and of
// a decay, at every point.
FourVector boost_from_rest_at_rest(const FourVector& P, double M, const FourVector& q)
{
    return {P.e * q.e / M, q.px + P.px, q.py + P.py, q.pz + P.pz};
}

FourVector boost_to_rest(const FourVector& P, double M, const FourVector& q)
{
    return boost_from_rest({P.e, -P.px, -P.py, -P.pz}, M, q);
}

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

ParticleSet sorted(ParticleSet set)
{
    std::sort(set.begin(), set.end());
    return set;
}

bool holds(const ParticleSet& set, int particle) { return std::find(set.begin(), set.end(), particle) != set.end(); }

// The momenta of the remainder must be known when decay d (0-based) is
// built: incoming particles, and single particles that earlier decays
// produce.  The decay's own incoming cluster would make b its momentum,
// along which no angle is measured.
bool usable_remainder(const ParticleSet& remainder, int nin, const std::vector<KinematicDecay>& scheme,
                      std::size_t d)
{
    if (remainder == sorted(scheme[d].in)) return false;
    for (int particle : remainder) {
        if (particle <= nin) continue;
        const ParticleSet single{particle};
        bool produced = false;
        for (std::size_t e = 0; e < d && !produced; ++e)
            produced = scheme[e].out1 == single || scheme[e].out2 == single;
        if (!produced) return false;
    }
    return true;
}

// The invariant of a set is timelike when the set, or its complement, is
// pure: it then holds none or all of the incoming particles.
bool is_timelike(const ParticleSet& set, int nin)
{
    const auto incoming = std::count_if(set.begin(), set.end(), [nin](int i) { return i <= nin; });
    return incoming == 0 || incoming == nin;
}

int list_length(const std::vector<RegRecord>& records, int head)
{
    int length = 0;
    for (int k = head + 1; k != 0; k = records[static_cast<std::size_t>(k - 1)].next) ++length;
    return length;
}

// Narrows [lo, hi] of u = (s - a) * b by the cut's limits on s; a falling
// map (b < 0) turns the lower limit on s into an upper one on u.
void narrow(double& lo, double& hi, const CutRecord& cut, double a = 0, double b = 1)
{
    if (cut.has_min) {
        const double u = (cut.min - a) * b;
        if (b > 0) lo = std::max(lo, u);
        else hi = std::min(hi, u);
    }
    if (cut.has_max) {
        const double u = (cut.max - a) * b;
        if (b > 0) hi = std::min(hi, u);
        else lo = std::max(lo, u);
    }
}

// The channel of a decay with the given reference set, made with the given
// type when there is none yet; nothing when the decay has no room left.
DecayChannel* channel_for(Kinematics::Decay& decay, const ParticleSet& set, int type)
{
    for (DecayChannel& channel : decay.channels)
        if (channel.set == set) return &channel;
    if (decay.channels.size() >= max_channels) return nullptr;
    DecayChannel channel;
    channel.set = set;
    channel.type = type;
    decay.channels.push_back(channel);
    return &decay.channels.back();
}

// Steps of init_kinematics after the slots and the threshold: the
// regularization lists and the 'S' cuts where their invariants live.
int place_regularizations(const KinematicInput& input, Kinematics& k)
{
    const int n = k.point.n;
    for (std::size_t h = 0; h < k.regularizations.size(); ++h) {
        if (!heads_list(k.regularizations, h)) continue;
        const ParticleSet& set = k.regularizations[h].set;
        const std::optional<InvariantPlace> place = locate_invariant(set, k.nin, n, input.scheme);
        if (!place) {
            k.unplaced = {normal_form(set, n), false};
            return kinematics_status::unplaced;
        }
        const int head = static_cast<int>(h);
        if (place->decay == 0) {
            k.s_hat_regularization = head;
            make_poles(k.regularizations, h, 0, 1, k.s_hat_poles);
            continue;
        }
        Kinematics::Decay& decay = k.decays[static_cast<std::size_t>(place->decay - 1)];
        const int j = place->side - 1;
        if (place->remainder.empty()) {
            decay.side[j].mass_regularization = head;
            make_poles(k.regularizations, h, 0, 1, decay.side[j].mass_poles);
        } else if (DecayChannel* channel = channel_for(decay, place->remainder, is_timelike(set, k.nin) ? -2 : -1)) {
            channel->regularization[j] = head;
        }
    }
    return kinematics_status::ok;
}

int place_cuts(const KinematicInput& input, Kinematics& k)
{
    const int n = k.point.n;
    for (const CutRecord& cut : input.cuts) {
        if (cut.variable.code != 'S') continue;
        const ParticleSet& set = cut.variable.set;
        const std::optional<InvariantPlace> place = locate_invariant(set, k.nin, n, input.scheme);
        if (!place) {
            k.unplaced = {normal_form(set, n), true};
            return kinematics_status::unplaced;
        }
        if (place->decay == 0) {
            narrow(k.s_min, k.s_max, cut);
            if (k.s_max <= k.s_min) return kinematics_status::energy_too_small;
            continue;
        }
        Kinematics::Decay& decay = k.decays[static_cast<std::size_t>(place->decay - 1)];
        const int j = place->side - 1;
        if (place->remainder.empty()) {
            decay.side[j].mass_cut = cut;
        } else if (DecayChannel* channel = channel_for(decay, place->remainder, is_timelike(set, k.nin) ? 2 : 1)) {
            channel->cut[j] = cut;
        }
    }
    return kinematics_status::ok;
}

// The default channel, the sign rule and the probabilities.
void complete_channels(Kinematics& k)
{
    const int n = k.point.n;
    for (std::size_t d = 0; d < k.decays.size(); ++d) {
        std::vector<DecayChannel>& channels = k.decays[d].channels;
        if (channels.empty()) {
            DecayChannel flat;
            flat.set = (d == 0 && k.nin == 1) ? ParticleSet{n + 1} : ParticleSet{1};
            channels.push_back(flat);
        } else if (channels.back().regularization[0] >= 0 || channels.back().regularization[1] >= 0) {
            channels.front().type = -channels.front().type;
        }
        double total = 0;
        for (DecayChannel& channel : channels) {
            channel.probability = channel.type > 0 ? 1 : 0;
            for (int head : channel.regularization)
                if (head >= 0) channel.probability += list_length(k.regularizations, head);
            total += channel.probability;
        }
        for (DecayChannel& channel : channels) channel.probability /= total;
    }
}

TwoBody two_body(double M, double ma, double mb)
{
    const double p_star = std::sqrt(std::max(0.0, kallen(M * M, ma, mb))) / (2 * M);
    return {M, ma, mb, p_star, std::sqrt(ma * ma + p_star * p_star), std::sqrt(mb * mb + p_star * p_star)};
}

// The frame of the azimuth around axis, a unit vector in the rest frame of
// P: e_x in the plane of the axis and the y axis, e_y completing a
// right-handed frame with e_z = axis.
void azimuth_frame(const FourVector& P, const TwoBody& two, const FourVector& y_axis, ChannelFrame& frame)
{
    const Vector3& e_z = frame.axis;
    const Vector3 y = spatial(boost_to_rest(P, two.M, y_axis));
    const double y_z = dot3(y, e_z);
    frame.e_x = unit({y.x - y_z * e_z.x, y.y - y_z * e_z.y, y.z - y_z * e_z.z});
    frame.e_y = cross(e_z, frame.e_x);
    frame.azimuth = true;
}

// The direction of p_a in the rest frame of P for the decay angle theta
// (cosine c) measured from the frame's axis and the azimuth phi measured
// from the plane of the axis and the y axis.
inline Vector3 split_direction(const ChannelFrame& frame, double c, double phi)
{
    const Vector3& e_z = frame.axis;
    const Vector3& e_x = frame.e_x;
    const Vector3& e_y = frame.e_y;
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    const double kx = s * std::cos(phi), ky = s * std::sin(phi);
    return {c * e_z.x + kx * e_x.x + ky * e_y.x, c * e_z.y + kx * e_x.y + ky * e_y.y,
            c * e_z.z + kx * e_x.z + ky * e_y.z};
}

// Splits P into p_a along direction (in the rest frame of P) and p_b
// against it, with the memo's two-body data.
inline void split_momenta(const FourVector& P, const SplitMemo& memo, const Vector3& direction, FourVector& pa,
                          FourVector& pb)
{
    const TwoBody& two = memo.two;
    const double p = two.p_star;
    const FourVector qa{two.ea, p * direction.x, p * direction.y, p * direction.z};
    const FourVector qb{two.eb, -p * direction.x, -p * direction.y, -p * direction.z};
    if (memo.at_rest) {
        // boost_from_rest_at_rest with the energies the memo keeps.
        pa = {memo.energy_a, qa.px + P.px, qa.py + P.py, qa.pz + P.pz};
        pb = {memo.energy_b, qb.px + P.px, qb.py + P.py, qb.pz + P.pz};
    } else {
        pa = boost_from_rest(P, two.M, qa);
        pb = boost_from_rest(P, two.M, qb);
    }
}

// The frame of a channel measured from b, the signed sum of its set, in
// the rest frame of P (see ChannelFrame); its poles' list is refilled.
void channel_frame(const Kinematics& k, const DecayChannel& channel, const FourVector& P, const TwoBody& two,
                   const FourVector& b, ChannelFrame& frame)
{
    frame.axis = {};
    frame.lo = -1;
    frame.hi = 1;
    frame.poles.clear();
    frame.open = false;
    frame.azimuth = false;
    const FourVector b_rest = boost_to_rest(P, two.M, b);
    const double e = b_rest.e, f = spatial_length(b_rest);
    const double B = 2 * f * two.p_star;
    if (!(B > 0)) return;
    frame.axis = unit(spatial(b_rest));
    // The square of one particle's momentum is its mass squared.  Taken
    // from the momentum, E^2 - p^2 of a light particle loses its digits,
    // and a pole that lies just outside the cosine range, as the collinear
    // pole of a photon radiated off an electron does, may seem inside it.
    const bool one_particle = channel.set.size() == 1 && channel.set[0] <= k.point.n;
    const double bb = one_particle ? k.point.masses[channel.set[0]] * k.point.masses[channel.set[0]] : dot(b, b);
    const double A[2] = {two.ma * two.ma + bb + 2 * e * two.ea, two.mb * two.mb + bb + 2 * e * two.eb};
    for (int j = 0; j < 2; ++j) {
        const double slope = (j == 0 ? -1 : 1) / B;
        if (channel.cut[j]) narrow(frame.lo, frame.hi, *channel.cut[j], A[j], slope);
        if (channel.regularization[j] >= 0)
            make_poles(k.regularizations, static_cast<std::size_t>(channel.regularization[j]), A[j], slope,
                       frame.poles);
    }
    frame.open = frame.lo < frame.hi;
}

// The first channel whose cumulative probability reaches r; r becomes the
// position inside that channel's share, again uniform in [0, 1].
std::size_t choose_channel(const std::vector<DecayChannel>& channels, double& r)
{
    double cumulative = 0;
    std::size_t chosen = channels.size();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].probability <= 0) continue;
        cumulative += channels[c].probability;
        chosen = c;
        if (cumulative >= r) break;
    }
    // A lone channel has probability 1, and dividing by it changes nothing
    // but costs the latency of a division at every point.
    const double probability = channels[chosen].probability;
    r = std::clamp(probability == 1 ? cumulative - r : (cumulative - r) / probability, 0.0, 1.0);
    return chosen;
}

// Collisions: pcm from the beam masses and the range of s-hat, false when
// the energy leaves none.  s_min is the least invariant mass squared the
// two particles can have: both at rest when both fractions run down to 0
// (and the threshold of the beams when neither does), the one particle
// at rest and the other with the whole beam momentum when only one beam has
// a structure function.
bool beam_range(const KinematicInput& input, double threshold, Kinematics& k)
{
    const bool with_1 = k.beta[0] > 0, with_2 = k.beta[1] > 0;
    const double m1 = k.point.masses[1], m2 = k.point.masses[2];
    const double beam_1 = with_1 ? input.beam_mass[0] : m1, beam_2 = with_2 ? input.beam_mass[1] : m2;
    const double s = k.sqrt_s * k.sqrt_s;
    if (k.sqrt_s <= beam_1 + beam_2) return false;
    k.pcm = std::sqrt(kallen(s, beam_1, beam_2)) / (2 * k.sqrt_s);
    if (with_1 == with_2) k.s_min = (m1 + m2) * (m1 + m2);
    else if (with_2) k.s_min = m1 * m1 + m2 * m2 + 2 * m2 * std::sqrt(k.pcm * k.pcm + m1 * m1);
    else k.s_min = m1 * m1 + m2 * m2 + 2 * m1 * std::sqrt(k.pcm * k.pcm + m2 * m2);
    k.s_min = std::max(k.s_min, threshold * threshold);
    k.s_max = s;
    return k.s_max > k.s_min;
}

// How ln(s/s-hat) = L = L1 + L2 is shared between two beams with
// structure functions, from the coordinate y, and the weight factor that
// turns the density of (L1, L2) into beta1 (1-x1)^(beta1-1) beta2
// (1-x2)^(beta2-1) dx1 dx2 per unit of s-hat/s, x_i = e^-L_i.  With
// 1 - x = L g(L), g(t) = (1 - e^-t)/t, a share u of L below an exponent b
// below 1 is drawn as y^(1/b), which takes up the power u^(b-1); two such
// exponents mix the two draws in the ratio of the exponents.  An exponent
// below 1 in the total beta is taken up by the sampling of s-hat.
double share_logarithm(double beta1, double beta2, double L, double y, double& L1, double& L2)
{
    if (beta1 >= 1 && beta2 >= 1) {
        L1 = L * y;
        L2 = L - L1;
        return L;
    }
    if (beta1 >= 1) {
        const double u = std::pow(y, 1 / beta2);
        L2 = L * u;
        L1 = L * (1 - u);
        return std::pow(L, beta2) * std::pow(g_factor(L2), beta2 - 1);
    }
    if (beta2 >= 1) {
        const double u = std::pow(y, 1 / beta1);
        L1 = L * u;
        L2 = L * (1 - u);
        return std::pow(L, beta1) * std::pow(g_factor(L1), beta1 - 1);
    }
    const double beta = beta1 + beta2, c2 = beta2 / beta;
    double u1 = 0, u2 = 0;
    if (y >= c2) {
        u2 = std::pow((1 - y) / (1 - c2), 1 / beta2);
        u1 = 1 - u2;
    } else {
        u1 = std::pow(y / c2, 1 / beta1);
        u2 = 1 - u1;
    }
    L1 = L * u1;
    L2 = L * u2;
    const double factor = std::pow(g_factor(L1), beta1 - 1) * std::pow(g_factor(L2), beta2 - 1) /
                          (std::pow(u1, 1 - beta1) + std::pow(u2, 1 - beta2));
    return factor * (beta >= 1 ? beta * std::pow(L, beta - 1) : std::pow(g_factor(L), 1 - beta));
}

// The fractions x1, x2 of the beams with structure functions, from s-hat =
// x1 x2 s and the share of ln(s/s-hat) (one beam alone takes x = s-hat/s).
// s-hat follows the poles of its regularization list by the peak map (flat
// without poles).  When the exponents add up to a beta below 1 it follows
// (1 - s-hat/s)^(beta-1) by a power law instead, in every point without
// poles and in half of them with poles; the weight is the inverse of the
// mixture's density.
void sample_beam_fractions(Kinematics& k, std::span<const double> x, std::size_t& next, double& weight)
{
    const double beta1 = k.beta[0], beta2 = k.beta[1], beta = beta1 + beta2;
    const double S = k.sqrt_s * k.sqrt_s;
    const double c = beta >= 1 ? 1 : (k.s_hat_poles.empty() ? 0 : 0.5);
    const double v = x[next++];
    double s_hat = 0, J = 0;
    if (c < 1 && v >= c) {
        const double w = (1 - v) / (1 - c);
        s_hat = S - std::pow(w * std::pow(S - k.s_min, beta) + (1 - w) * std::pow(S - k.s_max, beta), 1 / beta);
        J = peak_density(2, k.s_hat_poles, k.s_min, k.s_max, s_hat);
    } else {
        peak_map(2, k.s_hat_poles, k.s_min, k.s_max, v / c, s_hat, J);
    }
    J /= S;
    if (beta >= 1) {
        weight *= J;
    } else {
        const double A = std::pow(1 - k.s_min / S, beta) - std::pow(1 - k.s_max / S, beta);
        const double G = std::pow(1 - s_hat / S, 1 - beta) * A / beta;
        weight *= A / ((1 - c) + c * G / J);
    }
    const double L = std::log(S / s_hat);
    double L1 = 0, L2 = 0;
    if (beta2 <= 0) L1 = L;
    else if (beta1 <= 0) L2 = L;
    else weight *= share_logarithm(beta1, beta2, L, x[next++], L1, L2);
    k.beam_fractions = {std::exp(-L1), std::exp(-L2)};
}

// The incoming particles of a collision along the beams with the momenta
// x1 pcm and -x2 pcm, the flux factor, and decay 1's incoming cluster.
// The splittings take the invariant mass of the two particles, sqrt(s)
// without structure functions; with them it is sqrt(x1 x2 s) up to the
// beam and particle masses (x1 x2 (s - 4) for massless partons of beams of
// 1 GeV), and the final momenta must add up to p1 + p2 on their mass
// shells.  False for a point whose particles fall to the threshold of the
// first splitting.
bool collide_beams(Kinematics& k, std::span<const double> x, std::size_t& next, double& weight)
{
    PhaseSpacePoint& point = k.point;
    const double m1 = point.masses[1], m2 = point.masses[2];
    const bool with_beams = k.beta[0] > 0 || k.beta[1] > 0;
    Kinematics::FixedBeams& fixed = k.fixed_beams;
    if (!with_beams && fixed.made) {
        k.beam_fractions = {1, 1};
        point.slots[1] = fixed.p1;
        point.slots[2] = fixed.p2;
        weight = fixed.weight;  // the constant over the flux, as below
        k.slot_mass[k.decays[0].in_slot] = fixed.mass;
        point.slots[k.decays[0].in_slot] = fixed.sum;
        return true;
    }
    if (with_beams) sample_beam_fractions(k, x, next, weight);
    else k.beam_fractions = {1, 1};
    const double q1 = k.pcm * k.beam_fractions[0], q2 = k.pcm * k.beam_fractions[1];
    point.slots[1] = {std::sqrt(m1 * m1 + q1 * q1), 0, 0, q1};
    point.slots[2] = {std::sqrt(m2 * m2 + q2 * q2), 0, 0, -q2};
    double s_hat = k.sqrt_s * k.sqrt_s;
    if (with_beams) {
        s_hat = m1 * m1 + m2 * m2 + 2 * (point.slots[1].e * point.slots[2].e + q1 * q2);
        const double threshold = k.decays[0].side[0].mass_sum + k.decays[0].side[1].mass_sum;
        if (s_hat <= threshold * threshold || kallen(s_hat, m1, m2) <= 0) return false;
    }
    const double flux = 2 * std::sqrt(kallen(s_hat, m1, m2));
    weight /= flux;
    k.slot_mass[k.decays[0].in_slot] = std::sqrt(s_hat);
    point.slots[k.decays[0].in_slot] = point.slots[1] + point.slots[2];
    if (!with_beams)
        fixed = {true, point.slots[1], point.slots[2], point.slots[k.decays[0].in_slot], flux,
                 k.slot_mass[k.decays[0].in_slot], weight};
    return true;
}

// Cluster masses, parents before children: s is flat between threshold
// and what the sibling leaves, narrowed by the mass cut, or follows the
// cluster's propagators.  dM^2 / (2 pi) per cluster together with 2 pi per
// azimuth leaves exactly the constant 2 pi of the weight.  False for a
// point with an empty range.
bool sample_cluster_masses(Kinematics& k, std::span<const double> x, std::size_t& next, double& weight)
{
    for (Kinematics::Decay& decay : k.decays) {
        const double m_in = k.slot_mass[decay.in_slot];
        for (int j = 0; j < 2; ++j) {
            Kinematics::Side& side = decay.side[j];
            if (!side.cluster) continue;
            const double v = x[next++];
            const double upper = m_in - (j == 0 ? decay.side[1].mass_sum : k.slot_mass[decay.side[0].slot]);
            double s_lo = side.mass_sum * side.mass_sum;
            double s_hi = upper > 0 ? upper * upper : 0;
            if (side.mass_cut) narrow(s_lo, s_hi, *side.mass_cut);
            if (s_hi <= s_lo) return false;
            double s = 0, J = 0;
            peak_map(2, side.mass_poles, s_lo, s_hi, v, s, J);
            k.slot_mass[side.slot] = std::sqrt(s);
            weight *= J;
        }
    }
    return true;
}

// The two-body data and the channels' frames of a decay at the current
// point, from the memo when the decay's inputs are those of the last point
// bit for bit (the same inputs give the same frames), else computed anew.
std::vector<ChannelFrame>& split_frames(const Kinematics& k, Kinematics::Decay& decay, const FourVector& P)
{
    SplitMemo& memo = decay.memo;
    if (memo.constant && !memo.inputs.empty()) return memo.frames;
    const double M = k.slot_mass[decay.in_slot], ma = k.slot_mass[decay.side[0].slot],
                 mb = k.slot_mass[decay.side[1].slot];
    double inputs[7 + 4 * max_channels];
    std::size_t count = 0;
    for (double v : {P.e, P.px, P.py, P.pz, M, ma, mb}) inputs[count++] = v;
    // The channels' reference vectors b follow, four numbers each.
    for (std::size_t c = 0; c < decay.channels.size(); ++c) {
        const FourVector b = signed_sum(k.point, decay.channels[c].set);
        for (double v : {b.e, b.px, b.py, b.pz}) inputs[count++] = v;
    }
    if (memo.inputs.size() == count && std::memcmp(memo.inputs.data(), inputs, count * sizeof(double)) == 0)
        return memo.frames;
    memo.inputs.assign(inputs, inputs + count);
    memo.two = two_body(M, ma, mb);
    memo.factor = memo.two.p_star / ((memo.two.ea + memo.two.eb) * 16 * pi * pi);
    memo.frames.resize(decay.channels.size());
    for (std::size_t c = 0; c < decay.channels.size(); ++c) {
        const double* b = inputs + 7 + 4 * c;
        channel_frame(k, decay.channels[c], P, memo.two, {b[0], b[1], b[2], b[3]}, memo.frames[c]);
    }
    memo.at_rest = P.px == 0 && P.py == 0 && P.pz == 0;
    if (memo.at_rest) {
        memo.energy_a = boost_from_rest_at_rest(P, M, {memo.two.ea, 0, 0, 0}).e;
        memo.energy_b = boost_from_rest_at_rest(P, M, {memo.two.eb, 0, 0, 0}).e;
    }
    // The weight factor of split_decay with the Jacobian hi - lo of a
    // channel without poles.
    memo.single_flat_factor.reset();
    const ChannelFrame& only = memo.frames.front();
    if (memo.frames.size() == 1 && only.open && only.poles.empty())
        memo.single_flat_factor = memo.factor / (decay.channels.front().probability / (only.hi - only.lo));
    return memo.frames;
}

// The angles of one decay: the cosine from the chosen channel, the weight
// factor F / sum over channels of probability / Jacobian, which is F over
// the density of the mixture of channels.  A point outside the range of
// any channel is rejected: false.
bool split_decay(Kinematics& k, Kinematics::Decay& decay, double r1, double r2, bool choose_with_r1, double& weight)
{
    PhaseSpacePoint& point = k.point;
    const std::size_t chosen = choose_channel(decay.channels, choose_with_r1 ? r1 : r2);
    const FourVector P = point.slots[decay.in_slot];
    std::vector<ChannelFrame>& frames = split_frames(k, decay, P);
    const SplitMemo& memo = decay.memo;
    ChannelFrame& frame = frames[chosen];
    if (!frame.open) return false;
    if (!frame.azimuth) azimuth_frame(P, memo.two, point.slots[point.n + 2], frame);
    const DecayChannel& channel = decay.channels[chosen];
    double cosine = 0, J = 0;
    peak_map(channel.type, frame.poles, frame.lo, frame.hi, r1, cosine, J);
    const double phi = (2 * r2 - 1) * pi;
    const Vector3 direction = split_direction(frame, cosine, phi);
    split_momenta(P, memo, direction, point.slots[decay.side[0].slot], point.slots[decay.side[1].slot]);
    if (memo.single_flat_factor) {
        weight *= *memo.single_flat_factor;
        return true;
    }

    double sum = channel.probability / J;
    for (std::size_t c = 0; c < frames.size(); ++c) {
        if (c == chosen) continue;
        const ChannelFrame& other = frames[c];
        if (!other.open) return false;
        const double other_cosine = dot3(direction, other.axis);
        if (other_cosine <= other.lo || other_cosine >= other.hi) return false;
        const DecayChannel& other_channel = decay.channels[c];
        if (other_channel.probability > 0)
            sum += other_channel.probability /
                   peak_density(other_channel.type, other.poles, other.lo, other.hi, other_cosine);
    }
    weight *= decay.memo.factor / sum;
    return true;
}

// A set as a user would write its invariant mass: the set itself when it
// is pure, else its complement when that is (the outgoing particles of a
// decay rather than particle 1 with the others).
ParticleSet timelike_form(const ParticleSet& set, int nin, int n)
{
    if (is_pure(set, nin)) return set;
    const ParticleSet rest = complement(set, n);
    return is_pure(rest, nin) ? rest : set;
}

// The poles of a list without width strictly inside [lo, hi] (beyond the
// peak map's tolerance at the ends): the first one, as a report.
std::optional<PoleInMassRange> pole_inside(const std::vector<RegRecord>& records, int head, double lo, double hi,
                                           int nin, int n)
{
    const double eps = 1e-13 * (std::abs(lo) + std::abs(hi));
    for (int k = head + 1; k != 0; k = records[static_cast<std::size_t>(k - 1)].next) {
        const RegRecord& record = records[static_cast<std::size_t>(k - 1)];
        const double position = record.mass * record.mass;
        if (record.mass * record.width != 0 || position <= lo + eps || position >= hi - eps) continue;
        const ParticleSet set = timelike_form(record.set, nin, n);
        std::string name, unit;
        variable_name({'S', set, {}}, name, unit);
        char text[400];
        std::snprintf(text, sizeof text,
                      " The propagator in %s of mass %g GeV$ has no width, and its pole lies inside$"
                      " the sampled range %g < %s < %g GeV^2.$ Give it a width, or cut the pole out.$",
                      name.c_str(), record.mass, lo, name.c_str(), hi);
        return PoleInMassRange{set, record.mass, lo, hi, text};
    }
    return std::nullopt;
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

std::optional<InvariantPlace> locate_invariant(const ParticleSet& set, int nin, int n,
                                               const std::vector<KinematicDecay>& scheme)
{
    const ParticleSet normal = normal_form(set, n);
    if (nin == 2 && normal == ParticleSet{1, 2}) return InvariantPlace{0, 0, {}};
    for (std::size_t d = 0; d < scheme.size(); ++d) {
        std::optional<InvariantPlace> best;
        std::size_t best_length = 0;
        for (int j = 0; j < 2; ++j) {
            const ParticleSet cluster = sorted(j == 0 ? scheme[d].out1 : scheme[d].out2);
            const bool inside = std::includes(normal.begin(), normal.end(), cluster.begin(), cluster.end());
            const bool disjoint = std::none_of(cluster.begin(), cluster.end(), [&](int i) { return holds(normal, i); });
            ParticleSet remainder;
            if (inside) {
                std::set_difference(normal.begin(), normal.end(), cluster.begin(), cluster.end(),
                                    std::back_inserter(remainder));
            } else if (disjoint) {
                ParticleSet both;
                std::set_union(normal.begin(), normal.end(), cluster.begin(), cluster.end(), std::back_inserter(both));
                remainder = complement(both, n);
            } else {
                continue;
            }
            if (!usable_remainder(remainder, nin, scheme, d)) continue;
            // Of two usable sides the smaller wins, side 2 on a tie.
            const std::size_t length = cluster.size() + remainder.size();
            if (!best || length <= best_length) {
                best = InvariantPlace{static_cast<int>(d) + 1, j + 1, remainder};
                best_length = length;
            }
        }
        if (best) return best;
    }
    return std::nullopt;
}

int init_kinematics(const KinematicInput& input, Kinematics& kinematics)
{
    const int nin = input.nin;
    const int nout = input.nout;
    const int n = nin + nout;
    if (nout - 1 > 10) return kinematics_status::energy_too_small;
    Kinematics k;
    k.nin = nin;
    k.nout = nout;
    k.sqrt_s = input.sqrt_s;
    const bool collision = nin == 2;
    k.constant = collision ? 2 * pi * gev2_to_pb : 2 * pi;
    // A 1->2 decay has no integration variable; one idle dimension keeps
    // the Vegas grid meaningful.
    k.dimension = collision ? 3 * nout - 5 : std::max(1, 3 * nout - 7);
    if (collision) {
        k.beta = input.beta;
        for (double beta : k.beta)
            if (beta > 0) ++k.dimension;
    }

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
        if (k.decays[d].in_slot <= n) return kinematics_status::broken_scheme;
    }
    if (static_cast<int>(k.decays.size()) != nout - 1) return kinematics_status::broken_scheme;

    const double threshold = k.decays[0].side[0].mass_sum + k.decays[0].side[1].mass_sum;
    if (collision) {
        if (!beam_range(input, threshold, k)) return kinematics_status::energy_too_small;
    } else if (k.point.masses[1] <= threshold) {
        return kinematics_status::energy_too_small;
    }

    k.regularizations = input.regularizations;
    for (RegRecord& record : k.regularizations) record.set = normal_form(record.set, n);
    int status = place_regularizations(input, k);
    if (status == kinematics_status::ok) status = place_cuts(input, k);
    if (status != kinematics_status::ok) {
        kinematics.unplaced = k.unplaced;
        return status;
    }
    complete_channels(k);
    // The first splitting of a decay, or of a collision without structure
    // functions, into two single particles has the same inputs at every
    // point: its momentum and mass are the beams', its masses the
    // particles', and its channels measure from incoming particles or axes.
    const bool with_beams = k.beta[0] > 0 || k.beta[1] > 0;
    Kinematics::Decay& first = k.decays.front();
    first.memo.constant = !with_beams && !first.side[0].cluster && !first.side[1].cluster;

    k.point.slots.assign(next_slot, FourVector{});
    k.point.slots[n + 1] = {0, 1, 0, 0};
    k.point.slots[n + 2] = {0, 0, 1, 0};
    k.slot_mass.assign(next_slot, 0);
    for (int i = 1; i <= n; ++i) k.slot_mass[i] = k.point.masses[i];
    kinematics = std::move(k);
    return kinematics_status::ok;
}

std::optional<PoleInMassRange> find_pole_in_mass_range(const Kinematics& k)
{
    const bool collision = k.nin == 2;
    if (collision && k.s_hat_regularization >= 0) {
        auto pole = pole_inside(k.regularizations, k.s_hat_regularization, k.s_min, k.s_max, k.nin, k.point.n);
        if (pole) return pole;
    }
    if (k.decays.empty()) return std::nullopt;
    // The lightest and heaviest mass every slot can take, parents first.
    // Without structure functions every point has s-hat = s.
    std::vector<double> lightest = k.slot_mass, heaviest = k.slot_mass;
    const bool with_beams = k.beta[0] > 0 || k.beta[1] > 0;
    heaviest[k.decays[0].in_slot] = !collision ? k.point.masses[1] : with_beams ? std::sqrt(k.s_max) : k.sqrt_s;
    for (const Kinematics::Decay& decay : k.decays) {
        for (int j = 0; j < 2; ++j) {
            const Kinematics::Side& side = decay.side[j];
            if (!side.cluster) continue;
            const double upper =
                heaviest[decay.in_slot] - (j == 0 ? decay.side[1].mass_sum : lightest[decay.side[0].slot]);
            double lo = side.mass_sum * side.mass_sum;
            double hi = upper > 0 ? upper * upper : 0;
            if (side.mass_cut) narrow(lo, hi, *side.mass_cut);
            hi = std::max(lo, hi);
            lightest[side.slot] = std::sqrt(lo);
            heaviest[side.slot] = std::sqrt(hi);
            if (side.mass_regularization < 0 || lo >= hi) continue;
            auto pole = pole_inside(k.regularizations, side.mass_regularization, lo, hi, k.nin, k.point.n);
            if (pole) return pole;
        }
    }
    return std::nullopt;
}

namespace {

// make_momenta with fresh any callable that gives the next number.
template <class Fresh>
void make_momenta_from(Kinematics& k, std::span<const double> x, Fresh&& fresh, double& weight)
{
    PhaseSpacePoint& point = k.point;
    const bool collision = k.nin == 2;
    std::size_t next = 0;
    weight = k.constant;

    const double m1 = point.masses[1];
    if (collision) {
        if (!collide_beams(k, x, next, weight)) {
            weight = 0;
            return;
        }
    } else {
        point.slots[1] = {m1, 0, 0, 0};
        weight /= 2 * m1;
        k.slot_mass[k.decays[0].in_slot] = m1;
        point.slots[k.decays[0].in_slot] = point.slots[1];
    }

    if (!sample_cluster_masses(k, x, next, weight)) {
        weight = 0;
        return;
    }

    // Angles: the cosine from x, the azimuth from x or, where the integrand
    // cannot depend on it, from the random stream.  Where the azimuth is
    // fresh the channel is chosen with the cosine's number, else with the
    // azimuth's; the place of that number inside the channel's share then
    // serves in its stead.
    for (std::size_t d = 0; d < k.decays.size(); ++d) {
        const bool fresh_azimuth = d == 0 || (d == 1 && !collision);
        const double r1 = (d == 0 && !collision) ? fresh() : x[next++];
        const double r2 = fresh_azimuth ? fresh() : x[next++];
        if (!split_decay(k, k.decays[d], r1, r2, fresh_azimuth, weight)) {
            weight = 0;
            return;
        }
    }
}

}  // namespace

void make_momenta(Kinematics& k, std::span<const double> x, const VegasRandom& fresh, double& weight)
{
    make_momenta_from(k, x, fresh, weight);
}

void make_momenta(Kinematics& k, std::span<const double> x, RandomState& fresh, double& weight)
{
    make_momenta_from(k, x, [&fresh] { return uniform_random(fresh); }, weight);
}

bool direct_two_body(const Kinematics& k)
{
    if (k.nin != 2 || k.decays.size() != 1 || !k.fixed_beams.made) return false;
    const Kinematics::Decay& decay = k.decays.front();
    return decay.memo.constant && decay.memo.single_flat_factor && decay.memo.frames.front().azimuth;
}

double direct_two_body_weight(const Kinematics& k)
{
    return k.fixed_beams.weight * *k.decays.front().memo.single_flat_factor;
}

void two_body_momenta(const Kinematics& k, std::span<const double> x, std::span<const double> fresh,
                      std::span<TwoBodyPoint> points)
{
    const Kinematics::Decay& decay = k.decays.front();
    const SplitMemo& memo = decay.memo;
    const ChannelFrame& frame = memo.frames.front();
    const DecayChannel& channel = decay.channels.front();
    const FourVector& P = k.fixed_beams.sum;
    // The angles first, the directions after: without the dependence of
    // one on the other the square roots and the sines of several points
    // overlap.
    std::array<double, vegas_block_points> cosines{}, azimuths{};
    const std::size_t count = std::min(points.size(), vegas_block_points);
    for (std::size_t j = 0; j < count; ++j) {
        // What split_decay does with the cosine's number and the azimuth's.
        double r = x[j], J = 0;
        choose_channel(decay.channels, r);
        peak_map(channel.type, frame.poles, frame.lo, frame.hi, r, cosines[j], J);
        azimuths[j] = (2 * fresh[j] - 1) * pi;
    }
    for (std::size_t j = 0; j < count; ++j)
        split_momenta(P, memo, split_direction(frame, cosines[j], azimuths[j]), points[j].a, points[j].b);
}

void place_two_body(Kinematics& k, const TwoBodyPoint& point)
{
    const Kinematics::Decay& decay = k.decays.front();
    k.beam_fractions = {1, 1};
    k.point.slots[1] = k.fixed_beams.p1;
    k.point.slots[2] = k.fixed_beams.p2;
    k.slot_mass[decay.in_slot] = k.fixed_beams.mass;
    k.point.slots[decay.in_slot] = k.fixed_beams.sum;
    k.point.slots[decay.side[0].slot] = point.a;
    k.point.slots[decay.side[1].slot] = point.b;
}
