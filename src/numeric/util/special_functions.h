// Special functions of the numerical session: log_gamma, the lower
// incomplete gamma function of integer order (lower_gamma, with its cache
// LowerGammaCache), g_factor(t) = (1 - e^-t)/t and artanh_abs.
#pragma once

#include <array>

// ln Gamma(x) for x > 0 (Lanczos series; relative accuracy about 2e-10).
double log_gamma(double x);

// The integral of t^(n-1) e^-t over [0, a] for n >= 1, that is
// Gamma(n) - Gamma(n, a) (not divided by Gamma(n)).  Relative precision
// about 1e-8.  Remembers the orders met for the last argument a in
// numeric_util.lower_gamma.
double lower_gamma(int n, double a);

// (1 - e^-t)/t, continued by its Taylor series near t = 0 where the closed
// form loses its digits to cancellation; g_factor(0) = 1.
double g_factor(double t);

// 0.5 ln|(z + 1)/(z - 1)|: artanh z for |z| < 1 and arcoth z for |z| > 1.
double artanh_abs(double z);

// Values of lower_gamma for one argument, so that a sequence of orders
// for the same a does not repeat the recursion.
struct LowerGammaCache {
    static constexpr int max_order = 100;
    double argument = 0;
    std::array<double, max_order + 1> values{};  // indexed by the order n
    std::array<bool, max_order + 1> valid{};
};
