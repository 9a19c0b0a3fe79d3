// The Vegas iteration: its strata, its refusal of too few calls, its
// handling of exactly sampled integrands, and convergence to known
// integrals within the error it states; the weighted mean of iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "numeric/util/numeric_util_state.h"
#include "numeric/util/random.h"
#include "numeric/vegas.h"

namespace {

const VegasRandom random_stream = [] { return uniform_random(); };

VegasGrid grid_of(int dimension)
{
    std::optional<VegasGrid> grid = make_vegas_grid(dimension);
    EXPECT_TRUE(grid.has_value()) << "dimension " << dimension;
    return *grid;
}

// Runs iterations on a fresh grid; the first warm_up ones only adapt it,
// the others are accumulated.
VegasStatistic integrate(int dimension, const VegasIntegrand& f, long ncall, int warm_up, int iterations)
{
    numeric_util.random = RandomState{};
    VegasGrid grid = grid_of(dimension);
    VegasStatistic statistic;
    for (int j = 0; j < warm_up + iterations; ++j) {
        double integral = 0, sigma = 0;
        EXPECT_TRUE(vegas_iteration(grid, ncall, 1.5, random_stream, f, integral, sigma));
        if (j >= warm_up) add_iteration(statistic, integral, sigma);
    }
    return statistic;
}

void expect_within_three_errors(const VegasStatistic& statistic, double exact, double largest_relative_error,
                                const char* name)
{
    const double mean = weighted_mean(statistic);
    const double error = weighted_error(statistic);
    EXPECT_LT(std::abs(mean - exact), 3 * error)
        << name << ": " << mean << " +- " << error << ", exact " << exact;
    EXPECT_LT(error, largest_relative_error * exact) << name << ": " << mean << " +- " << error;
    EXPECT_LT(weighted_chi_squared(statistic), 5) << name;
}

}  // namespace

TEST(VegasStrata, FollowTheEvenSplitOfHalfTheCalls)
{
    struct Case {
        long calls;
        int dimension;
        std::vector<int> divisions;
        long boxes, points_per_box, total;
    };
    const std::vector<Case> cases = {
        {10000, 1, {5000}, 5000, 2, 10000},
        {10000, 3, {17, 17, 17}, 4913, 2, 9826},
        {2, 4, {1, 1, 1, 1}, 1, 2, 2},
        {3, 1, {1}, 1, 3, 3},
    };
    for (const Case& c : cases) {
        const std::optional<VegasStrata> strata = vegas_strata(c.calls, c.dimension);
        ASSERT_TRUE(strata.has_value()) << c.calls << " calls, d = " << c.dimension;
        EXPECT_EQ(strata->divisions, c.divisions) << c.calls << " calls, d = " << c.dimension;
        EXPECT_EQ(strata->boxes, c.boxes) << c.calls << " calls, d = " << c.dimension;
        EXPECT_EQ(strata->points_per_box, c.points_per_box) << c.calls << " calls, d = " << c.dimension;
        EXPECT_EQ(strata->total_points(), c.total) << c.calls << " calls, d = " << c.dimension;
    }
}

// One axis cannot hold more than 2^31 - 1 boxes: in one dimension 2^32 + 4
// calls would ask for 2^31 + 2 of them (once a silent overflow that gave
// iterations without a single point).
TEST(VegasIteration, RefusesMoreBoxesAlongAnAxisThanCanBeCounted)
{
    EXPECT_TRUE(vegas_strata(4294967290L, 1).has_value());
    EXPECT_FALSE(vegas_strata(4294967300L, 1).has_value());
    EXPECT_TRUE(vegas_strata(4294967300L, 2).has_value());
}

TEST(VegasIteration, RefusesFewerThanTwoCallsAndLeavesEverythingAlone)
{
    for (long calls : {1L, 0L, -5L}) {
        EXPECT_FALSE(vegas_strata(calls, 2).has_value()) << calls;
        VegasGrid grid = grid_of(2);
        const VegasGrid before = grid;
        double integral = 7, sigma = 8;
        EXPECT_FALSE(vegas_iteration(grid, calls, 1.5, random_stream,
                                     [](std::span<const double>, double) { return 1.0; }, integral, sigma))
            << calls;
        EXPECT_EQ(grid.edges, before.edges) << calls;
        EXPECT_EQ(integral, 7);
        EXPECT_EQ(sigma, 8);
    }
}

TEST(VegasGrid, ExistsUpToTenDimensionsAndStartsUniform)
{
    EXPECT_FALSE(make_vegas_grid(11).has_value());
    const VegasGrid grid = grid_of(10);
    for (const auto& edges : grid.edges)
        for (int k = 0; k < grid.bins; ++k) EXPECT_DOUBLE_EQ(edges[k], (k + 1) / 50.0);
}

