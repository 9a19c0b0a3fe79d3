// The running strong coupling against the exact solution of the three-loop
// renormalisation-group equation computed here, its flavour thresholds and
// their matching, the frozen coupling below the expansion's reach, the QCD
// scale of a point, "GG" set from it, and the refused values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "numeric/interpreter.h"
#include "numeric/qcd_coupling.h"
#include "scattering_point.h"

namespace {

constexpr double pi = std::numbers::pi;

// The beta function in a = alpha_s/(4 pi): da/d ln Q^2 = -(beta0 a^2 +
// beta1 a^3 + beta2 a^4).  The coefficients of mu d alpha/d mu that the
// coupling is written with, b0, b1, b2, are beta0, beta1/2 and 2 beta2.
struct Beta {
    double beta0, beta1, beta2;
    explicit Beta(int nf)
        : beta0(11 - 2.0 * nf / 3), beta1(2 * (51 - 19.0 * nf / 3)),
          beta2((2857 - 5033.0 * nf / 9 + 325.0 * nf * nf / 27) / 2) {}
};

// The exact solution of the equation for L = ln(Q^2/Lambda^2) in the
// convention that defines Lambda:
//   L = 1/(beta0 a) + beta1/beta0^2 ln(beta0 a) + int_0^a g,
//   g(a) = 1/(beta0 a^2) - beta1/(beta0^2 a) - 1/(beta0 a^2 + beta1 a^3 + beta2 a^4),
// whose derivative is dL/da = -1/(beta0 a^2 + ...), the equation itself.
// g, simplified, is regular at a = 0; Simpson's rule integrates it and
// bisection solves for a.
double exact_alpha_s(double L, int nf)
{
    const Beta b(nf);
    const auto g = [&](double a) {
        return (b.beta0 * b.beta2 - b.beta1 * b.beta1 - b.beta1 * b.beta2 * a) /
               (b.beta0 * b.beta0 * (b.beta0 + b.beta1 * a + b.beta2 * a * a));
    };
    const auto length = [&](double a) {
        const int steps = 400;
        double sum = g(0) + g(a);
        for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4 : 2) * g(a * i / steps);
        return 1 / (b.beta0 * a) + b.beta1 / (b.beta0 * b.beta0) * std::log(b.beta0 * a) + sum * a / steps / 3;
    };
    double lo = 1e-6, hi = 0.2;  // L falls as a grows
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (length(mid) > L ? lo : hi) = mid;
    }
    return 4 * pi * lo;
}

class QcdCouplingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qcd = QcdCoupling{};
        interpreter = InterpreterState{};
    }
};

// The formula is the expansion of the exact solution in powers of
// v = 2 b1/(b0^2 L) with ln L = l, kept through v^2.  The first term it
// leaves out is v^3 times a cubic in l with coefficients of order one, so
// "agrees at three loops" means a relative difference below a fraction of
// v^3 (1 + l)^3: measured it stays near a tenth of that from 2 GeV to 1
// TeV, while a formula without its three-loop term, or with b2 doubled,
// is off by a third of it or more.
TEST_F(QcdCouplingTest, AgreesWithTheExactThreeLoopSolutionToTheOrderOfTheExpansion)
{
    for (double q : {2.0, 3.0, 4.3, 5.0, 10.0, 30.0, 91.187, 175.0, 200.0, 300.0, 1000.0}) {
        const int nf = flavour_number(q);
        const double L = 2 * std::log(q / qcd.lambda(nf)), l = std::log(L);
        const Beta b(nf);
        const double v = b.beta1 / (b.beta0 * b.beta0 * L);  // 2 b1/(b0^2 L)
        const double exact = exact_alpha_s(L, nf);
        EXPECT_LT(std::fabs(alpha_s(q) / exact - 1), 0.25 * std::pow(v * (1 + l), 3))
            << "Q = " << q << ": " << alpha_s(q) << " against " << exact;
    }
}

TEST_F(QcdCouplingTest, FlavourNumberChangesAboveEachThreshold)
{
    const struct {
        double q;
        int nf;
    } cases[] = {{1000, 6}, {175.0001, 6}, {175, 5}, {91.187, 5}, {4.3001, 5}, {4.3, 4}, {1.3001, 4}, {1.3, 3}, {0.5, 3}};
    for (const auto& c : cases) EXPECT_EQ(flavour_number(c.q), c.nf) << "Q = " << c.q;
}

// With the default Lambda6 = 0.1185 GeV the matching at 175 GeV gives
// Lambda5 = 0.25897 GeV, and alpha_s(M_Z) = 0.122010361936, as a separate
// evaluation of the same formulas gives.
TEST_F(QcdCouplingTest, AlphaAtTheZMassUsesFiveFlavours)
{
    EXPECT_EQ(qcd.lambda6(), 0.1185);
    EXPECT_NEAR(qcd.lambda(5), 0.25897018869597, 1e-12);
    EXPECT_NEAR(alpha_s(91.187), 0.12201036193642, 1e-12);
}

// The matching carries the two leading orders of 1/alpha_s,
// b0 L/(4 pi) + 2 (b1/b0) ln L/(4 pi), across a threshold exactly; what is
// left is of the order of the three-loop term: a relative jump of
// (alpha_s/4pi)^2 times a number made of the three-loop coefficients (tens:
// b2/(2 b0) of each flavour number, three times over), which does not grow
// as the threshold moves away from Lambda.  A matching wrong at two loops
// would leave (alpha_s/4pi) ln L, a hundred times more at small Lambda.
TEST_F(QcdCouplingTest, ThresholdJumpsAreOfTheThreeLoopOrder)
{
    for (double lambda6 : {1e-6, 1e-4, 1e-2, default_lambda6, 0.3}) {
        ASSERT_FALSE(qcd.set_lambda6(lambda6));
        for (double m : {top_threshold, bottom_threshold, charm_threshold}) {
            const double below = alpha_s(m), above = alpha_s(std::nextafter(m, 2 * m));
            const double a = above / (4 * pi);
            EXPECT_LT(std::fabs(below / above - 1), 150 * a * a)
                << "Lambda6 " << lambda6 << " at " << m << " GeV: " << below << " below, " << above << " above";
        }
    }
}

