// simpson_integral: recursive bisection with 9-point panels; every value
// of f computed for a panel is reused by its halves.
#include "numeric/util/simpson.h"

#include <array>
#include <cmath>

namespace {

using Panel = std::array<double, 9>;  // f at 9 equally spaced points, ends included

struct SimpsonRun {
    const SimpsonIntegrand& f;
    double tolerance;
    double budget;      // the absolute error still allowed by the budget rule
    double integral = 0;
    double integral_abs = 0;  // integral of |f| over the accepted panels
    int status = 0;
};

// Integrates one panel into run, or halves it; false when f failed.
bool integrate_panel(SimpsonRun& run, double a, double b, const Panel& v)
{
    const double s3 = (v[0] + 4 * v[4] + v[8]) / 6;
    const double s5 = (v[0] + 4 * v[2] + 2 * v[4] + 4 * v[6] + v[8]) / 12;
    const double s9 =
        (v[0] + 4 * v[1] + 2 * v[2] + 4 * v[3] + 2 * v[4] + 4 * v[5] + 2 * v[6] + 4 * v[7] + v[8]) / 24;
    const double width = std::abs(b - a);
    const double t = std::abs(s9) * run.tolerance;
    const double d5 = std::abs(s9 - s5);
    const double d3 = std::abs(s9 - s3);
    const double mid = 0.5 * (a + b);
    // A panel that floating point can no longer halve is as good as it gets.
    bool accept = (d5 < t && d3 < 16 * t) || mid == a || mid == b;
    if (!accept && 0.1 * run.budget > d5 * width && 1.6 * run.budget > d3 * width) {
        run.budget -= width * d5;
        accept = true;
    }
    if (accept) {
        run.integral += (b - a) * s9;
        run.integral_abs += width *
            (std::abs(v[0]) + 4 * std::abs(v[2]) + 2 * std::abs(v[4]) + 4 * std::abs(v[6]) +
             std::abs(v[8])) / 12;
        return true;
    }
    const double step = (b - a) / 16;
    for (int half = 0; half < 2; ++half) {
        const double start = half == 0 ? a : mid;
        Panel h;
        for (int k = 0; k < 5; ++k) h[2 * k] = v[4 * half + k];
        for (int k = 1; k < 8; k += 2) {
            h[k] = run.f(start + k * step, run.status);
            if (run.status != 0) return false;
        }
        if (!integrate_panel(run, start, half == 0 ? mid : b, h)) return false;
    }
    return true;
}

}  // namespace

double simpson_integral(const SimpsonIntegrand& f, double a, double b, double eps)
{
    if (a == b) return 0;
    Panel start;
    int status = 0;
    double sum_abs = 0;
    for (int k = 0; k < 9; ++k) {
        start[k] = f(a + k * (b - a) / 8, status);
        if (status != 0) return 0;
        sum_abs += std::abs(start[k]);
    }
    if (sum_abs == 0) return 0;

    const double tolerance = eps / 2;
    double budget = std::abs(b - a) * sum_abs * tolerance / 9;
    for (;;) {
        SimpsonRun run{f, tolerance, budget};
        if (!integrate_panel(run, a, b, start)) return 0;
        // A budget left far beyond the share the true integral of |f|
        // deserves means the nine starting points overestimated it: redo
        // the integration with the budget the first pass has measured.
        // (Equality ends it too: with nothing measured there is nothing
        // to redo against.)
        if (5 * run.integral_abs * tolerance >= run.budget) return run.integral;
        budget = tolerance * run.integral_abs;
    }
}