TEST(VegasIteration, AVanishingIntegrandGivesAnExactZeroAndKeepsTheGrid)
{
    numeric_util.random = RandomState{};
    VegasGrid grid = grid_of(3);
    const VegasGrid before = grid;
    VegasStatistic statistic;
    for (int j = 0; j < 3; ++j) {
        double integral = 1, sigma = 1;
        ASSERT_TRUE(vegas_iteration(grid, 1000, 1.5, random_stream,
                                    [](std::span<const double>, double) { return 0.0; }, integral, sigma));
        EXPECT_EQ(integral, 0);
        EXPECT_EQ(sigma, 0);
        add_iteration(statistic, integral, sigma);
    }
    EXPECT_EQ(grid.edges, before.edges);
    EXPECT_EQ(weighted_mean(statistic), 0);
    EXPECT_EQ(weighted_error(statistic), 0);
    EXPECT_EQ(weighted_relative_error_percent(statistic), 0);
    EXPECT_EQ(weighted_chi_squared(statistic), 0);
}

TEST(VegasIteration, AConstantIntegrandOnAMatchingGridIsSampledExactly)
{
    // In one dimension every bin holds the same number of strata, so a
    // constant is estimated without variance.
    numeric_util.random = RandomState{};
    VegasGrid grid = grid_of(1);
    double integral = 0, sigma = 1;
    ASSERT_TRUE(vegas_iteration(grid, 10000, 1.5, random_stream,
                                [](std::span<const double>, double) { return 3.0; }, integral, sigma));
    EXPECT_NEAR(integral, 3, 1e-12);
    EXPECT_LT(sigma, 1e-10);
}

TEST(VegasIteration, ConvergesOnAGaussianPeakInFourDimensions)
{
    const double width = 0.1;
    const VegasIntegrand gaussian = [width](std::span<const double> x, double) {
        double f = 1;
        for (double xi : x)
            f *= std::exp(-0.5 * std::pow((xi - 0.5) / width, 2)) / (width * std::sqrt(2 * std::numbers::pi));
        return f;
    };
    const double exact = std::pow(std::erf(0.5 / (width * std::sqrt(2.0))), 4);
    expect_within_three_errors(integrate(4, gaussian, 20000, 5, 10), exact, 2e-3, "4-dimensional Gaussian");
}

TEST(VegasIteration, ConvergesOnAProductOfInverseSquareRoots)
{
    // Each factor 1/(2 sqrt(x)) integrates to 1 over (0, 1].
    const VegasIntegrand product = [](std::span<const double> x, double) {
        double f = 1;
        for (double xi : x) f *= 0.5 / std::sqrt(xi);
        return f;
    };
    expect_within_three_errors(integrate(3, product, 20000, 5, 10), 1, 2e-3, "product of 1/(2 sqrt x)");
}

TEST(VegasIteration, AnAdaptedGridLowersTheErrorOfTheNextIteration)
{
    // In four dimensions the strata are coarse, so the error is the grid's
    // to improve (in one or two dimensions fine strata alone already do well).
    const VegasIntegrand peak = [](std::span<const double> x, double) {
        double r2 = 0;
        for (double xi : x) r2 += (xi - 0.3) * (xi - 0.3);
        return std::exp(-50 * r2);
    };
    numeric_util.random = RandomState{};
    VegasGrid grid = grid_of(4);
    double integral = 0, first_sigma = 0, sigma = 0;
    ASSERT_TRUE(vegas_iteration(grid, 5000, 1.5, random_stream, peak, integral, first_sigma));
    for (int j = 0; j < 4; ++j) ASSERT_TRUE(vegas_iteration(grid, 5000, 1.5, random_stream, peak, integral, sigma));
    EXPECT_LT(sigma, first_sigma / 3) << "first " << first_sigma << ", adapted " << sigma;
}

