// The Vegas grid and one adaptive, stratified Monte Carlo iteration over
// the unit hypercube (VegasGrid, vegas_strata, vegas_iteration), also in
// shares of its boxes for several threads and with the integrand called
// on blocks of points (sample_boxes, finish_iteration),
// a single point drawn from a grid (vegas_point), and the weighted mean of
// iterations with its chi-squared (VegasStatistic).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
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

// How many points sample_boxes hands to its integrand at a time.
constexpr std::size_t vegas_block_points = 256;

// The point of bin coordinate xn (0 .. bins) in dimension i, with its bin
// and the bin's width.
inline double grid_coordinate(const VegasGrid& grid, int i, double xn, int& bin, double& width)
{
    // The clamp guards against xn rounding up to the bin count itself.
    const int ia = std::min(int(xn), grid.bins - 1);
    const double bin_left = ia < 1 ? 0 : grid.edges[i][ia - 1];
    width = grid.edges[i][ia] - bin_left;
    bin = ia;
    return bin_left + (xn - ia) * width;
}

// Samples the boxes first .. last - 1 of the strata (numbered with the
// last dimension fastest) exactly as vegas_iteration samples all of them,
// into sums, which it starts afresh.  random() gives the numbers of the
// coordinates.  The integrand gets the points in blocks of at most
// vegas_block_points: block.stage(x, w) for each point as soon as its
// coordinates are drawn, so that it may draw numbers of its own from the
// same stream in the order of a walk point by point; then
// block.evaluate(values) gives f at the staged points, in their order.
// The sums take the values in point order, so that the block size changes
// no bit of them.
template <class Random, class Block>
void sample_boxes(const VegasGrid& grid, const VegasStrata& strata, long first, long last, Random&& random,
                  Block& block, VegasSums& sums)
{
    const int d = grid.dimension;
    const int nb = grid.bins;
    const long npg = strata.points_per_box;
    const double total = double(strata.total_points());
    std::array<double, VegasGrid::max_dimension> bins_per_box{}, x{};
    for (int i = 0; i < d; ++i) bins_per_box[i] = double(nb) / strata.divisions[i];
    sums.sum = 0;
    sums.variance = 0;
    sums.sum_sq.assign(d, std::vector<double>(nb, 0.0));
    // The 1-based box index per dimension of box first.
    std::array<int, VegasGrid::max_dimension> box{};
    for (long rest = first, i = d - 1; i >= 0; --i) {
        box[i] = int(rest % strata.divisions[i]) + 1;
        rest /= strata.divisions[i];
    }
    // The staged points: their Jacobians and bins, then their values.
    std::array<double, vegas_block_points> w{}, values{};
    std::array<std::array<int, VegasGrid::max_dimension>, vegas_block_points> bins{};
    std::size_t staged = 0;
    double box_sum = 0, box_sum_sq = 0;
    long in_box = 0;
    const auto accumulate = [&] {
        block.evaluate(std::span<double>(values.data(), staged));
        for (std::size_t j = 0; j < staged; ++j) {
            const double value = values[j] * w[j] / total;
            box_sum += value;
            box_sum_sq += value * value;
            for (int i = 0; i < d; ++i) sums.sum_sq[i][bins[j][i]] += value * value;
            if (++in_box < npg) continue;
            // npg * sum f^2 - (sum f)^2, the box's contribution to the variance.
            const double root = std::sqrt(npg * box_sum_sq);
            sums.sum += box_sum;
            sums.variance += (root - box_sum) * (root + box_sum);
            box_sum = box_sum_sq = 0;
            in_box = 0;
        }
        staged = 0;
    };
    for (long b = first; b < last; ++b) {
        for (long p = 0; p < npg; ++p) {
            // A uniform point in the box, in bin coordinates, mapped through the grid.
            double jacobian = 1;
            for (int i = 0; i < d; ++i) {
                double width = 0;
                x[i] = grid_coordinate(grid, i, (box[i] - random()) * bins_per_box[i], bins[staged][i], width);
                jacobian *= width * nb;
            }
            w[staged] = jacobian;
            block.stage(std::span<const double>(x.data(), std::size_t(d)), jacobian);
            if (++staged == vegas_block_points) accumulate();
        }
        // Next box, last dimension fastest.
        for (int i = d - 1; i >= 0; --i) {
            if (++box[i] <= strata.divisions[i]) break;
            box[i] = 1;
        }
    }
    if (staged > 0) accumulate();
}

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
