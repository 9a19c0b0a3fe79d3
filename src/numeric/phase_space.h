// Phase-space generation for one subprocess: the kinematic scheme of
// two-body splittings (KinematicDecay, default_scheme), where an invariant
// lives in it (InvariantPlace, locate_invariant), the data derived from it
// with the regularizations and cuts placed (KinematicInput, DecayChannel,
// Kinematics, init_kinematics, find_pole_in_mass_range), and the momenta
// and weight of a point of the unit hypercube (PhaseSpacePoint,
// make_momenta), with the energy fractions x1, x2 of beams that carry
// structure functions, and for a plain collision into two particles the
// momenta of a block of points straight from their cosines and azimuths
// (direct_two_body, two_body_momenta).  What make_momenta keeps between
// points (SplitMemo, Kinematics::FixedBeams) lives in the Kinematics, so
// that threads with kinematics of their own make points at once.
//
// Normalisation of the weight.  Integrated over the unit hypercube, the
// weight of make_momenta gives
//     collisions:  389379660 pb GeV^2 * Phi_n / (2 sqrt(lambda(s, m1^2, m2^2))),
//     decays:      Phi_n / (2 m1),
// where Phi_n = int prod_f d^3p_f / ((2 pi)^3 2 E_f) (2 pi)^4 delta^4(P - sum p_f)
// is the Lorentz-invariant phase space (Phi_2 = beta / (8 pi) for two
// particles) and 2 sqrt(lambda) = 4 p_in sqrt(s) the flux.  The weight times
// the squared matrix element thus integrates to the cross section in pb or
// the width in GeV.  Regularizations only change where the points fall
// (the weight is the inverse of their density); cuts on invariant masses
// narrow the sampled ranges, and the integral is then Phi_n inside them.
// The azimuth of the first splitting of a collision and both angles of the
// first splitting of a decay are not integration variables: the integrand
// does not depend on them, and they come from a random stream.
//
// Beams with structure functions.  A beam whose exponent beta_i is above 0
// gives its particle the momentum x_i pcm along the beam, and the weight
// integrates to
//     int dx1 dx2  beta1 (1-x1)^(beta1-1) beta2 (1-x2)^(beta2-1)
//                  389379660 pb GeV^2 * Phi_n / (2 sqrt(lambda(s-hat, m1^2, m2^2))),
// the factor and the integral of a beam without a structure function left
// out (its x is 1), over the fractions with x1 x2 s between s_min and
// s_max; s-hat is the invariant mass squared of the two particles, x1 x2 s
// up to the beam and particle masses.  Multiplied by f1(x1) f2(x2) divided
// by those factors (beam_value of structure_functions.h), the weight times
// the squared matrix element integrates to the hadronic cross section.  An
// exponent of 1 or more is sampled as 1, which is what the kinds give.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "numeric/cut_table.h"
#include "numeric/four_vector.h"
#include "numeric/particle_set.h"
#include "numeric/peak_map.h"
#include "numeric/phase_space_point.h"
#include "numeric/regularization_table.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"

// One two-body splitting: the decaying cluster and its two outgoing clusters.
struct KinematicDecay {
    ParticleSet in;
    ParticleSet out1;
    ParticleSet out2;
};

// The chain: decay i (1-based) splits {nin+i, ..., n} (for i = 1 the
// incoming particles) into {nin+i} and {nin+i+1, ..., n}.
std::vector<KinematicDecay> default_scheme(int nin, int nout);

// Where the invariant mass squared of a set lives in a scheme.  Decay 0 is
// the s-hat of a collision.  Otherwise the invariant is (p_C + b)^2, with
// p_C the momentum of the outgoing cluster C on the given side (1 or 2) of
// the given decay (1-based) and b the signed sum (outgoing +, incoming -)
// of the remainder: an empty remainder makes it the mass of C, another one
// a linear function of the cosine of that decay's angle.
struct InvariantPlace {
    int decay = 0;
    int side = 0;
    ParticleSet remainder;  // ascending
};

// The place of the set's invariant (any order, any of the two forms of
// normal_form) for a subprocess with nin incoming of n particles: the first
// decay one of whose sides leaves a remainder made only of momenta known
// when the decay is built (incoming particles, single particles that
// earlier decays produce) and other than the decay's incoming cluster; of
// two such sides the one with fewer particles in cluster and remainder,
// side 2 on a tie.  Nothing when no decay has such a side.
std::optional<InvariantPlace> locate_invariant(const ParticleSet& set, int nin, int n,
                                               const std::vector<KinematicDecay>& scheme);

// What phase-space generation needs of the subprocess and the session.
struct KinematicInput {
    int nin = 2;                 // 2 for a collision, 1 for a decay
    int nout = 2;
    std::vector<double> masses;  // GeV, of particles 1..n in order
    double sqrt_s = 0;           // GeV, collisions only
    std::vector<KinematicDecay> scheme;
    std::vector<RegRecord> regularizations;  // as read_regularization_table leaves them
    std::vector<CutRecord> cuts;             // those of code 'S' narrow the sampled ranges
    // Collisions: the exponent of each beam's structure function, 0 for a
    // beam without one, and the mass in GeV its kind gives the beam particle
    // for the beam momentum (read only where the exponent is above 0).
    std::array<double, 2> beta{};
    std::array<double, 2> beam_mass{};
};

