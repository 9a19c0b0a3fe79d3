// The Vegas iteration: stratified sampling through the grid's bins,
// variance per stratum, then smoothing and rebinning of every dimension;
// and the weighted mean of iterations.
#include "numeric/vegas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/util/special_functions.h"

std::optional<VegasGrid> make_vegas_grid(int dimension, int bins)
{
    if (dimension < 1 || dimension > VegasGrid::max_dimension || bins < 1 || bins > VegasGrid::max_bins)
        return std::nullopt;
    VegasGrid grid{dimension, bins, std::vector<std::vector<double>>(dimension, std::vector<double>(bins))};
    for (auto& edges : grid.edges)
        for (int k = 0; k < bins; ++k) edges[k] = double(k + 1) / bins;
    return grid;
}

std::optional<VegasStrata> vegas_strata(long calls, int dimension)
{
    if (calls < 2 || dimension < 1) return std::nullopt;
    VegasStrata strata;
    // Split calls/2 boxes over the dimensions: each takes the (d-i)-th
    // root of what the earlier ones left, truncated.
    double remaining = std::floor(calls / 2.0);
    strata.boxes = 1;
    for (int i = 0; i < dimension; ++i) {
        const double root = std::floor(std::pow(remaining, 1.0 / (dimension - i)));
        // More boxes along one axis than an int counts: too many calls.
        if (root > std::numeric_limits<int>::max()) return std::nullopt;
        const int division = int(root);
        strata.divisions.push_back(division);
        strata.boxes *= division;
        remaining /= division;
    }
    strata.points_per_box = std::max(calls / strata.boxes, 2L);
    return strata;
}

namespace {

// Moves the edges of one dimension so that every new bin carries the same
// share of the importance r_k, which grows with the bin's share of the
// squared integrand: sum_sq[k] is the sum of f^2 over the points in bin k.
void refine_dimension(std::vector<double>& edges, const std::vector<double>& sum_sq, double alpha)
{
    const int nb = int(edges.size());
    if (nb < 2) return;
    // Smoothing with the unsmoothed neighbours tames the statistical
    // noise of single bins.
    std::vector<double> smooth(nb);
    smooth[0] = (sum_sq[0] + sum_sq[1]) / 2;
    for (int k = 1; k < nb - 1; ++k) smooth[k] = (sum_sq[k - 1] + sum_sq[k] + sum_sq[k + 1]) / 3;
    smooth[nb - 1] = (sum_sq[nb - 2] + sum_sq[nb - 1]) / 2;
    double total = 0;
    for (double s : smooth) total += s;

    // Importance ((1 - e^-t)/t)^alpha with t = ln(total/share): increases
    // with the share but only logarithmically, so the grid does not jump
    // to noise; alpha damps it further.
    std::vector<double> importance(nb, 0.0);
    double sum_importance = 0;
    for (int k = 0; k < nb; ++k) {
        if (smooth[k] > 0) importance[k] = std::pow(g_factor(std::log(total / smooth[k])), alpha);
        sum_importance += importance[k];
    }
    const double share = sum_importance / nb;
    // No importance anywhere (f vanished at every point): nothing to adapt to.
    if (!(share > 0)) return;

    std::vector<double> new_edges(nb);
    int k = 0;                 // next old bin to take in
    double accumulated = 0;    // importance taken in beyond the edges placed so far
    double left = 0, right = 0;
    for (int placed = 0; placed < nb - 1; ++placed) {
        while (accumulated < share && k < nb) {
            accumulated += importance[k];
            left = k == 0 ? 0 : edges[k - 1];
            right = edges[k];
            ++k;
        }
        accumulated -= share;
        new_edges[placed] = right - (right - left) * accumulated / importance[k - 1];
    }
    new_edges[nb - 1] = 1;
    edges = std::move(new_edges);
}

}  // namespace

namespace {

// A point integrand as sample_boxes's block: each point's value at once.
struct PointByPoint {
    const VegasIntegrand& f;
    std::array<double, vegas_block_points> values{};
    std::size_t staged = 0;
    void stage(std::span<const double> x, double w) { values[staged++] = f(x, w); }
    void evaluate(std::span<double> out)
    {
        std::copy_n(values.begin(), out.size(), out.begin());
        staged = 0;
    }
};

}  // namespace

