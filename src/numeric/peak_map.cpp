// The peak map: per-pole primitives and their inverses, the pole guard,
// generation and the mixture Jacobian.
#include "numeric/peak_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/numeric_failure.h"

namespace {

// printf's text of the values, however long (%f of a large number is).
std::string formatted(const char* format, auto... values)
{
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

bool is_breit_wigner(const Pole& pole, int type) { return std::abs(type) == 2 && pole.width != 0; }

// Density of one pole, its primitive and the inverse of the primitive;
// the primitives make each density exactly invertible.
double pole_density(const Pole& pole, int type, double u)
{
    const double d = u - pole.position;
    if (is_breit_wigner(pole, type)) return 1 / (d * d + pole.width * pole.width);
    if (pole.power == 2) return 1 / (d * d);
    return 1 / std::abs(d);
}

double primitive(const Pole& pole, int type, double u)
{
    const double d = u - pole.position;
    if (is_breit_wigner(pole, type)) return std::atan(d / pole.width) / pole.width;
    if (pole.power == 2) return -1 / d;
    return d > 0 ? std::log(d) : -std::log(-d);
}

double inverse_primitive(const Pole& pole, int type, double lo, double y)
{
    if (is_breit_wigner(pole, type)) return pole.position + pole.width * std::tan(pole.width * y);
    if (pole.power == 2) return pole.position - 1 / y;
    // The range lies on one side of the pole, which fixes the branch.
    return pole.position >= lo ? pole.position - std::exp(-y) : pole.position + std::exp(y);
}

// The description of a pole inside the range, as the program ends with it:
// the range, the type and the number of the pole, every pole, then the verdict.
std::string bad_regularization(int type, std::span<const Pole> poles, double lo, double hi, std::size_t bad)
{
    std::string text = formatted("%f < x < %f\n", lo, hi);
    text += formatted("Type= %d  Bad reg= %d\n", type, static_cast<int>(bad) + 1);
    for (std::size_t j = 0; j < poles.size(); ++j)
        text += formatted("%d %f %f %d\n", static_cast<int>(j) + 1, poles[j].position, poles[j].width, poles[j].power);
    return text + "ERROR IN REGULARIZATION\n";
}

// Poles without width must lie outside [lo, hi]; one on an end (to
// rounding) is pushed just outside, so that its primitive stays finite.
std::vector<Pole> guarded_poles(int type, std::span<const Pole> poles, double lo, double hi)
{
    std::vector<Pole> guarded(poles.begin(), poles.end());
    const double eps = 1e-13 * (std::abs(lo) + std::abs(hi));
    for (std::size_t k = 0; k < guarded.size(); ++k) {
        Pole& pole = guarded[k];
        if (is_breit_wigner(pole, type) || pole.position < lo || pole.position > hi) continue;
        if (pole.position <= lo + eps) {
            pole.position = lo - eps;
        } else if (pole.position >= hi - eps) {
            pole.position = hi + eps;
        } else {
            throw NumericFailure(bad_regularization(type, poles, lo, hi, k), 1);
        }
    }
    return guarded;
}

double mixture_jacobian(int type, const std::vector<Pole>& poles, double lo, double hi, double u)
{
    const int flat = type >= 1 ? 1 : 0;
    double density = flat / (hi - lo);
    for (const Pole& pole : poles)
        density += pole_density(pole, type, u) / (primitive(pole, type, hi) - primitive(pole, type, lo));
    return (static_cast<double>(poles.size()) + flat) / density;
}

}  // namespace

void peak_map(int type, std::span<const Pole> poles, double lo, double hi, double r, double& u, double& J)
{
    if (poles.empty()) {
        u = std::clamp(lo * (1 - r) + hi * r, lo, hi);
        J = hi - lo;
        return;
    }
    const std::vector<Pole> guarded = guarded_poles(type, poles, lo, hi);
    const int flat = type >= 1 ? 1 : 0;
    const int count = static_cast<int>(guarded.size());
    const double t = r * (count + flat);
    if (flat == 1 && t < 1) {
        u = lo + t * (hi - lo);
    } else {
        const double t_pole = t - flat;
        const int k = std::min(static_cast<int>(t_pole), count - 1);  // r = 1 stays in the last pole
        const double v = t_pole - k;
        const Pole& pole = guarded[k];
        const double f_lo = primitive(pole, type, lo);
        const double f_hi = primitive(pole, type, hi);
        u = inverse_primitive(pole, type, lo, f_lo + v * (f_hi - f_lo));
    }
    u = std::clamp(u, lo, hi);
    J = mixture_jacobian(type, guarded, lo, hi, u);
}

double peak_density(int type, std::span<const Pole> poles, double lo, double hi, double u)
{
    if (poles.empty()) return hi - lo;
    return mixture_jacobian(type, guarded_poles(type, poles, lo, hi), lo, hi, u);
}
