// Phase-space generation: volumes of two-, three- and four-body phase
// space against closed forms, also with regularized angular channels and
// with cuts, momentum conservation and mass shells of generated points,
// where an invariant lives in a scheme, the Jacobian of the peak map and
// the poles it refuses, the zero-width poles refused before sampling, the
// variance gained by sampling along a propagator's peak, and beams with
// structure functions: the weight over the energy fractions against the
// test's own quadrature, one beam alone, the split of ln(s/s-hat) between
// two beams, and a Z peak in s-hat; the points of a plain 2 -> 2
// collision made straight from their angles against make_momenta's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "numeric/kinematic_variables.h"
#include "numeric/numeric_failure.h"
#include "numeric/peak_map.h"
#include "numeric/phase_space.h"
#include "numeric/util/numeric_util_state.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 389379660;
const VegasRandom random_stream = [] { return uniform_random(); };

struct Process {
    int nin;
    std::vector<double> masses;
    double sqrt_s;
};

// A regularization: momentum set, mass, width (GeV) and power.
struct Propagator {
    ParticleSet set;
    double mass, width;
    int power;
};

// The records of propagators, those of equal sets linked into one list
// in the order given, as the table reader leaves them.
std::vector<RegRecord> regularizations(const std::vector<Propagator>& propagators, int n)
{
    std::vector<RegRecord> records;
    for (const Propagator& p : propagators) {
        records.push_back({normal_form(p.set, n), p.mass, p.width, p.power, 0});
        for (std::size_t j = records.size() - 1; j-- > 0;)
            if (records[j].set == records.back().set && records[j].next == 0) {
                records[j].next = static_cast<int>(records.size());
                break;
            }
    }
    return records;
}

// A cut on the invariant mass squared of a set, in GeV^2.
CutRecord s_cut(const ParticleSet& set, int n, std::optional<double> min, std::optional<double> max)
{
    return {{'S', normal_form(set, n), {}}, min.has_value(), max.has_value(), min.value_or(0), max.value_or(0)};
}

KinematicInput input_of(const Process& process, const std::vector<Propagator>& propagators = {},
                        std::vector<CutRecord> cuts = {})
{
    KinematicInput input;
    input.nin = process.nin;
    input.nout = static_cast<int>(process.masses.size()) - process.nin;
    input.masses = process.masses;
    input.sqrt_s = process.sqrt_s;
    input.scheme = default_scheme(input.nin, input.nout);
    input.regularizations = regularizations(propagators, static_cast<int>(process.masses.size()));
    input.cuts = std::move(cuts);
    return input;
}

Kinematics kinematics_of(const Process& process, const std::vector<Propagator>& propagators = {},
                         std::vector<CutRecord> cuts = {})
{
    Kinematics k;
    EXPECT_EQ(init_kinematics(input_of(process, propagators, std::move(cuts)), k), kinematics_status::ok);
    return k;
}

// The invariant mass squared of a set at the current point.
double invariant(const PhaseSpacePoint& point, const ParticleSet& set)
{
    FourVector q;
    for (int i : set) q = i <= point.nin ? q - point.slots[i] : q + point.slots[i];
    return dot(q, q);
}

struct Estimate {
    double mean, error, variance;
};