void finish_iteration(VegasGrid& grid, const VegasStrata& strata, double alpha, const std::vector<VegasSums>& shares,
                      double& integral, double& sigma)
{
    const int d = grid.dimension;
    double sum = 0, variance = 0;
    std::vector<std::vector<double>> sum_sq(d, std::vector<double>(grid.bins, 0.0));
    for (const VegasSums& share : shares) {
        sum += share.sum;
        variance += share.variance;
        for (int i = 0; i < d; ++i)
            for (int k = 0; k < grid.bins; ++k) sum_sq[i][k] += share.sum_sq[i][k];
    }
    integral = sum;
    // Rounding can leave a slightly negative sum for an exactly sampled f.
    sigma = std::sqrt(std::max(variance, 0.0) / double(strata.points_per_box - 1));
    for (int i = 0; i < d; ++i) refine_dimension(grid.edges[i], sum_sq[i], alpha);
}

bool vegas_iteration(VegasGrid& grid, long ncall, double alpha, const VegasRandom& random,
                     const VegasIntegrand& f, double& integral, double& sigma)
{
    const std::optional<VegasStrata> strata = vegas_strata(ncall, grid.dimension);
    if (!strata) return false;
    std::vector<VegasSums> shares(1);
    PointByPoint block{f};
    sample_boxes(grid, *strata, 0, strata->boxes, random, block, shares[0]);
    finish_iteration(grid, *strata, alpha, shares, integral, sigma);
    return true;
}

double vegas_point(const VegasGrid& grid, const VegasRandom& random, std::span<double> x)
{
    double w = 1;
    for (int i = 0; i < grid.dimension; ++i) {
        int bin = 0;
        double width = 0;
        x[i] = grid_coordinate(grid, i, random() * grid.bins, bin, width);
        w *= width * grid.bins;
    }
    return w;
}

void add_iteration(VegasStatistic& statistic, double integral, double sigma)
{
    ++statistic.iterations;
    if (sigma > 0) {
        const double w = 1 / (sigma * sigma);
        statistic.sum_w += w;
        statistic.sum_wI += w * integral;
        statistic.estimates.push_back({integral, sigma});
        return;
    }
    if (statistic.exact_iterations == 0) {
        statistic.exact_min = statistic.exact_max = integral;
    } else {
        statistic.exact_min = std::min(statistic.exact_min, integral);
        statistic.exact_max = std::max(statistic.exact_max, integral);
    }
    ++statistic.exact_iterations;
    statistic.exact_sum += integral;
}

double weighted_mean(const VegasStatistic& statistic)
{
    if (statistic.exact_iterations > 0) return statistic.exact_sum / statistic.exact_iterations;
    return statistic.sum_wI / statistic.sum_w;
}

double weighted_error(const VegasStatistic& statistic)
{
    if (statistic.exact_iterations > 0) return 0;
    return 1 / std::sqrt(statistic.sum_w);
}

double weighted_relative_error_percent(const VegasStatistic& statistic)
{
    const double error = weighted_error(statistic);
    if (error == 0) return 0;
    return 100 * error / std::abs(weighted_mean(statistic));
}

double weighted_chi_squared(const VegasStatistic& statistic)
{
    // Exact iterations of the same integral still differ in their last bits.
    const double spread = statistic.exact_max - statistic.exact_min;
    const double size = std::max(std::abs(statistic.exact_max), std::abs(statistic.exact_min));
    if (spread > 1e-12 * size) return std::numeric_limits<double>::infinity();
    // sum of (I - m)^2 / sigma^2 over the iterations with sigma > 0; the
    // exact ones sit at m and add nothing.
    const double m = weighted_mean(statistic);
    double squares = 0;
    for (const VegasStatistic::Estimate& e : statistic.estimates) {
        const double pull = (e.integral - m) / e.sigma;
        squares += pull * pull;
    }
    return squares / (statistic.iterations - 1);
}
