// The Vegas grid and one adaptive, stratified Monte Carlo iteration over
// the unit hypercube (VegasGrid, vegas_strata, vegas_iteration), also in
// shares of its boxes for several threads (sample_boxes, finish_iteration),
// a single point drawn from a grid (vegas_point), and the weighted mean of
// iterations with its chi-squared (VegasStatistic).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

// A separable importance grid on (0, 1]^d: in every dimension the right
// edges of the bins, increasing, the last one 1; bin 0 starts at 0.
struct VegasGrid {
    static constexpr int max_dimension = 10;
    static constexpr int max_bins = 50;
    int dimension = 0;
    int bins = 0;
    std::vector<std::vector<double>> edges;  // edges[i][k]: right edge of bin k in dimension i
};

// A uniform grid, edges (k+1)/bins; none beyond max_dimension or
// max_bins, or for fewer than one dimension or bin.
std::optional<VegasGrid> make_vegas_grid(int dimension, int bins = VegasGrid::max_bins);

// How one iteration divides the hypercube into equal boxes (strata) and
// how many points it samples in each.
struct VegasStrata {
    std::vector<int> divisions;  // boxes along each dimension
    long boxes = 0;              // product of divisions
    long points_per_box = 0;     // at least 2, so that each box yields a variance
    long total_points() const { return boxes * points_per_box; }
};

// The strata for calls requested calls in dimension dimension: about
// calls/2 boxes, split as evenly as integer divisions allow.  None for
// calls < 2, which leaves no box with the two points a variance needs, and
// for so many calls that one axis would need more than 2^31 - 1 boxes.
std::optional<VegasStrata> vegas_strata(long calls, int dimension);

// The integrand f(x, w) at a point x of the unit hypercube; w is the
// grid's Jacobian at x (the product of bin width times bin count), given
// so that the caller can fill histograms with f*w.
using VegasIntegrand = std::function<double(std::span<const double> x, double w)>;
// A uniform random number in (0, 1), as uniform_random gives.
using VegasRandom = std::function<double()>;

// One Vegas iteration with ncall requested calls: estimates the integral
// of f over (0, 1]^d as integral +- sigma from the points of
// vegas_strata, then refines the grid toward the regions that dominate
// the variance, with damping exponent alpha (1.5 is customary; larger
// adapts faster).  Returns false, touching nothing, when ncall < 2.
// A grid is left as it was when the iteration saw f = 0 everywhere,
// since then nothing says where to move its edges.
bool vegas_iteration(VegasGrid& grid, long ncall, double alpha, const VegasRandom& random,
                     const VegasIntegrand& f, double& integral, double& sigma);

// What the points of a share of an iteration's boxes add up to: the sum
// of f w / points, the sum over the boxes of their variance terms, and per
// dimension and bin the sum of the squares of f w / points.
struct VegasSums {
    double sum = 0;
    double variance = 0;
    std::vector<std::vector<double>> sum_sq;
};

// Samples the boxes first .. last - 1 of the strata (numbered with the
// last dimension fastest) exactly as vegas_iteration samples all of them,
// into sums, which it starts afresh.
void sample_boxes(const VegasGrid& grid, const VegasStrata& strata, long first, long last, const VegasRandom& random,
                  const VegasIntegrand& f, VegasSums& sums);

// The iteration's integral and sigma from the sums of its shares, added in
// the order given, and the grid refined with damping alpha; one share of
// all boxes gives what vegas_iteration gives.
void finish_iteration(VegasGrid& grid, const VegasStrata& strata, double alpha, const std::vector<VegasSums>& shares,
                      double& integral, double& sigma);

// A point x of the unit hypercube drawn from the grid's density (one
// random number per dimension, no strata); returns the Jacobian w, so that
// the mean of f(x) w over many points estimates the integral of f.
double vegas_point(const VegasGrid& grid, const VegasRandom& random, std::span<double> x);

// The inverse-variance weighted mean of iterations and its chi-squared per
// degree of freedom.  An iteration with sigma = 0 (an integrand the
// strata sample exactly, for instance one that vanishes) has infinite
// weight: the mean is then the mean of such exact iterations, its error
// 0, and the finite-sigma iterations enter only the chi-squared.  Every
// iteration, exact or not, counts as one degree of freedom.
struct VegasStatistic {
    double sum_w = 0;    // sum of 1/sigma^2 over iterations with sigma > 0
    double sum_wI = 0;   // sum of I/sigma^2
    // The iterations with sigma > 0 as they came: chi-squared is summed
    // about the mean in a second pass, since the one-pass form
    // sum(w I^2) - 2 m sum(w I) + m^2 sum(w) cancels away every digit once
    // the relative errors are below about 1e-7.
    struct Estimate {
        double integral = 0, sigma = 0;
    };
    std::vector<Estimate> estimates;
    int iterations = 0;  // all accumulated iterations
    int exact_iterations = 0;
    double exact_sum = 0;  // sum of I over the iterations with sigma = 0
    double exact_min = 0;  // their smallest and largest I
    double exact_max = 0;
};

void add_iteration(VegasStatistic& statistic, double integral, double sigma);
double weighted_mean(const VegasStatistic& statistic);
// The standard error of weighted_mean: 1/sqrt(sum_w), or 0 with exact iterations.
double weighted_error(const VegasStatistic& statistic);
// 100 * weighted_error/|weighted_mean|; 0 when the error is 0 (an exact
// result, even an exact 0, has no relative error).
double weighted_relative_error_percent(const VegasStatistic& statistic);
// Chi-squared per degree of freedom (iterations - 1) of the iterations
// about weighted_mean; needs at least two iterations.  Infinite when two
// exact iterations disagree by more than rounding (a relative 1e-12).
double weighted_chi_squared(const VegasStatistic& statistic);
