// log_gamma, lower_gamma, g_factor and artanh_abs.
#include "numeric/util/special_functions.h"

#include <cmath>

#include "numeric/util/numeric_util_state.h"
#include "numeric/util/simpson.h"

double log_gamma(double x)
{
    static constexpr double coefficients[6] = {76.18009172947146,     -86.50532032941678,
                                               24.01409824083091,     -1.231739572450155,
                                               0.001208650973866179, -0.000005395239384953};
    const double t = x + 5.5 - (x + 0.5) * std::log(x + 5.5);
    double s = 1.000000000190015;
    for (int j = 0; j < 6; ++j) s += coefficients[j] / (x + j + 1);
    return -t + std::log(2.5066282746310007 * s / x);  // 2.50662... = sqrt(2 pi)
}

// The upward recursion gamma(k+1, a) = k gamma(k, a) - a^k e^-a is exact
// but subtracts nearly equal numbers once k exceeds a; the error bound e,
// grown by the same recursion from a rounding of 1e-14 per power term,
// says when to hand over to direct quadrature.
double lower_gamma(int n, double a)
{
    LowerGammaCache& cache = numeric_util.lower_gamma;
    if (a != cache.argument) {
        cache.argument = a;
        cache.valid.fill(false);
    }
    const auto remember = [&cache](int order, double value) {
        if (order <= LowerGammaCache::max_order) {
            cache.values[order] = value;
            cache.valid[order] = true;
        }
    };
    if (n <= LowerGammaCache::max_order && cache.valid[n]) return cache.values[n];

    double power_term = std::exp(-a);  // a^0 e^-a
    double value = -std::expm1(-a);  // gamma(1, a) = 1 - e^-a without cancellation for small a
    double error = 0;
    remember(1, value);
    for (int k = 1; k < n; ++k) {
        power_term *= a;  // a^k e^-a
        value = k * value - power_term;
        error = k * error + 1e-14 * power_term;
        if (error > 1e-8 * value) {
            const double by_quadrature = simpson_integral(
                [n](double t, int&) { return std::pow(t, n - 1) * std::exp(-t); }, 0, a, 1e-8);
            remember(n, by_quadrature);
            return by_quadrature;
        }
        remember(k + 1, value);
    }
    return value;
}

double g_factor(double t)
{
    if (std::abs(t) > 0.01) return -std::expm1(-t) / t;
    return 1 - t * (1 - t * (1 - t * (1 - t / 5) / 4) / 3) / 2;
}

double artanh_abs(double z) { return 0.5 * std::log(std::abs((z + 1) / (z - 1))); }