// Below sqrt(e) Lambda3 the coupling keeps its value there: finite,
// positive and never falling as the scale falls, down to the scale 0.
TEST_F(QcdCouplingTest, CouplingIsFrozenBelowTheExpansionsReach)
{
    const double reach = std::exp(0.5) * qcd.lambda(3);
    ASSERT_GT(qcd.lambda(3), lowest_qcd_scale);  // the default Lambda3 lies above the scale's floor
    double last = 0;
    for (double q = 1.3; q >= 0; q -= 0.01) {
        const double a = alpha_s(q);
        ASSERT_TRUE(std::isfinite(a) && a > 0) << "Q = " << q;
        EXPECT_GE(a, last) << "Q = " << q;
        if (q < reach) {
            EXPECT_EQ(a, alpha_s(reach)) << "Q = " << q;
        }
        last = a;
    }
}

TEST_F(QcdCouplingTest, RefusedValuesChangeNothing)
{
    const double lambda3 = qcd.lambda(3);
    for (double lambda6 : {0.0, -0.1})
        EXPECT_EQ(qcd.set_lambda6(lambda6), QcdRefusal::lambda_not_positive) << lambda6;
    // A threshold would lie below sqrt(e) times the Lambda matched at it:
    // 1.3 GeV for Lambda4 = 0.90 GeV, 175 GeV for the Lambda6 of 175 and 1000.
    for (double lambda6 : {0.5, 175.0, 1000.0})
        EXPECT_EQ(qcd.set_lambda6(lambda6), QcdRefusal::lambda_too_large) << lambda6;
    EXPECT_EQ(qcd.lambda6(), default_lambda6);
    EXPECT_EQ(qcd.lambda(3), lambda3);
    for (double q : {0.0, lambda3, -lambda3, 0.9 * lambda3})
        EXPECT_EQ(qcd.set_constant_scale(q), QcdRefusal::scale_not_above_lambda) << q;
    EXPECT_EQ(qcd.constant_scale(), default_qcd_scale);
    EXPECT_FALSE(qcd.set_constant_scale(-50));
    EXPECT_EQ(qcd.constant_scale(), 50);
}

// The point: sqrt(s) = 100 GeV, particle 3 at 50 GeV with pT 30, so that
// (p1 - p3)^2 = -2 p1.p3 = -1000 GeV^2.
TEST_F(QcdCouplingTest, ScaleOfAPoint)
{
    const PhaseSpacePoint point = scattering_point();
    const struct {
        ParticleSet set;
        ParticleSet normal;
        double q;
    } cases[] = {
        {{3, 4}, {1, 2}, 100}, {{1, 2}, {1, 2}, 100}, {{3, 1}, {1, 3}, std::sqrt(1000.0)}, {{4, 2}, {1, 3}, std::sqrt(1000.0)},
    };
    for (const auto& c : cases) {
        qcd.set_running_set(c.set, point.n);
        EXPECT_EQ(qcd.running_set(), c.normal);
        EXPECT_NEAR(qcd_scale(point), c.q, 1e-12 * c.q);
    }
    qcd_defaults();
    EXPECT_TRUE(qcd.running_set().empty());
    EXPECT_EQ(qcd_scale(point), default_qcd_scale);
    // A constant scale under the floor, with a Lambda small enough to allow it.
    ASSERT_FALSE(qcd.set_lambda6(1e-3));
    ASSERT_FALSE(qcd.set_constant_scale(0.1));
    EXPECT_EQ(qcd_scale(point), lowest_qcd_scale);
}

// A session whose independent parameters are the given names, 1..P, with
// the values 1, 2, ...
std::vector<Parameter> session_of(const std::vector<std::string>& names)
{
    std::vector<Parameter> parameters{{"0", 0, {}}};
    for (const std::string& name : names)
        parameters.push_back({name, static_cast<double>(parameters.size()), {}});
    interpreter.variables.clear();
    for (const Parameter& p : parameters) interpreter.variables.push_back({p.name, p.value, true});
    for (int k = 1; k <= static_cast<int>(names.size()); ++k) interpreter.independent.push_back(k);
    return parameters;
}

TEST_F(QcdCouplingTest, RunningCouplingSetsGGAndNothingElse)
{
    const PhaseSpacePoint point = scattering_point();
    qcd.set_running_set({3, 4}, point.n);
    const struct {
        std::vector<std::string> names;
        int gg;  // the position of GG, 0 for none
    } cases[] = {{{"EE", "MZ", "GG"}, 3}, {{"EE", "MZ"}, 0}};
    for (const auto& c : cases) {
        interpreter = InterpreterState{};
        std::vector<Parameter> parameters = session_of(c.names);
        interpreter.parameters = &parameters;
        set_running_coupling(point);
        for (int k = 1; k <= static_cast<int>(c.names.size()); ++k) {
            double value = 0;
            get_parameter(k, nullptr, &value);
            const double expected = k == c.gg ? std::sqrt(4 * pi * alpha_s(100)) : k;
            EXPECT_DOUBLE_EQ(value, expected) << c.names[static_cast<std::size_t>(k - 1)];
        }
    }
}

}  // namespace
