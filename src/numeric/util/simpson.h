// simpson_integral: adaptive Simpson integration of one-dimensional
// integrals (angular integrals, convolutions, the incomplete gamma
// function), with an integrand that may report an evaluation failure.
#pragma once

#include <functional>

// The integrand f(x, status): sets status to nonzero when it cannot be
// evaluated at x (a pole, an undefined function, an interrupt), which
// stops the integration.
using SimpsonIntegrand = std::function<double(double x, int& status)>;

// The integral of f over [a, b] (b < a gives minus the integral over
// [b, a]) with relative precision eps.  Returns 0 when a = b, when f
// vanishes at the nine starting points, and when f reports a failure.
//
// Each interval is accepted when its 9-, 5- and 3-point Simpson values
// agree to the tolerance relative to the interval's own value, or when
// their difference is small against a budget shared by the whole
// integral: eps/2 of the integral of |f| (first estimated from the nine
// starting points, then, if that estimate was far too generous, from the
// integral of |f| found by the first pass), so that regions where f
// nearly vanishes are not refined to a relative precision they cannot
// influence.
double simpson_integral(const SimpsonIntegrand& f, double a, double b, double eps);