// Plain Monte Carlo over the unit cube of value(weight, point), from a
// fixed seed.
Estimate monte_carlo(Kinematics& k, int calls, const std::function<double(double, const PhaseSpacePoint&)>& value)
{
    numeric_util.random = RandomState{};
    double sum = 0, sum2 = 0;
    std::vector<double> x(k.dimension);
    for (int i = 0; i < calls; ++i) {
        for (double& xi : x) xi = uniform_random();
        double weight = 0;
        make_momenta(k, x, random_stream, weight);
        const double v = weight == 0 ? 0 : value(weight, k.point);
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / calls;
    const double variance = std::max(0.0, sum2 / calls - mean * mean);
    return {mean, std::sqrt(variance / calls), variance};
}

double lambda(double a, double b, double c) { return a * a + b * b + c * c - 2 * (a * b + b * c + c * a); }

// The factor that turns the integrated weight into Phi_n: the flux (and,
// for collisions, the conversion to pb) undone.
double phase_space_factor(const Process& p)
{
    if (p.nin == 1) return 2 * p.masses[0];
    const double s = p.sqrt_s * p.sqrt_s;
    return 2 * std::sqrt(lambda(s, p.masses[0] * p.masses[0], p.masses[1] * p.masses[1])) / gev2_to_pb;
}

double two_body(double s, double ma, double mb) { return std::sqrt(lambda(s, ma * ma, mb * mb)) / s / (8 * pi); }

struct VolumeCase {
    const char* label;
    Process process;
    double expected;  // Phi_n
};

TEST(PhaseSpace, VolumesAgreeWithClosedForms)
{
    const double s = 100.0 * 100.0;
    const double mu = 40.0 * 40.0 / s;
    const std::vector<VolumeCase> cases = {
        {"2->2 massless: beta = 1", {2, {0, 0, 0, 0}, 100}, 1 / (8 * pi)},
        {"2->2 massive in and out", {2, {5, 10, 30, 50}, 100}, two_body(s, 30, 50)},
        {"1->2 decay", {1, {100, 20, 45}, 0}, two_body(s, 20, 45)},
        {"2->3 massless", {2, {0, 0, 0, 0, 0}, 100}, s / (256 * pi * pi * pi)},
        // One massive particle of mass m: s/(256 pi^3) (1 - mu^2 + 2 mu ln mu), mu = m^2/s.
        {"2->3 one massive", {2, {0, 0, 40, 0, 0}, 100},
         s / (256 * pi * pi * pi) * (1 - mu * mu + 2 * mu * std::log(mu))},
        {"2->3 massive one last", {2, {0, 0, 0, 0, 40}, 100},
         s / (256 * pi * pi * pi) * (1 - mu * mu + 2 * mu * std::log(mu))},
        {"1->3 massless decay", {1, {100, 0, 0, 0}, 0}, s / (256 * pi * pi * pi)},
        // Massless n-body: (2 pi)^(4-3n) (pi/2)^(n-1) s^(n-2) / ((n-1)! (n-2)!).
        {"2->4 massless", {2, {0, 0, 0, 0, 0, 0}, 100}, s * s / (24576 * std::pow(pi, 5))},
    };
    for (const VolumeCase& c : cases) {
        Kinematics k = kinematics_of(c.process);
        const double factor = phase_space_factor(c.process);
        const VegasIntegrand f = [&](std::span<const double> x, double) {
            double weight = 0;
            make_momenta(k, x, random_stream, weight);
            return weight * factor;
        };
        numeric_util.random = RandomState{};
        std::optional<VegasGrid> grid = make_vegas_grid(k.dimension);
        ASSERT_TRUE(grid.has_value()) << c.label;
        VegasStatistic statistic;
        for (int j = 0; j < 8; ++j) {
            double integral = 0, sigma = 0;
            ASSERT_TRUE(vegas_iteration(*grid, 20000, 1.5, random_stream, f, integral, sigma));
            if (j >= 3) add_iteration(statistic, integral, sigma);
        }
        const double result = weighted_mean(statistic);
        const double error = weighted_error(statistic);
        EXPECT_NEAR(result, c.expected, 4 * error + 1e-12 * c.expected)
            << c.label << ": got " << result << " +- " << error << ", expected " << c.expected;
        EXPECT_LT(error, 0.01 * c.expected) << c.label;
    }
}

// A 2->2 collision without structure functions has one dimension, the
// cosine, and a constant weight.
TEST(PhaseSpace, TwoToTwoWeightIsConstant)
{
    const Process p{2, {0, 0, 0, 0}, 91};
    Kinematics k = kinematics_of(p);
    EXPECT_EQ(k.dimension, 1);
    // F = p*/(16 pi^2 sqrt(s)) = 1/(32 pi^2) for massless particles.
    const double expected = 2 * pi * gev2_to_pb * (1 / (32 * pi * pi)) * 2 / (2 * 91.0 * 91.0);
    for (double x : {0.1, 0.5, 0.93}) {
        double weight = 0;
        make_momenta(k, std::vector<double>{x}, random_stream, weight);
        EXPECT_NEAR(weight, expected, 1e-12 * expected) << "x = " << x;
    }
}

// After its first point a plain 2 -> 2 collision makes a block of points
// straight from their cosines and azimuths: the momenta and weights of
// make_momenta, to the bit; a regularized angle keeps the general splitting.
TEST(PhaseSpace, DirectTwoBodyPointsAreThoseOfMakeMomentaToTheBit)
{
    struct Case {
        const char* label;
        Process process;
        std::vector<Propagator> propagators;
        std::vector<CutRecord> cuts;
        bool direct;
    };
    const Case cases[] = {
        {"massless", {2, {0, 0, 0, 0}, 91}, {}, {}, true},
        {"massive", {2, {5, 10, 30, 50}, 100}, {}, {}, true},
        {"angle cut", {2, {0, 0, 0, 0}, 91}, {}, {s_cut({1, 3}, 4, -5000, -500)}, true},
        {"t-channel pole", {2, {0, 0, 0, 0}, 91}, {{{1, 3}, 0, 0, 2}}, {s_cut({1, 3}, 4, -5000, -500)}, false},
    };
    for (const Case& c : cases) {
        Kinematics generic = kinematics_of(c.process, c.propagators, c.cuts), direct = generic;
        numeric_util.random = RandomState{};
        double weight = 0;
        make_momenta(direct, std::vector<double>{0.3}, random_stream, weight);
        EXPECT_EQ(direct_two_body(direct), c.direct) << c.label;
        if (!c.direct) continue;
        constexpr std::size_t count = 200;
        std::vector<double> x(count), fresh(count);
        for (std::size_t j = 0; j < count; ++j) {
            x[j] = uniform_random();
            fresh[j] = uniform_random();
        }
        std::vector<TwoBodyPoint> points(count);
        two_body_momenta(direct, x, fresh, points);
        for (std::size_t j = 0; j < count; ++j) {
            make_momenta(generic, std::vector<double>{x[j]}, [&] { return fresh[j]; }, weight);
            place_two_body(direct, points[j]);
            EXPECT_EQ(direct_two_body_weight(direct), weight) << c.label << " point " << j;
            for (int i = 1; i <= generic.point.n; ++i) {
                const FourVector &p = direct.point.slots[i], &q = generic.point.slots[i];
                EXPECT_TRUE(p.e == q.e && p.px == q.px && p.py == q.py && p.pz == q.pz)
                    << c.label << " point " << j << " particle " << i;
            }
        }
    }
}

TEST(PhaseSpace, PointsConserveMomentumAndLieOnMassShells)
{
    const std::vector<Process> processes = {
        {2, {0, 0, 0, 0}, 100},       {2, {5, 10, 30, 50}, 100},          {2, {0.5, 0.5, 3, 0, 20, 7}, 150},
        {2, {0, 0, 0, 0, 0, 0}, 200}, {1, {100, 0, 0, 0}, 0},             {1, {173, 80, 4.8, 0, 0}, 0},
        {1, {100, 20, 45}, 0},        {2, {0, 0, 10, 20, 30, 5, 1}, 200},
    };
    numeric_util.random = RandomState{};
    for (const Process& process : processes) {
        Kinematics k = kinematics_of(process);
        const int n = k.point.n;
        std::vector<double> x(k.dimension);
        for (int trial = 0; trial < 500; ++trial) {
            for (double& xi : x) xi = uniform_random();
            double weight = 0;
            make_momenta(k, x, random_stream, weight);
            ASSERT_GT(weight, 0) << "n = " << n << " trial " << trial;
            FourVector balance;
            for (int i = 1; i <= n; ++i) {
                const FourVector& p = k.point.slots[i];
                balance = i <= k.nin ? balance + p : balance - p;
                const double m = k.point.masses[i];
                EXPECT_NEAR(dot(p, p), m * m, 1e-10) << "particle " << i << " of " << n << " trial " << trial;
                EXPECT_GE(p.e, m) << "particle " << i;
            }
            for (double component : {balance.e, balance.px, balance.py, balance.pz})
                EXPECT_NEAR(component, 0, 1e-10) << "n = " << n << " trial " << trial;
        }
    }
}

TEST(PhaseSpace, BelowThresholdIsRefused)
{
    KinematicInput input{2, 2, {0, 0, 60, 50}, 100, default_scheme(2, 2), {}, {}};
    Kinematics k;
    EXPECT_EQ(init_kinematics(input, k), 1);
    KinematicInput decay{1, 2, {10, 6, 5}, 0, default_scheme(1, 2), {}, {}};
    EXPECT_EQ(init_kinematics(decay, k), 1);
}

// The scheme 2->3 with the pair {3,4} split last instead of {4,5}:
// a different chain gives the same phase-space volume.
TEST(PhaseSpace, OtherSchemeGivesSameVolume)
{
    KinematicInput input{2, 3, {0, 0, 0, 0, 0}, 100, {{{1, 2}, {3, 4}, {5}}, {{3, 4}, {3}, {4}}}, {}, {}};
    Kinematics k;
    ASSERT_EQ(init_kinematics(input, k), 0);
    const double factor = 2 * 100.0 * 100.0 / gev2_to_pb;
    numeric_util.random = RandomState{};
    double sum = 0, sum2 = 0;
    const int calls = 200000;
    std::vector<double> x(k.dimension);
    for (int i = 0; i < calls; ++i) {
        for (double& xi : x) xi = uniform_random();
        double weight = 0;
        make_momenta(k, x, random_stream, weight);
        sum += weight * factor;
        sum2 += weight * factor * weight * factor;
    }
    const double mean = sum / calls;
    const double error = std::sqrt((sum2 / calls - mean * mean) / calls);
    const double expected = 100.0 * 100.0 / (256 * pi * pi * pi);
    EXPECT_NEAR(mean, expected, 4 * error) << "error " << error;
}

struct PeakCase {
    const char* label;
    int type;
    std::vector<Pole> poles;
    double lo, hi;
};

// Sampling u with the map and weighting by J integrates over [lo, hi]:
// the mean of g(u(r)) J over r in [0, 1] is the integral of g du.  With a
// single component J is also the derivative du/dr.  peak_density gives
// the same J at the generated u.
TEST(PeakMap, WeightedSamplesIntegrateOverTheRange)
{
    const std::vector<PeakCase> cases = {
        {"Breit-Wigner with flat part", 2, {{900, 30, 2}}, 0, 4000},
        {"two Breit-Wigners, no flat part", -2, {{900, 30, 2}, {2500, 100, 2}}, 0, 4000},
        {"1/d^2 below the range", 1, {{-5, 0, 2}}, 0, 100},
        {"1/|d| above the range, width ignored", 1, {{110, 3, 1}}, 0, 100},
        {"1/|d| below, alone", -1, {{-1, 0, 1}}, -0.5, 1},
        {"Breit-Wigner alone", -2, {{50, 2, 2}}, 0, 100},
        {"no poles", 1, {}, -1, 1},
    };
    for (const PeakCase& c : cases) {
        const bool single = c.poles.size() + (c.type >= 1 ? 1 : 0) == 1;
        double integral_1 = 0, integral_u2 = 0;
        const int steps = 200000;
        for (int i = 0; i < steps; ++i) {
            const double r = (i + 0.5) / steps;
            double u = 0, J = 0;
            peak_map(c.type, c.poles, c.lo, c.hi, r, u, J);
            integral_1 += J / steps;
            integral_u2 += u * u * J / steps;
            if (i % 997 != 0) continue;
            EXPECT_NEAR(peak_density(c.type, c.poles, c.lo, c.hi, u), J, 1e-9 * std::abs(J)) << c.label;
            if (single) {
                const double h = 1e-7;
                double u_up = 0, u_down = 0, ignored = 0;
                peak_map(c.type, c.poles, c.lo, c.hi, r + h, u_up, ignored);
                peak_map(c.type, c.poles, c.lo, c.hi, r - h, u_down, ignored);
                EXPECT_NEAR((u_up - u_down) / (2 * h), J, 1e-5 * std::abs(J)) << c.label << " at r = " << r;
            }
        }
        const double length = c.hi - c.lo;
        const double u2 = (c.hi * c.hi * c.hi - c.lo * c.lo * c.lo) / 3;
        EXPECT_NEAR(integral_1, length, 1e-4 * length) << c.label;
        EXPECT_NEAR(integral_u2, u2, 1e-4 * std::abs(u2)) << c.label;
    }
}

// A pole without width on an end of the range is moved just outside it; one
// inside cannot be integrated and ends the program with status 1, after
// the range, the type, the number of the bad pole and every pole.
TEST(PeakMap, APoleInsideTheRangeIsAFailureThatEndsTheProgram)
{
    const std::vector<Pole> on_the_end = {{0, 0, 2}};
    double u = 0, J = 0;
    peak_map(1, on_the_end, 0, 100, 0.5, u, J);
    EXPECT_GE(u, 0);
    EXPECT_TRUE(std::isfinite(J));

    const std::vector<Pole> poles = {{-5, 0, 2}, {50, 1.5, 1}};
    try {
        peak_map(1, poles, 0, 100, 0.5, u, J);
        ADD_FAILURE() << "no failure";
    } catch (const NumericFailure& failure) {
        EXPECT_STREQ(failure.what(), "0.000000 < x < 100.000000\n"
                                     "Type= 1  Bad reg= 2\n"
                                     "1 -5.000000 0.000000 2\n"
                                     "2 50.000000 1.500000 1\n"
                                     "ERROR IN REGULARIZATION\n");
        EXPECT_EQ(failure.exit_status, 1);
    }
    EXPECT_THROW(peak_density(1, poles, 0, 100, 10), NumericFailure);
}

// A Breit-Wigner peak in the mass of the cluster {4,5} of a 2->3 collision:
// sampling that mass along the peak gives the same integral with a much
// smaller variance than sampling it flat.
TEST(PhaseSpace, BreitWignerMappingReducesVariance)
{
    const Process process{2, {0, 0, 0, 0, 0}, 100};
    const double mass = 30, width = 0.5;
    struct Estimate {
        double mean, variance;
    };
    auto estimate = [&](const std::vector<Propagator>& regs) {
        Kinematics k = kinematics_of(process, regs);
        numeric_util.random = RandomState{};
        double sum = 0, sum2 = 0;
        const int calls = 100000;
        std::vector<double> x(k.dimension);
        for (int i = 0; i < calls; ++i) {
            for (double& xi : x) xi = uniform_random();
            double weight = 0;
            make_momenta(k, x, random_stream, weight);
            const FourVector q = k.point.slots[4] + k.point.slots[5];
            const double d = dot(q, q) - mass * mass;
            const double value = weight / (d * d + mass * mass * width * width);
            sum += value;
            sum2 += value * value;
        }
        const double mean = sum / calls;
        return Estimate{mean, (sum2 / calls - mean * mean)};
    };
    const Estimate flat = estimate({});
    const Estimate mapped = estimate({{{5, 4}, mass, width, 2}});
    const double error = std::sqrt((flat.variance + mapped.variance) / 100000);
    EXPECT_NEAR(mapped.mean, flat.mean, 5 * error);
    EXPECT_LT(mapped.variance, 0.01 * flat.variance) << "flat " << flat.variance << ", mapped " << mapped.variance;
}

struct PlaceCase {
    const char* label;
    int nin, nout;
    std::vector<KinematicDecay> scheme;  // empty: the default chain
    ParticleSet set;
    std::optional<InvariantPlace> expected;
};

TEST(LocateInvariant, PlacesAnInvariantWhereItsDecayCanSampleIt)
{
    const std::vector<KinematicDecay> pair_34_last = {{{1, 2}, {3, 4}, {5}}, {{3, 4}, {3}, {4}}};
    const std::vector<PlaceCase> cases = {
        // {3,4} is no cluster of the chain 3 | 45 | 4 5: the angle of the
        // second splitting, measured from particle 3, gives it.
        {"2->3: S34", 2, 3, {}, {4, 3}, InvariantPlace{2, 1, {3}}},
        {"2->2: {3,4} is the s-hat", 2, 2, {}, {3, 4}, InvariantPlace{0, 0, {}}},
        {"2->3: the mass of the cluster {4,5}", 2, 3, {}, {5, 4}, InvariantPlace{1, 2, {}}},
        // (p1 - p3)^2 = (p4 - p2)^2: both sides are as short, side 2 wins.
        {"2->2: t-channel {1,3}", 2, 2, {}, {1, 3}, InvariantPlace{1, 2, {2}}},
        {"2->3: (p1 - p4)^2 at the second splitting", 2, 3, {}, {1, 4}, InvariantPlace{2, 1, {1}}},
        {"2->3 with the pair {3,4} split last: S35", 2, 3, pair_34_last, {3, 5}, InvariantPlace{2, 1, {5}}},
        {"1->3: S23 = (p1 - p4)^2", 1, 3, {}, {2, 3}, InvariantPlace{2, 2, {1}}},
        // The invariants m1^2 are no variables of any splitting.
        {"1->2: S23", 1, 2, {}, {2, 3}, std::nullopt},
        {"2->2: S234", 2, 2, {}, {2, 3, 4}, std::nullopt},
    };
    for (const PlaceCase& c : cases) {
        const std::vector<KinematicDecay> scheme = c.scheme.empty() ? default_scheme(c.nin, c.nout) : c.scheme;
        const std::optional<InvariantPlace> place = locate_invariant(c.set, c.nin, c.nin + c.nout, scheme);
        ASSERT_EQ(place.has_value(), c.expected.has_value()) << c.label;
        if (!place) continue;
        EXPECT_EQ(place->decay, c.expected->decay) << c.label;
        EXPECT_EQ(place->side, c.expected->side) << c.label;
        EXPECT_EQ(place->remainder, c.expected->remainder) << c.label;
    }
}

// A set that cannot be placed is refused with the set named, whether it
// comes from the regularization table or the cut table.
TEST(PhaseSpace, AnUnplaceableSetIsNamed)
{
    const Process p{2, {0, 0, 0, 0}, 100};
    Kinematics k;
    EXPECT_EQ(init_kinematics(input_of(p, {{{1, 3}, 0, 0, 2}, {{2, 3, 4}, 10, 0, 2}}), k), kinematics_status::unplaced);
    EXPECT_EQ(k.unplaced.set, ParticleSet{1});
    EXPECT_FALSE(k.unplaced.cut);
    EXPECT_EQ(init_kinematics(input_of(p, {}, {s_cut({2, 3, 4}, 4, 1, std::nullopt)}), k), kinematics_status::unplaced);
    EXPECT_EQ(k.unplaced.set, ParticleSet{1});
    EXPECT_TRUE(k.unplaced.cut);
}

struct ChannelVolumeCase {
    const char* label;
    Process process;
    std::vector<Propagator> propagators;
    int channels;     // angular channels over all decays
    double expected;  // Phi_n
};

// Whatever propagators shape the sampling, the weight is the inverse of
// the density of the points, so that it still integrates to the volume.
// Poles of power 1 and 2 in momentum transfers, Breit-Wigner peaks in
// timelike invariants, several channels in one decay, and a list of two
// poles in one cluster mass.
TEST(PhaseSpace, VolumesStayExactWithRegularizedChannels)
{
    const double s = 100.0 * 100.0;
    const double mu = 40.0 * 40.0 / s;
    const std::vector<ChannelVolumeCase> cases = {
        {"2->2 massless: t and u poles",
         {2, {0, 0, 0, 0}, 100},
         {{{1, 3}, 0, 0, 2}, {{1, 4}, 20, 0, 1}},
         2,
         1 / (8 * pi)},
        {"2->2 massive: t and u poles",
         {2, {5, 10, 30, 50}, 100},
         {{{1, 3}, 10, 0, 2}, {{1, 4}, 0, 0, 1}},
         2,
         two_body(s, 30, 50)},
        {"2->3 massless",
         {2, {0, 0, 0, 0, 0}, 100},
         {{{3, 4}, 30, 2, 2}, {{4, 5}, 40, 1, 2}, {{1, 3}, 0, 0, 2}, {{1, 4}, 5, 0, 1}, {{5, 4}, 60, 3, 2}},
         3,
         s / (256 * pi * pi * pi)},
        {"2->3 one massive",
         {2, {0, 0, 40, 0, 0}, 100},
         {{{1, 3}, 0, 0, 2}, {{4, 5}, 30, 3, 2}, {{3, 5}, 50, 5, 2}},
         2,
         s / (256 * pi * pi * pi) * (1 - mu * mu + 2 * mu * std::log(mu))},
        // The collinear poles of a photon radiated off light electrons lie
        // just outside the cosine range, closer to its end than the
        // digits of E^2 - p^2 of an electron.
        {"2->3 photon off electrons of 200 GeV",
         {2, {0.000511, 0.000511, 0, 0.1057, 0.1057}, 200},
         {{{1, 3}, 0.000511, 0, 1}, {{2, 3}, 0.000511, 0, 1}, {{4, 5}, 91.188, 2.4955, 2}},
         3,
         200.0 * 200.0 / (256 * pi * pi * pi)},
        {"1->3 massless decay",
         {1, {100, 0, 0, 0}, 0},
         {{{3, 4}, 50, 3, 2}, {{2, 3}, 40, 2, 2}, {{2, 4}, 30, 1, 2}},
         3,
         s / (256 * pi * pi * pi)},
    };
    for (const ChannelVolumeCase& c : cases) {
        Kinematics k = kinematics_of(c.process, c.propagators);
        int channels = 0;
        for (const Kinematics::Decay& decay : k.decays) channels += static_cast<int>(decay.channels.size());
        EXPECT_EQ(channels, c.channels) << c.label;
        const double factor = phase_space_factor(c.process);
        const Estimate volume =
            monte_carlo(k, 200000, [&](double weight, const PhaseSpacePoint&) { return weight * factor; });
        EXPECT_NEAR(volume.mean, c.expected, 4 * volume.error)
            << c.label << ": got " << volume.mean << " +- " << volume.error << ", expected " << c.expected;
        EXPECT_LT(volume.error, 0.02 * c.expected) << c.label;
    }
}

// A photon radiated off electrons of 100 GeV with almost no energy left
// (the muon pair's mass sampled next to its upper end): its collinear
// poles lie some 1e-11 outside the cosine range, which the square of the
// electron's momentum taken as E^2 - p^2 could not resolve.
TEST(PhaseSpace, CollinearPolesOfASoftPhotonStayOutsideTheRange)
{
    const Process radiative{2, {0.000511, 0.000511, 0, 0.1057, 0.1057}, 200};
    Kinematics k = kinematics_of(radiative, {{{1, 3}, 0.000511, 0, 1}, {{2, 3}, 0.000511, 0, 1}});
    ASSERT_EQ(k.dimension, 4);
    // The first coordinate is the muon pair's mass, flat: 1 - 1e-12 leaves
    // the photon some 1e-8 GeV.
    for (double mass_coordinate : {1 - 1e-12, 1 - 1e-10, 1 - 1e-8}) {
        for (double cosine_coordinate : {0.001, 0.3, 0.999}) {
            const std::vector<double> x = {mass_coordinate, cosine_coordinate, 0.4, 0.7};
            double weight = 0;
            EXPECT_NO_THROW(make_momenta(k, x, random_stream, weight)) << mass_coordinate << " " << cosine_coordinate;
            EXPECT_TRUE(std::isfinite(weight) && weight >= 0) << weight;
        }
    }
}

// |M|^2 = 1/t^2 in a 2->2 collision with massive final particles: t runs
// between t_lo and t_hi < 0, and Phi_2 <1/t^2> = beta / (8 pi t_lo t_hi).
// Sampling t along the pole gives that with a far smaller variance than
// sampling the cosine flat.
TEST(PhaseSpace, TChannelPoleMappingReducesVariance)
{
    const double m = 5, sqrt_s = 100, s = sqrt_s * sqrt_s;
    const Process process{2, {0, 0, m, m}, sqrt_s};
    const double beta = std::sqrt(1 - 4 * m * m / s);
    const double t_lo = m * m - s / 2 * (1 + beta), t_hi = m * m - s / 2 * (1 - beta);
    const double expected = beta / (8 * pi * t_lo * t_hi);
    const double factor = phase_space_factor(process);
    const auto one_over_t2 = [&](double weight, const PhaseSpacePoint& point) {
        const double t = invariant(point, {1, 3});
        return weight * factor / (t * t);
    };
    Kinematics flat_k = kinematics_of(process);
    Kinematics mapped_k = kinematics_of(process, {{{1, 3}, 0, 0, 2}});
    const int calls = 100000;
    const Estimate flat = monte_carlo(flat_k, calls, one_over_t2);
    const Estimate mapped = monte_carlo(mapped_k, calls, one_over_t2);
    EXPECT_NEAR(mapped.mean, expected, 4 * mapped.error) << "error " << mapped.error;
    EXPECT_LT(mapped.error, 0.01 * expected);
    EXPECT_LT(mapped.variance, 0.01 * flat.variance) << "flat " << flat.variance << ", mapped " << mapped.variance;
}

struct CutCase {
    const char* label;
    Process process;
    std::vector<Propagator> propagators;
    std::vector<CutRecord> cuts;
    double expected;  // Phi_n inside the cuts
};

// Cuts on invariants narrow the sampled ranges: the weight integrates to
// the phase space inside them, and every point lies inside.  In a 2->2
// collision t and u are linear in the cosine of the scattering angle, so a
// cut on them keeps a known fraction of Phi_2; in a massless 2->3 the
// points are uniform in the plane of two pair masses, so a cut on the mass
// of the cluster {4,5} and one on the pair {3,4}, which only an angle
// reaches, keep the same volume.
TEST(PhaseSpace, CutsOnInvariantsRestrictTheVolume)
{
    const double sqrt_s = 100, s = sqrt_s * sqrt_s;
    const Process massless{2, {0, 0, 0, 0}, sqrt_s};
    // t = -s/2 (1 - c) and u = -s/2 (1 + c), c the cosine between p1 and p3.
    const double t_at_minus_half = -s / 2 * 1.5, t_at_08 = -s / 2 * 0.2, u_at_06 = -s / 2 * 1.6;
    const Process massive{2, {5, 10, 30, 50}, sqrt_s};
    const double p_in = std::sqrt(lambda(s, 25, 100)) / (2 * sqrt_s), e1 = (s + 25 - 100) / (2 * sqrt_s);
    const double p_out = std::sqrt(lambda(s, 900, 2500)) / (2 * sqrt_s), e4 = (s + 2500 - 900) / (2 * sqrt_s);
    const double u_at_04 = 25 + 2500 - 2 * (e1 * e4 + p_in * p_out * 0.4);
    const Process three{2, {0, 0, 0, 0, 0}, sqrt_s};
    // Phi_3 = (1/(128 pi^3)) int (1 - m^2/s) dm^2 over the pair mass squared m^2.
    const double a = 900, b = 3600;
    const double pair_slice = ((b - a) - (b * b - a * a) / (2 * s)) / (128 * pi * pi * pi);
    const std::vector<CutCase> cases = {
        {"2->2 massless: -0.5 < c < 0.8 by t", massless, {}, {s_cut({1, 3}, 4, t_at_minus_half, t_at_08)},
         0.65 / (8 * pi)},
        {"2->2 massless: the same with the t pole sampled", massless, {{{1, 3}, 0, 0, 2}},
         {s_cut({1, 3}, 4, t_at_minus_half, t_at_08)}, 0.65 / (8 * pi)},
        {"2->2 massless: t pole sampled, c < 0.6 by u", massless, {{{1, 3}, 0, 0, 2}},
         {s_cut({1, 4}, 4, u_at_06, std::nullopt)}, 0.8 / (8 * pi)},
        {"2->2 massive: c > 0.4 by u", massive, {}, {s_cut({1, 4}, 4, std::nullopt, u_at_04)},
         0.3 * two_body(s, 30, 50)},
        {"2->3: mass cut on the cluster {4,5}", three, {}, {s_cut({4, 5}, 5, a, b)}, pair_slice},
        {"2->3: cut on the pair {3,4}", three, {}, {s_cut({3, 4}, 5, a, b)}, pair_slice},
        {"2->3: cut on the pair {3,4}, its peak sampled", three, {{{3, 4}, 40, 3, 2}}, {s_cut({3, 4}, 5, a, b)},
         pair_slice},
    };
    for (const CutCase& c : cases) {
        Kinematics k = kinematics_of(c.process, c.propagators, c.cuts);
        const double factor = phase_space_factor(c.process);
        int outside = 0;
        const Estimate volume = monte_carlo(k, 100000, [&](double weight, const PhaseSpacePoint& point) {
            for (const CutRecord& cut : c.cuts) {
                const double v = invariant(point, cut.variable.set), tolerance = 1e-9 * s;
                if ((cut.has_min && v < cut.min - tolerance) || (cut.has_max && v > cut.max + tolerance)) ++outside;
            }
            return weight * factor;
        });
        EXPECT_EQ(outside, 0) << c.label;
        EXPECT_NEAR(volume.mean, c.expected, 4 * volume.error + 1e-9 * c.expected)
            << c.label << ": got " << volume.mean << " +- " << volume.error << ", expected " << c.expected;
        EXPECT_LT(volume.error, 0.02 * c.expected) << c.label;
    }
}

// Without structure functions s-hat is s: a cut on it that leaves no range
// between threshold and s refuses the energy, one that leaves some does not.
TEST(PhaseSpace, AnSHatCutLeavingNoRangeRefusesTheEnergy)
{
    const Process p{2, {0, 0, 10, 10}, 100};
    Kinematics k;
    EXPECT_EQ(init_kinematics(input_of(p, {}, {s_cut({1, 2}, 4, std::nullopt, 300)}), k),
              kinematics_status::energy_too_small);
    EXPECT_EQ(init_kinematics(input_of(p, {}, {s_cut({3, 4}, 4, 2e4, std::nullopt)}), k),
              kinematics_status::energy_too_small);
    EXPECT_EQ(init_kinematics(input_of(p, {}, {s_cut({1, 2}, 4, 500, 2e4)}), k), kinematics_status::ok);
    EXPECT_DOUBLE_EQ(k.s_min, 500);
    EXPECT_DOUBLE_EQ(k.s_max, 1e4);
}

struct PoleCheckCase {
    const char* label;
    Process process;
    std::vector<Propagator> propagators;
    std::vector<CutRecord> cuts;
    std::optional<Propagator> reported;
};

// A propagator without width whose mass lies inside the range a cluster
// mass (or s-hat) can take cannot be sampled; it is found before the
// first point.  A Breit-Wigner peak, or a pole on an end of the range or
// cut away, is no obstacle.
TEST(PhaseSpace, ZeroWidthPolesInsideSampledMassesAreFoundBeforeSampling)
{
    const Process massless{2, {0, 0, 0, 0, 0}, 100};
    const Process massive_pair{2, {0, 0, 0, 10, 20}, 100};
    // 2->4: {4,5,6} reaches (100 - 60)^2 = 1600 GeV^2, and so does {5,6} inside it.
    const Process heavy_first{2, {0, 0, 60, 0, 0, 0}, 100};
    const std::vector<PoleCheckCase> cases = {
        {"zero width inside", massless, {{{4, 5}, 30, 0, 2}}, {}, Propagator{{4, 5}, 30, 0, 2}},
        {"Breit-Wigner inside", massless, {{{4, 5}, 30, 2, 2}}, {}, std::nullopt},
        {"second pole of a list inside", massless, {{{4, 5}, 0, 0, 2}, {{4, 5}, 45, 0, 1}}, {},
         Propagator{{4, 5}, 45, 0, 1}},
        {"at the threshold", massive_pair, {{{4, 5}, 30, 0, 2}}, {}, std::nullopt},
        {"at the upper end", massless, {{{4, 5}, 100, 0, 2}}, {}, std::nullopt},
        {"cut away", massless, {{{4, 5}, 30, 0, 2}}, {s_cut({4, 5}, 5, 1600, std::nullopt)}, std::nullopt},
        {"on a cut", massless, {{{4, 5}, 30, 0, 2}}, {s_cut({4, 5}, 5, std::nullopt, 900)}, std::nullopt},
        {"s-hat", massless, {{{1, 2}, 50, 0, 2}}, {}, Propagator{{1, 2}, 50, 0, 2}},
        {"decay: the cluster {3,4}", {1, {100, 0, 0, 0}, 0}, {{{3, 4}, 50, 0, 2}}, {},
         Propagator{{3, 4}, 50, 0, 2}},
        {"nested cluster inside", heavy_first, {{{5, 6}, 35, 0, 2}}, {}, Propagator{{5, 6}, 35, 0, 2}},
        {"nested cluster above its reach", heavy_first, {{{5, 6}, 45, 0, 2}}, {}, std::nullopt},
    };
    for (const PoleCheckCase& c : cases) {
        const Kinematics k = kinematics_of(c.process, c.propagators, c.cuts);
        const std::optional<PoleInMassRange> pole = find_pole_in_mass_range(k);
        ASSERT_EQ(pole.has_value(), c.reported.has_value()) << c.label;
        if (!pole) continue;
        EXPECT_EQ(pole->set, c.reported->set) << c.label;
        EXPECT_EQ(pole->mass, c.reported->mass) << c.label;
        EXPECT_GT(pole->mass * pole->mass, pole->lo) << c.label;
        EXPECT_LT(pole->mass * pole->mass, pole->hi) << c.label;
        std::string name, unit;
        variable_name({'S', c.reported->set, {}}, name, unit);
        EXPECT_NE(pole->message.find(name), std::string::npos) << c.label << ": " << pole->message;
    }
}

// ---- beams with structure functions ----

// A collision whose beams carry structure functions of the given exponents
// (0: none) and beam masses.
KinematicInput beam_input(const Process& process, std::array<double, 2> beta, std::array<double, 2> beam_mass,
                          const std::vector<Propagator>& propagators = {}, std::vector<CutRecord> cuts = {})
{
    KinematicInput input = input_of(process, propagators, std::move(cuts));
    input.beta = beta;
    input.beam_mass = beam_mass;
    return input;
}

Kinematics beam_kinematics(const KinematicInput& input)
{
    Kinematics k;
    EXPECT_EQ(init_kinematics(input, k), kinematics_status::ok);
    return k;
}

// Composite Simpson rule with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n)
{
    const double h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * f(a + i * h);
    return sum * h / 3;
}

double g(double t) { return t < 1e-8 ? 1 - t / 2 : -std::expm1(-t) / t; }

// int dx beta (1-x)^(beta-1) h(x) over e^-L_max < x < 1.  With x = e^-L and
// L = w^(1/beta) the density becomes g(L)^(beta-1) e^-L dw, smooth in w.
double over_fraction(double beta, double L_max, const std::function<double(double)>& h, int n)
{
    return simpson(
        [&](double w) {
            const double L = std::pow(w, 1 / beta);
            return std::pow(g(L), beta - 1) * std::exp(-L) * h(std::exp(-L));
        },
        0, std::pow(L_max, beta), n);
}

// int dx1 dx2 beta1 (1-x1)^(beta1-1) beta2 (1-x2)^(beta2-1) h(x1, x2) over
// x1 x2 > e^-L_max.  With L = L1 + L2, x_i = e^-L_i, L1 = u L and
// 1 - x = L g(L) the measure is beta1 beta2 L^(beta-1) u^(beta1-1)
// (1-u)^(beta2-1) g(L1)^(beta1-1) g(L2)^(beta2-1) x1 x2 dL du, beta =
// beta1 + beta2; L = w^(1/beta), and u = v^(1/beta1) below 1/2 and
// 1 - u = v^(1/beta2) above take up the powers.
double over_fractions(double beta1, double beta2, double L_max, const std::function<double(double, double)>& h)
{
    const double beta = beta1 + beta2;
    return simpson(
        [&](double w) {
            const double L = std::pow(w, 1 / beta);
            const auto at = [&](double u) {
                const double L1 = u * L, L2 = L - L1, x1 = std::exp(-L1), x2 = std::exp(-L2);
                return std::pow(g(L1), beta1 - 1) * std::pow(g(L2), beta2 - 1) * x1 * x2 * h(x1, x2);
            };
            const double below = simpson(
                [&](double v) {
                    const double u = std::pow(v, 1 / beta1);
                    return std::pow(1 - u, beta2 - 1) * at(u);
                },
                0, std::pow(0.5, beta1), 400);
            const double above = simpson(
                [&](double v) {
                    const double u = 1 - std::pow(v, 1 / beta2);
                    return std::pow(u, beta1 - 1) * at(u);
                },
                0, std::pow(0.5, beta2), 400);
            return (beta2 * below + beta1 * above) / beta;
        },
        0, std::pow(L_max, beta), 1000);
}

// Every point: the final momenta add up to p1 + p2 on their mass shells,
// and the particles carry x1 pcm and -x2 pcm along the beams.
bool point_is_sound(const Kinematics& k)
{
    const PhaseSpacePoint& point = k.point;
    const double scale = k.sqrt_s;
    FourVector balance = point.slots[1] + point.slots[2];
    for (int i = 3; i <= point.n; ++i) {
        const FourVector& p = point.slots[i];
        balance = balance - p;
        if (std::abs(dot(p, p) - point.masses[i] * point.masses[i]) > 1e-9 * scale * scale) return false;
    }
    for (double component : {balance.e, balance.px, balance.py, balance.pz})
        if (std::abs(component) > 1e-9 * scale) return false;
    return std::abs(point.slots[1].pz - k.pcm * k.beam_fractions[0]) <= 1e-12 * scale &&
           std::abs(point.slots[2].pz + k.pcm * k.beam_fractions[1]) <= 1e-12 * scale;
}

struct FractionsCase {
    const char* label;
    std::array<double, 2> beta;
    std::vector<Propagator> propagators;
};

// Massless 2->2 with beams of massless particles, s-hat above s/100: the
// weight integrates to int dx1 dx2 beta1 (1-x1)^(beta1-1) beta2
// (1-x2)^(beta2-1) Phi_2/(2 s-hat) over x1 x2 > 1/100, which is what test
// densities of that very form (beam values 1) give.  Every way of sharing
// ln(s/s-hat) is met, s-hat sampled flat, by the power law, and by both
// with a pole; with both exponents 1 the integral is closed:
// Phi_2/(2 s) ln^2(100)/2.
TEST(BeamFractions, WeightIntegratesOverTheFractionsWithTheirSpectra)
{
    const double sqrt_s = 100, s = sqrt_s * sqrt_s, L_max = std::log(100.0);
    const Process massless{2, {0, 0, 0, 0}, sqrt_s};
    const double partonic = gev2_to_pb / (8 * pi) / (2 * s);  // Phi_2/(2 s-hat) times s-hat/s
    const std::function<double(double, double)> flux_times_phase_space = [&](double x1, double x2) {
        return partonic / (x1 * x2);
    };
    EXPECT_NEAR(over_fractions(1, 1, L_max, flux_times_phase_space), partonic * L_max * L_max / 2,
                1e-6 * partonic * L_max * L_max);
    const Propagator z{{3, 4}, 91.19, 2.5, 2};
    const std::vector<FractionsCase> cases = {
        {"both exponents 1", {1, 1}, {}},
        {"both exponents 1, the Z pole in s-hat", {1, 1}, {z}},
        {"0.6 and 0.3: s-hat by the power law", {0.6, 0.3}, {}},
        {"0.6 and 0.3 with the Z pole: power law and peak map", {0.6, 0.3}, {z}},
        {"0.05 and 0.05, as for electrons", {0.05, 0.05}, {}},
        {"0.7 and 0.6: their sum above 1", {0.7, 0.6}, {}},
        {"1 and 0.4", {1, 0.4}, {}},
        {"0.4 and 1", {0.4, 1}, {}},
    };
    for (const FractionsCase& c : cases) {
        Kinematics k = beam_kinematics(
            beam_input(massless, c.beta, {0, 0}, c.propagators, {s_cut({1, 2}, 4, s / 100, std::nullopt)}));
        EXPECT_EQ(k.dimension, 3) << c.label;
        const double expected = over_fractions(c.beta[0], c.beta[1], L_max, flux_times_phase_space);
        int unsound = 0;
        const Estimate integral = monte_carlo(k, 200000, [&](double weight, const PhaseSpacePoint&) {
            if (!point_is_sound(k)) ++unsound;
            return weight;
        });
        EXPECT_EQ(unsound, 0) << c.label;
        EXPECT_NEAR(integral.mean, expected, 4 * integral.error)
            << c.label << ": got " << integral.mean << " +- " << integral.error << ", expected " << expected;
        EXPECT_LT(integral.error, 0.02 * expected) << c.label;
    }
}

struct OneBeamCase {
    const char* label;
    int beam;  // 1 or 2: the one with the structure function
    double beta;
};

// One beam with a structure function (beam mass 1 GeV), massive particles
// (2 and 5 GeV) and a massless final pair: s-hat runs down to the
// invariant of the particle without structure function carrying the whole
// beam momentum and the other at rest, and x = s-hat/s of the least s-hat
// to 1 is integrated with the flux at the particles' own invariant.
TEST(BeamFractions, OneBeamAloneRunsDownToTheOtherParticleMeetingOneAtRest)
{
    const double sqrt_s = 100, s = sqrt_s * sqrt_s, m1 = 2, m2 = 5;
    const Process massive_in{2, {m1, m2, 0, 0}, sqrt_s};
    const std::vector<OneBeamCase> cases = {{"beam 1, exponent 0.5", 1, 0.5}, {"beam 2, exponent 1", 2, 1}};
    for (const OneBeamCase& c : cases) {
        std::array<double, 2> beta{}, beam_mass{};
        beta[c.beam - 1] = c.beta;
        beam_mass[c.beam - 1] = 1;
        beam_mass[2 - c.beam] = c.beam == 1 ? m2 : m1;
        Kinematics k = beam_kinematics(beam_input(massive_in, beta, beam_mass));
        EXPECT_EQ(k.dimension, 2) << c.label;
        const double pcm =
            std::sqrt(lambda(s, beam_mass[0] * beam_mass[0], beam_mass[1] * beam_mass[1])) / (2 * sqrt_s);
        EXPECT_NEAR(k.pcm, pcm, 1e-12 * pcm) << c.label;
        const double at_rest = c.beam == 1 ? m1 : m2, full = c.beam == 1 ? m2 : m1;
        const double s_min = m1 * m1 + m2 * m2 + 2 * at_rest * std::sqrt(pcm * pcm + full * full);
        EXPECT_NEAR(k.s_min, s_min, 1e-12 * s_min) << c.label;
        const auto flux_times_phase_space = [&](double x) {
            const double e_fraction = std::sqrt(at_rest * at_rest + x * x * pcm * pcm);
            const double e_full = std::sqrt(full * full + pcm * pcm);
            const double s_hat = m1 * m1 + m2 * m2 + 2 * (e_fraction * e_full + x * pcm * pcm);
            return gev2_to_pb / (8 * pi) / (2 * std::sqrt(lambda(s_hat, m1 * m1, m2 * m2)));
        };
        const double expected = over_fraction(c.beta, std::log(s / s_min), flux_times_phase_space, 4000);
        int unsound = 0;
        const Estimate integral = monte_carlo(k, 200000, [&](double weight, const PhaseSpacePoint&) {
            if (!point_is_sound(k) || k.beam_fractions[2 - c.beam] != 1) ++unsound;
            return weight;
        });
        EXPECT_EQ(unsound, 0) << c.label;
        EXPECT_NEAR(integral.mean, expected, 4 * integral.error)
            << c.label << ": got " << integral.mean << " +- " << integral.error << ", expected " << expected;
        EXPECT_LT(integral.error, 0.01 * expected) << c.label;
    }
}

// With both exponents 1, ln x1 / ln(x1 x2) is the coordinate y itself, and
// the weight is that of beam 1 alone at the same s-hat times L = ln(s/s-hat).
TEST(BeamFractions, BothExponentsOneShareTheLogarithmUniformly)
{
    const Process massless{2, {0, 0, 0, 0}, 100};
    const std::vector<CutRecord> cut = {s_cut({1, 2}, 4, 100, std::nullopt)};
    Kinematics both = beam_kinematics(beam_input(massless, {1, 1}, {0, 0}, {}, cut));
    Kinematics one = beam_kinematics(beam_input(massless, {1, 0}, {0, 0}, {}, cut));
    for (double v : {0.2, 0.7}) {
        double alone = 0;
        make_momenta(one, std::vector<double>{v, 0.4}, random_stream, alone);
        for (double y : {0.1, 0.5, 0.9}) {
            double weight = 0;
            make_momenta(both, std::vector<double>{v, y, 0.4}, random_stream, weight);
            const double L = -std::log(both.beam_fractions[0] * both.beam_fractions[1]);
            EXPECT_NEAR(-std::log(both.beam_fractions[0]) / L, y, 1e-12) << "v = " << v << ", y = " << y;
            EXPECT_NEAR(L, -std::log(one.beam_fractions[0]), 1e-12 * L) << "v = " << v;
            EXPECT_NEAR(weight, alone * L, 1e-12 * weight) << "v = " << v << ", y = " << y;
        }
    }
}

// A Z peak in s-hat at a hadron collider, 40 < sqrt(s-hat) < 400 GeV of
// 1800 GeV, both exponents 1: with the Z line in s-hat the points follow
// the peak; the integral stays that of the test's quadrature,
//   int ds-hat/s ln(s/s-hat) Phi_2/(2 s-hat) BW(s-hat),
// and the variance falls far below that of s-hat sampled flat.
TEST(BeamFractions, AZPoleInSHatKeepsTheIntegralAndReducesTheVariance)
{
    const double sqrt_s = 1800, s = sqrt_s * sqrt_s, mz = 91.19, wz = 2.5, lo = 40 * 40, hi = 400 * 400;
    const Process massless{2, {0, 0, 0, 0}, sqrt_s};
    const double mg = mz * wz;
    const auto breit_wigner = [&](double s_hat) { return mg * mg / ((s_hat - mz * mz) * (s_hat - mz * mz) + mg * mg); };
    // s-hat = mz^2 + mg tan(theta) makes BW ds-hat = mg dtheta.
    const double expected = simpson(
        [&](double theta) {
            const double s_hat = mz * mz + mg * std::tan(theta);
            return mg * std::log(s / s_hat) / s * gev2_to_pb / (8 * pi) / (2 * s_hat);
        },
        std::atan((lo - mz * mz) / mg), std::atan((hi - mz * mz) / mg), 4000);
    const std::vector<CutRecord> cut = {s_cut({1, 2}, 4, lo, hi)};
    Estimate estimate[2];
    for (int with_line = 0; with_line < 2; ++with_line) {
        std::vector<Propagator> line;
        if (with_line) line.push_back({{3, 4}, mz, wz, 2});
        Kinematics k = beam_kinematics(beam_input(massless, {1, 1}, {0, 0}, line, cut));
        estimate[with_line] = monte_carlo(k, 100000, [&](double weight, const PhaseSpacePoint& point) {
            return weight * breit_wigner(invariant(point, {1, 2}));
        });
        EXPECT_NEAR(estimate[with_line].mean, expected, 4 * estimate[with_line].error)
            << (with_line ? "with" : "without") << " the Z line: " << estimate[with_line].mean << " +- "
            << estimate[with_line].error << ", expected " << expected;
    }
    EXPECT_LT(estimate[1].error, 0.005 * expected);
    EXPECT_LT(estimate[1].variance, 0.05 * estimate[0].variance)
        << "flat " << estimate[0].variance << ", along the peak " << estimate[1].variance;
}

}  // namespace