// An angular channel of a decay.  Its decay angle is measured from the
// reference vector b, the signed sum of set; on each side j the invariant
// (p_j + b)^2 is linear in the cosine and may carry the head of a
// regularization list and a cut.  |type| is 2 when these invariants are
// timelike (widths give Breit-Wigner shapes), 1 for momentum transfers;
// a positive type adds a flat part to the sampled poles.
struct DecayChannel {
    ParticleSet set;
    int regularization[2] = {-1, -1};  // 0-based head in Kinematics::regularizations, -1 for none
    std::optional<CutRecord> cut[2];
    int type = 1;
    double probability = 0;
};

// A spatial vector, for directions in the rest frame of a decaying cluster.
struct Vector3 {
    double x, y, z;
};

// The two-body data of the split of a cluster of mass M into masses ma, mb.
struct TwoBody {
    double M, ma, mb, p_star, ea, eb;
};

// A channel seen from the cluster being split: the direction of its
// reference vector b in the rest frame of P, and its cosine range and
// poles.  With e and f the energy and momentum of b in that frame, side j
// has (p_j + b)^2 = A_j -+ B cos, A_j = m_j^2 + b.b + 2 e E_j, B = 2 f p*,
// so a value u of the invariant is the cosine (u - A_j) (2j - 3) / B.
// e_x and e_y complete the axis to the frame the azimuth is measured in:
// e_x in the plane of the axis and the y axis.
struct ChannelFrame {
    Vector3 axis{};
    double lo = -1, hi = 1;
    std::vector<Pole> poles;
    bool open = false;  // a direction and a non-empty range
    bool azimuth = false;  // e_x and e_y made
    Vector3 e_x{}, e_y{};
};

// What the splitting of a decay computed at the last point from its
// inputs (the decaying momentum, the three masses, the channels' reference
// vectors): while they repeat bit for bit, as in the first splitting of a
// collision without structure functions, the frames are taken from here.
// factor is the splitting's phase-space factor p* / ((E_a + E_b) 16 pi^2).
// Where the inputs cannot change from point to point (constant, which
// init_kinematics sets), they are not even compared once the memo is made.
// at_rest: the decaying momentum has no spatial part, and energy_a and
// energy_b are then the energies of the two products, the same at every
// point that takes this memo.  single_flat_factor: for a decay of one
// channel without poles, the whole weight factor of the splitting,
// factor / (probability / (hi - lo)), likewise the same at every such
// point.  Both are computed as every point would compute them, to the bit.
struct SplitMemo {
    bool constant = false;
    std::vector<double> inputs;
    TwoBody two{};
    double factor = 0;
    std::vector<ChannelFrame> frames;
    bool at_rest = false;
    double energy_a = 0, energy_b = 0;
    std::optional<double> single_flat_factor;
};

// A regularization or cut set that no decay of the scheme can sample.
struct UnplacedInvariant {
    ParticleSet set;   // in normal form
    bool cut = false;  // from the cut table, else from the regularization table
};

// The derived data of a scheme; the current point lives in it.
struct Kinematics {
    struct Side {
        int slot = 0;                       // particle number, or cluster slot
        bool cluster = false;               // more than one particle: its mass is sampled
        double mass_sum = 0;                // sum of the masses of its particles
        int mass_regularization = -1;       // 0-based head of the list of its mass, -1 for none
        std::vector<Pole> mass_poles;       // that list's poles in the invariant mass squared
        std::optional<CutRecord> mass_cut;  // limits on the invariant mass squared
    };
    struct Decay {
        int in_slot = 0;
        Side side[2];
        std::vector<DecayChannel> channels;  // 1 to 10
        SplitMemo memo;                      // make_momenta's, per point
    };
    int nin = 2;
    int nout = 2;
    double sqrt_s = 0;
    double pcm = 0;  // beam momentum in the centre-of-mass frame, from the beam masses
    // The range of the partonic s-hat in GeV^2 and the head of its
    // regularization list (-1 for none) with that list's poles.  Without
    // structure functions every point has s-hat = s; the range matters for
    // the poles of the list.
    double s_min = 0, s_max = 0;
    int s_hat_regularization = -1;
    std::vector<Pole> s_hat_poles;
    std::array<double, 2> beta{};  // of the beams' structure functions, 0 for none
    // x1 and x2 of the current point: the particles' momenta along the beams
    // are x1 pcm and -x2 pcm (1 for a beam without a structure function).
    std::array<double, 2> beam_fractions{1, 1};
    double constant = 0;
    int dimension = 0;
    std::vector<Decay> decays;
    std::vector<RegRecord> regularizations;
    UnplacedInvariant unplaced;     // set when init_kinematics returns kinematics_status::unplaced
    std::vector<double> slot_mass;  // invariant mass of every slot for the current point
    PhaseSpacePoint point;
    // Without structure functions the incoming momenta, their sum with its
    // mass and the flux factor are the same at every point: kept from the
    // first (make_momenta's).
    // weight: the constant of the weight divided by the flux factor.
    struct FixedBeams {
        bool made = false;
        FourVector p1, p2, sum;
        double flux = 0, mass = 0, weight = 0;
    } fixed_beams;
};