// An integrand that takes its points in blocks and evaluates them only at
// the end of each block, drawing a number of its own per point from the
// stream as it is staged (as the Vegas run draws an azimuth), gives the
// iteration of a point integrand that draws it inside f: the same
// integral, sigma and refined grid to the bit, over several blocks.
TEST(VegasIteration, ABlockIntegrandGivesThePointByPointIterationToTheBit)
{
    const auto g = [](std::span<const double> x, double extra) {
        double r2 = 0;
        for (double xi : x) r2 += (xi - 0.4) * (xi - 0.4);
        return std::exp(-20 * r2) * (1 + extra);
    };
    struct Block {
        decltype(g)& f;
        std::vector<std::vector<double>> staged;
        std::vector<double> extras;
        void stage(std::span<const double> x, double)
        {
            staged.emplace_back(x.begin(), x.end());
            extras.push_back(uniform_random());
        }
        void evaluate(std::span<double> values)
        {
            EXPECT_EQ(values.size(), staged.size());
            EXPECT_LE(values.size(), vegas_block_points);
            for (std::size_t j = 0; j < values.size(); ++j) values[j] = f(staged[j], extras[j]);
            staged.clear();
            extras.clear();
        }
    };
    struct Case {
        int dimension;
        long calls;
    };
    for (const Case c : {Case{1, 1000}, Case{2, 2001}, Case{3, 5000}}) {
        numeric_util.random = RandomState{};
        VegasGrid point_grid = grid_of(c.dimension), block_grid = point_grid;
        const VegasIntegrand point_f = [&](std::span<const double> x, double) { return g(x, uniform_random()); };
        double point_integral = 0, point_sigma = 0;
        ASSERT_TRUE(vegas_iteration(point_grid, c.calls, 1.5, random_stream, point_f, point_integral, point_sigma));

        numeric_util.random = RandomState{};
        const VegasStrata strata = *vegas_strata(c.calls, c.dimension);
        std::vector<VegasSums> shares(1);
        Block block{g, {}, {}};
        sample_boxes(block_grid, strata, 0, strata.boxes, random_stream, block, shares[0]);
        double block_integral = 0, block_sigma = 0;
        finish_iteration(block_grid, strata, 1.5, shares, block_integral, block_sigma);
        EXPECT_EQ(block_integral, point_integral) << c.dimension << " dimensions, " << c.calls << " calls";
        EXPECT_EQ(block_sigma, point_sigma) << c.dimension << " dimensions, " << c.calls << " calls";
        EXPECT_EQ(block_grid.edges, point_grid.edges) << c.dimension << " dimensions, " << c.calls << " calls";
    }
}

TEST(VegasStatistic, WeighsIterationsByTheirInverseVariance)
{
    VegasStatistic statistic;
    add_iteration(statistic, 1, 1);
    add_iteration(statistic, 3, 1);
    add_iteration(statistic, 2.5, 0.5);
    // Weights 1, 1, 4: mean (1 + 3 + 10)/6, chi-squared over 2 degrees of freedom.
    const double mean = 14.0 / 6;
    EXPECT_NEAR(weighted_mean(statistic), mean, 1e-14);
    EXPECT_NEAR(weighted_error(statistic), 1 / std::sqrt(6.0), 1e-14);
    EXPECT_NEAR(weighted_relative_error_percent(statistic), 100 / std::sqrt(6.0) / mean, 1e-12);
    const double chi2 = (std::pow(1 - mean, 2) + std::pow(3 - mean, 2) + 4 * std::pow(2.5 - mean, 2)) / 2;
    EXPECT_NEAR(weighted_chi_squared(statistic), chi2, 1e-12);
}

TEST(VegasStatistic, AnExactIterationFixesTheMeanAndStillCounts)
{
    VegasStatistic statistic;
    add_iteration(statistic, 1.1, 0.1);
    add_iteration(statistic, 1.0, 0);
    add_iteration(statistic, 0.8, 0.1);
    EXPECT_EQ(weighted_mean(statistic), 1.0);
    EXPECT_EQ(weighted_error(statistic), 0);
    // (0.1/0.1)^2 + (0.2/0.1)^2 over 3 - 1 degrees of freedom.
    EXPECT_NEAR(weighted_chi_squared(statistic), 5.0 / 2, 1e-12);

    add_iteration(statistic, 1.2, 0);  // a second exact value that contradicts the first
    EXPECT_EQ(weighted_chi_squared(statistic), std::numeric_limits<double>::infinity());
}

// Precise runs: iterations of a cross section near 1 pb with relative
// errors of 1e-9, whose pulls the one-pass sum of squares would lose
// entirely, against the sum of squared pulls about the mean.
TEST(VegasStatistic, ChiSquaredOfPreciseIterationsIsTheirPullsAboutTheMean)
{
    const double pulls[] = {0.3, -1.2, 0.7, 0.1, -0.4};
    const double sigma = 1.3e-9;
    VegasStatistic statistic;
    for (const double pull : pulls) add_iteration(statistic, 1.2345678 + pull * sigma, sigma);
    const double mean = weighted_mean(statistic);
    double reference = 0;
    for (const double pull : pulls) reference += std::pow((1.2345678 + pull * sigma - mean) / sigma, 2);
    reference /= 4;
    EXPECT_NEAR(weighted_chi_squared(statistic), reference, 1e-6 * reference);
}

// Exact iterations of one integral that differ by rounding agree.
TEST(VegasStatistic, ExactIterationsEqualUpToRoundingAgree)
{
    VegasStatistic statistic;
    const double width = 0.0023781;
    add_iteration(statistic, width, 0);
    add_iteration(statistic, std::nextafter(width, 1.0), 0);
    add_iteration(statistic, std::nextafter(width, 0.0), 0);
    EXPECT_EQ(weighted_chi_squared(statistic), 0);
}
