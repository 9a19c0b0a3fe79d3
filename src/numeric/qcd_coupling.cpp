// The running strong coupling and the QCD scale (see qcd_coupling.h).
#include "numeric/qcd_coupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "numeric/interpreter.h"

QcdCoupling qcd;

namespace {

double b0(int nf) { return 11 - 2.0 * nf / 3; }
double b1(int nf) { return 51 - 19.0 * nf / 3; }
double b2(int nf) { return 2857 - 5033.0 * nf / 9 + 325.0 * nf * nf / 27; }

// The three-loop formula itself, for q above lambda.
double three_loop_formula(double q, double lambda, int nf)
{
    const double L = 2 * std::log(q / lambda), l = std::log(L);
    const double v = 2 * b1(nf) / (b0(nf) * b0(nf) * L);
    const double bracket = (l - 0.5) * (l - 0.5) + b0(nf) * b2(nf) / (8 * b1(nf) * b1(nf)) - 1.25;
    return 4 * std::numbers::pi / (b0(nf) * L) * (1 - v * l + v * v * bracket);
}

// Lambda of nf - 1 flavours from Lambda of nf at the threshold m: the
// expansion of 1/alpha_s in ln(m^2/Lambda^2) carried across, so that the
// couplings of the two flavour numbers agree at m through two loops and
// differ there at the order of the three-loop term (7/18 is the matching's
// constant of the threshold).  Meaningful only for m well above lambda.
double matched_lambda(double lambda, double m, int nf)
{
    const double c = std::log(m / lambda), h = 2 * c;
    const double A = b1(nf) / b0(nf), C = b1(nf - 1) / b0(nf - 1);
    const double E = (std::log(h) * A * (A - C) + A * A - C * C - b2(nf) / (2 * b0(nf)) +
                      b2(nf - 1) / (2 * b0(nf - 1)) - 0.3888888888888889) /
                         (c * b0(nf)) +
                     std::log(h) * (A - C) + c * (b0(nf) - b0(nf - 1)) - C * std::log(b0(nf) / b0(nf - 1));
    return lambda * std::exp(-E / b0(nf - 1));
}

// The lowest scale of the expansion in ln(Q^2/Lambda^2) = L: L = 1, below
// which ln L turns negative and the series loses its order.
double expansion_reach(double lambda) { return std::exp(0.5) * lambda; }

// Lambda6 and the Lambdas matched from it, nf = 3..6; none when a
// threshold lies below the reach of the Lambda matched at it (the matching
// is the same expansion, at the threshold) or a Lambda comes out no
// positive number.
std::optional<std::array<double, 4>> matched_lambdas(double lambda6)
{
    constexpr double thresholds[] = {charm_threshold, bottom_threshold, top_threshold};  // below nf = 4, 5, 6
    std::array<double, 4> lambdas{};
    lambdas[3] = lambda6;
    for (int nf = 6; nf >= 4; --nf) {
        const double lambda = lambdas[static_cast<std::size_t>(nf - 3)];
        const double m = thresholds[nf - 4];
        if (!(m > expansion_reach(lambda))) return std::nullopt;
        const double lower = matched_lambda(lambda, m, nf);
        if (!std::isfinite(lower) || !(lower > 0)) return std::nullopt;
        lambdas[static_cast<std::size_t>(nf - 4)] = lower;
    }
    return lambdas;
}

// The first independent session parameter named "GG", or 0.
int strong_coupling_parameter()
{
    std::string name;
    for (int k = 1; k <= independent_parameter_count(); ++k)
        if (get_parameter(k, &name, nullptr) == 0 && name == "GG") return k;
    return 0;
}

}  // namespace

QcdCoupling::QcdCoupling() : lambdas_(*matched_lambdas(default_lambda6)) {}

std::optional<QcdRefusal> QcdCoupling::set_lambda6(double value)
{
    if (!(value > 0)) return QcdRefusal::lambda_not_positive;
    const std::optional<std::array<double, 4>> lambdas = matched_lambdas(value);
    if (!lambdas) return QcdRefusal::lambda_too_large;
    lambdas_ = *lambdas;
    return std::nullopt;
}

std::optional<QcdRefusal> QcdCoupling::set_constant_scale(double q)
{
    q = std::fabs(q);
    if (!(q > lambda(flavour_number(q)))) return QcdRefusal::scale_not_above_lambda;
    constant_scale_ = q;
    return std::nullopt;
}

int flavour_number(double q)
{
    if (q > top_threshold) return 6;
    if (q > bottom_threshold) return 5;
    if (q > charm_threshold) return 4;
    return 3;
}

double alpha_s(double q)
{
    if (const LhapdfMember* set = qcd.set_coupling()) return set->alpha_s()->value(q);
    const int nf = flavour_number(q);
    const double lambda = qcd.lambda(nf);
    return three_loop_formula(std::max(q, expansion_reach(lambda)), lambda, nf);
}

double qcd_scale(const PhaseSpacePoint& point)
{
    double q = qcd.constant_scale();
    if (!qcd.running_set().empty()) {
        FourVector sum;
        for (int k : qcd.running_set()) {
            const FourVector& p = point.slots[static_cast<std::size_t>(k)];
            sum = k <= point.nin ? sum - p : sum + p;
        }
        q = std::sqrt(std::fabs(dot(sum, sum)));
    }
    return std::max(q, lowest_qcd_scale);
}

double strong_coupling_at(const PhaseSpacePoint& point) { return std::sqrt(12.566370614359172 * alpha_s(qcd_scale(point))); }

void set_running_coupling(const PhaseSpacePoint& point)
{
    if (const int k = strong_coupling_parameter()) set_parameter(k, strong_coupling_at(point));
}

void QcdCoupling::reset_scale()
{
    constant_scale_ = default_qcd_scale;
    running_set_.clear();
    set_coupling_ = nullptr;
}

void qcd_defaults() { qcd.reset_scale(); }
