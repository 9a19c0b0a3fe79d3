// table_interpolate on uneven nodes: node values come back, and the
// polynomials the stencils are built from are reproduced exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/util/interpolation.h"

namespace {

// Samples known functions at eight uneven nodes and compares table_interpolate with the functions
// themselves. The node list is shared by the tests, and values_of builds a matching value table,
// so entry k of both vectors belongs together. The spacing runs from 0.05 to 1.5, so a stencil
// that assumed equal steps would not reproduce the polynomials.
const std::vector<double> nodes = {0.1, 0.25, 0.3, 0.7, 1.2, 1.25, 2.0, 3.5};

std::vector<double> values_of(double (*p)(double))
{
    std::vector<double> v;
    for (double x : nodes) v.push_back(p(x));
    return v;
}

double quadratic(double x) { return 2 - 3 * x + 0.5 * x * x; }
double cubic(double x) { return 1 + x - 2 * x * x + 0.75 * x * x * x; }

}  // namespace

TEST(TableInterpolate, ReturnsTheValueAtEveryNode)
{
    // The curve is no polynomial, so agreement at a node shows that the stencil passes through it.
    const std::vector<double> values = values_of([](double x) { return std::exp(-x) * std::sin(7 * x); });
    for (std::size_t k = 0; k < nodes.size(); ++k)
        EXPECT_NEAR(table_interpolate(nodes[k], int(nodes.size()), nodes.data(), values.data()), values[k],
                    1e-14)
            << "node " << k << " at " << nodes[k];
}

TEST(TableInterpolate, ReproducesAQuadraticEverywhere)
{
    const std::vector<double> values = values_of(quadratic);
    // The range exceeds the nodes 0.1 to 3.5 at both ends, so extrapolation is checked too.
    for (double x = -0.5; x <= 4.0; x += 0.037)
        EXPECT_NEAR(table_interpolate(x, int(nodes.size()), nodes.data(), values.data()), quadratic(x), 1e-12)
            << "x = " << x;
}

TEST(TableInterpolate, ReproducesACubicBetweenTheSecondAndThirdLastNodes)
{
    // There the cubic stencils apply; the end intervals use parabolas.
    const std::vector<double> values = values_of(cubic);
    const int n = int(nodes.size());
    for (double x = nodes[0] + 1e-3; x <= nodes[n - 3]; x += 0.013)
        EXPECT_NEAR(table_interpolate(x, n, nodes.data(), values.data()), cubic(x), 1e-12) << "x = " << x;
}