// What init_kinematics returns.  energy_too_small: below threshold, more
// than 11 outgoing particles, or an s-hat cut that leaves no range.
namespace kinematics_status {
constexpr int ok = 0;
constexpr int energy_too_small = 1;
constexpr int broken_scheme = 2;  // a decay's incoming cluster is no outgoing cluster of an earlier decay
constexpr int unplaced = 3;       // a regularization or cut set cannot be placed: kinematics.unplaced names it
}  // namespace kinematics_status

// Fills kinematics from input and returns one of kinematics_status.
// Collisions: pcm from s and the beam masses (the kind's mass for a beam
// with a structure function, else the particle's); the s-hat range from
// s_min to s: s_min = (m1 + m2)^2 with the particle masses when both or
// neither beam has a structure function, and when only beam j has one the
// invariant of the other particle carrying the whole beam momentum with
// particle j at rest, m1^2 + m2^2 + 2 m_j sqrt(pcm^2 + m_other^2); raised to
// the squared threshold of the first splitting.  Each beam with a structure
// function adds one integration dimension.  Regularization lists and 'S' cuts go where locate_invariant places them:
// the s-hat, the mass of an outgoing cluster, or an angular channel of a
// decay (at most 10 per decay; what would need more is left out).  A
// channel made for a regularization samples only its poles, one made for a
// cut is flat.  A decay without channels gets the flat one measured from
// particle 1 (from the x axis for the first splitting of a decay).  When a
// decay's last channel is regularized, the type of its first channel
// changes sign, which gives a lone regularized channel its flat part.
// Channel probabilities are proportional to the number of poles of both
// sides plus one for a flat part.
int init_kinematics(const KinematicInput& input, Kinematics& kinematics);

// A zero-width pole strictly inside the widest range of a sampled mass:
// the invariant's set, the propagator's mass (GeV), the range (GeV^2) and
// the text of the message box ("$" ending its lines).
struct PoleInMassRange {
    ParticleSet set;  // pure where the set or its complement is: {3,4}, not {1,2}, in a 1->3 decay
    double mass = 0;
    double lo = 0, hi = 0;
    std::string message;
};

// The first zero-width pole of the s-hat list or of a cluster mass list
// that lies strictly inside the widest range its invariant can take
// (narrowed by the cuts); the peak map cannot sample across it.  Poles on
// an end of the range, within the peak map's tolerance, are accepted.
// Meant for the start of a Vegas session, after init_kinematics.
std::optional<PoleInMassRange> find_pole_in_mass_range(const Kinematics& kinematics);

// Builds the momenta of slots 1..n in the centre-of-mass frame of the beams
// (the rest frame of particle 1 for decays) from x, which holds
// kinematics.dimension coordinates in (0, 1), and gives the weight
// described at the top of this file, 0 for a point outside the
// kinematically allowed region or outside the range of a cut.  With
// structure functions the first coordinates give s-hat (following the
// poles of its regularization list) and, for two beams, how ln(s/s-hat)
// is shared between them; the point's fractions are left in
// kinematics.beam_fractions.  fresh supplies the angles that are not
// integration variables.  A pole without width inside a sampled angular
// range throws NumericFailure (peak_map).
void make_momenta(Kinematics& kinematics, std::span<const double> x, const VegasRandom& fresh, double& weight);
// The same with the fresh numbers straight from a stream (uniform_random).
void make_momenta(Kinematics& kinematics, std::span<const double> x, RandomState& fresh, double& weight);

// A collision into two particles without structure functions whose
// splitting has one channel without poles: once make_momenta made a point,
// every point has the beams, the weight and the frame of that one, and only
// the cosine and the azimuth change.  Whether the kinematics is such a
// collision with its first point made, so that the following functions
// make the points as make_momenta would, to the bit, without its general
// machinery.
bool direct_two_body(const Kinematics& kinematics);
// The weight of every point of a direct_two_body kinematics.
double direct_two_body_weight(const Kinematics& kinematics);
// The momenta of the two outgoing particles (the splitting's sides a and
// b) in the centre-of-mass frame.
struct TwoBodyPoint {
    FourVector a, b;
};
// The points of at most vegas_block_points coordinates x (the cosine's,
// one per point) and fresh numbers (the azimuth's, one per point) of a
// direct_two_body kinematics.
void two_body_momenta(const Kinematics& kinematics, std::span<const double> x, std::span<const double> fresh,
                      std::span<TwoBodyPoint> points);
// Makes a point of two_body_momenta the current point of the kinematics,
// with its beams, as make_momenta leaves it.
void place_two_body(Kinematics& kinematics, const TwoBodyPoint& point);
