// log_gamma, lower_gamma, g_factor and artanh_abs against the standard
// library, closed forms and independent series.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/util/special_functions.h"

namespace {

double relative_difference(double got, double expected)
{
    return std::abs(got - expected) / std::max(std::abs(expected), 1e-300);
}

// gamma(n, a) = a^n e^-a sum_k a^k / (n (n+1) ... (n+k)), a series without
// cancellation.
double lower_gamma_series(int n, double a)
{
    long double term = 1.0L / n, sum = 0;
    for (int k = 0; term > 1e-22L * sum; ++k) {
        sum += term;
        term *= a / (long double)(n + k + 1);
    }
    return double(sum * std::pow((long double)a, n) * std::exp(-(long double)a));
}

// (1 - e^-t)/t = sum_k (-t)^k/(k+1)!, summed in long double.
double g_factor_series(double t)
{
    long double term = 1, sum = 0;
    for (int k = 0; k < 30; ++k) {
        sum += term;
        term *= -(long double)t / (k + 2);
    }
    return double(sum);
}

}  // namespace

TEST(LogGamma, VanishesAtOneAndTwo)
{
    EXPECT_NEAR(log_gamma(1), 0, 1e-10);
    EXPECT_NEAR(log_gamma(2), 0, 1e-10);
}

TEST(LogGamma, AgreesWithTheStandardLibrary)
{
    for (double x : {0.1, 0.5, 1.03, 1.5, 3.7, 10.0, 55.5, 170.2}) {
        const double expected = std::lgamma(x);
        EXPECT_NEAR(log_gamma(x), expected, 1e-9 * std::max(1.0, std::abs(expected))) << "x = " << x;
    }
    EXPECT_NEAR(log_gamma(1.03), -0.0166, 5e-5);
}

TEST(LowerGamma, LowOrdersMatchTheirClosedForms)
{
    struct Case {
        int n;
        double a;
    };
    // Orders shuffled for each argument, so that cached and fresh values mix.
    const std::vector<Case> cases = {{3, 0.1}, {1, 0.1}, {2, 0.1}, {2, 0.5}, {3, 0.5}, {1, 0.5},
                                     {1, 1.0}, {3, 1.0}, {2, 1.0}, {3, 2.5}, {2, 2.5}, {1, 2.5},
                                     {2, 10.0}, {1, 10.0}, {3, 10.0}, {1, 40.0}, {3, 40.0}, {2, 40.0}};
    for (const Case& c : cases) {
        const double e = std::exp(-c.a);
        const double expected = c.n == 1   ? 1 - e
                                : c.n == 2 ? 1 - e * (1 + c.a)
                                           : 2 - e * (c.a * c.a + 2 * c.a + 2);
        const double got = lower_gamma(c.n, c.a);
        EXPECT_LT(relative_difference(got, expected), 1e-8)
            << "n = " << c.n << ", a = " << c.a << ": " << got << " expected " << expected;
    }
}

TEST(LowerGamma, HighOrdersMatchTheSeries)
{
    struct Case {
        int n;
        double a;
    };
    // Small arguments at high order cannot use the upward recursion.
    const std::vector<Case> cases = {{5, 20.0}, {10, 0.5}, {30, 2.0}, {8, 8.0}, {100, 50.0}, {120, 3.0}};
    for (const Case& c : cases) {
        const double expected = lower_gamma_series(c.n, c.a);
        const double got = lower_gamma(c.n, c.a);
        EXPECT_LT(relative_difference(got, expected), 1e-7)
            << "n = " << c.n << ", a = " << c.a << ": " << got << " expected " << expected;
    }
}

TEST(GFactor, IsContinuousWhereSeriesAndClosedFormMeet)
{
    EXPECT_DOUBLE_EQ(g_factor(0), 1);
    // The series part is cut after t^4, which leaves about 1.4e-13 at |t| = 0.01.
    for (double t : {0.01, 0.0101, -0.01, -0.0101, 0.0099, 1e-6, 3.0, -2.0})
        EXPECT_NEAR(g_factor(t), g_factor_series(t), 1e-12) << "t = " << t;
}

TEST(ArtanhAbs, IsArtanhInsideAndArcothOutsideTheUnitInterval)
{
    for (double z : {-0.9, -0.3, 0.0, 0.2, 0.75})
        EXPECT_NEAR(artanh_abs(z), std::atanh(z), 1e-14) << "z = " << z;
    for (double z : {-5.0, -1.5, 1.01, 3.0, 100.0})
        EXPECT_NEAR(artanh_abs(z), std::atanh(1 / z), 1e-13) << "z = " << z;
}
