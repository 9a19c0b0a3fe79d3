// simpson_integral on a table of integrands with known integrals: smooth,
// peaked, singular in a derivative, reversed limits, and integrands that
// report an evaluation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "numeric/util/simpson.h"

namespace {

// The integrand's second argument is a status that it sets to nonzero to report a failure. The
// limits may be equal or reversed.
struct Case {
    std::string name;
    SimpsonIntegrand f;
    double a, b;
    double expected;
};

}  // namespace

TEST(SimpsonIntegral, ReachesTheRequestedPrecision)
{
    const double pi = std::numbers::pi;
    const double eps = 1e-7;
    const std::vector<Case> cases = {
        {"sin on [0, pi]", [](double x, int&) { return std::sin(x); }, 0, pi, 2},
        {"exp on [0, 1]", [](double x, int&) { return std::exp(x); }, 0, 1, std::numbers::e - 1},
        {"x^2 on [1, 0]", [](double x, int&) { return x * x; }, 1, 0, -1.0 / 3},
        {"sqrt on [0, 1]", [](double x, int&) { return std::sqrt(x); }, 0, 1, 2.0 / 3},
        {"Lorentz peak of width 0.01 at 0",
         [](double x, int&) { return 1 / (1e-4 + x * x); }, -1, 1, 200 * std::atan(100.0)},
        // Narrow, but not so narrow that it vanishes at all nine starting points.
        {"off-centre Gaussian of width 0.05",
         [](double x, int&) { return std::exp(-0.5 * std::pow((x - 3.3) / 0.05, 2)); }, 0, 10,
         0.05 * std::sqrt(2 * pi)},
        {"oscillating cos(40 x) on [0, 1]", [](double x, int&) { return std::cos(40 * x); }, 0, 1,
         std::sin(40.0) / 40},
        {"1/x on [1, 1000]", [](double x, int&) { return 1 / x; }, 1, 1000, std::log(1000.0)},
    };
    for (const Case& c : cases) {
        const double got = simpson_integral(c.f, c.a, c.b, eps);
        // The tolerance is relative, ten times the requested eps, and the comparison is strict, so
        // a case with expected value 0 could not pass here. For x^2 on [1, 0] it allows about
        // 3.3e-7 around -1/3.
        EXPECT_LT(std::abs(got - c.expected), 10 * eps * std::abs(c.expected))
            << c.name << ": " << got << " expected " << c.expected;
    }
}

// Compares exactly with 0, since a relative tolerance means nothing there.
TEST(SimpsonIntegral, GivesZeroForEmptyRangesVanishingIntegrandsAndFailures)
{
    const std::vector<Case> cases = {
        {"equal limits", [](double x, int&) { return 1 + x; }, 0.5, 0.5, 0},
        {"zero integrand", [](double, int&) { return 0.0; }, 0, 1, 0},
        {"peak missed by all nine starting points", [](double x, int&) {
             // Nine evenly spaced points on [0, 10] lie 1.25 apart, the nearest at 2.5, which is
             // 60 widths from the peak. There exp(-1800) underflows to exactly 0.
             return std::exp(-0.5 * std::pow((x - 3.1) / 0.01, 2));
         }, 0, 10, 0},
        {"failure at the start points", [](double x, int& status) {
             // The integrand still returns 1, so ignoring the status would give 1 instead of 0.
             if (x > 0.9) status = 1;
             return 1.0;
         }, 0, 1, 0},
        {"failure met only while refining a peak", [](double x, int& status) {
             // The failing zone is 0.001 to either side of 0.3, while the nearest eighths of the
             // range are 0.25 and 0.375. The failure therefore appears once the peak is refined,
             // and what was summed by then must be discarded.
             if (std::abs(x - 0.3) < 1e-3) status = 3;
             return 1 / (1e-6 + (x - 0.3) * (x - 0.3));
         }, 0, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(simpson_integral(c.f, c.a, c.b, 1e-6), c.expected) << c.name;
}
