// Phase-space generation: volumes of two-, three- and four-body phase
// space against closed forms, momentum conservation and mass shells of
// generated points, the Jacobian of the peak map and the poles it refuses,
// and the variance gained by sampling a cluster mass along a Breit-Wigner
// peak.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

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

Kinematics kinematics_of(const Process& process, std::vector<MassRegularization> regs = {})
{
    KinematicInput input;
    input.nin = process.nin;
    input.nout = static_cast<int>(process.masses.size()) - process.nin;
    input.masses = process.masses;
    input.sqrt_s = process.sqrt_s;
    input.scheme = default_scheme(input.nin, input.nout);
    input.regularizations = std::move(regs);
    Kinematics k;
    EXPECT_EQ(init_kinematics(input, k), 0);
    return k;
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
    KinematicInput input{2, 2, {0, 0, 60, 50}, 100, default_scheme(2, 2), {}};
    Kinematics k;
    EXPECT_EQ(init_kinematics(input, k), 1);
    KinematicInput decay{1, 2, {10, 6, 5}, 0, default_scheme(1, 2), {}};
    EXPECT_EQ(init_kinematics(decay, k), 1);
}

// The scheme 2->3 with the pair {3,4} split last instead of {4,5}:
// a different chain gives the same phase-space volume.
TEST(PhaseSpace, OtherSchemeGivesSameVolume)
{
    KinematicInput input{2, 3, {0, 0, 0, 0, 0}, 100, {{{1, 2}, {3, 4}, {5}}, {{3, 4}, {3}, {4}}}, {}};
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
    auto estimate = [&](std::vector<MassRegularization> regs) {
        Kinematics k = kinematics_of(process, std::move(regs));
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

}  // namespace
