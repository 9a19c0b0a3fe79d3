// Two-body widths and the 2->2 angular integral on processes calculated in
// the test, against the tree-level closed formulas of the delivered Standard
// Model: every two-body mode of Z, W+, t and H (the Higgs also across the
// W and Z pair thresholds), e+e- -> mu+mu- with and without an angle cut
// and its forward-backward asymmetry; the cosine range of the angle cuts;
// and what cannot be a number: a pole of dsigma/dcos (Bhabha scattering),
// a squared matrix element that is none, an energy below threshold.
#include "numeric/two_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client_support.h"
#include "electroweak_formulas.h"
#include "numeric/interpreter.h"

namespace {

using client_test::CalculatedProcess;
using electroweak::StandardModel;

constexpr int delivered_qed = 1;
constexpr int standard_model = 2;

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

class TwoBody : public CalculatedProcess {
protected:
    void TearDown() override {
        interpreter = InterpreterState{};
        CalculatedProcess::TearDown();
    }
    // The current value of a session parameter (or of a model parameter
    // the session does not use).
    static double value(const std::string& name) {
        for (int k = 1; k <= session_parameter_count(); ++k) {
            std::string n;
            double v = 0;
            get_parameter(k, &n, &v);
            if (n == name) return v;
        }
        return *find_parameter_value(name);
    }
    static void set_value(const std::string& name, double v) {
        for (int k = 1; k <= independent_parameter_count(); ++k) {
            std::string n;
            get_parameter(k, &n, nullptr);
            if (n == name) {
                ASSERT_EQ(set_parameter(k, v), 0) << name;
                return;
            }
        }
        FAIL() << name << " is no session parameter";
    }
    static StandardModel model_now() { return StandardModel(value); }
    Progress going_on;
};

// Every mode of the table has its closed width (0 when it is closed), and
// every open closed width has its mode; the fractions add up to 1.
void expect_widths(const WidthTable& table, const electroweak::ModeWidths& expected, const std::string& what) {
    EXPECT_EQ(table.status, 0) << what;
    std::size_t open = 0, open_found = 0;
    for (const auto& entry : expected) open += entry.second > 0;
    double fractions = 0;
    for (const DecayMode& mode : table.modes) {
        const std::string name = what + ": " + mode.first + " " + mode.second;
        const auto found = expected.find(electroweak::mode_key(mode.first, mode.second));
        if (found == expected.end()) {
            ADD_FAILURE() << name << " is not expected";
            continue;
        }
        if (found->second == 0) {
            EXPECT_EQ(mode.width, 0) << name;
        } else {
            ++open_found;
            EXPECT_LT(relative(mode.width, found->second), 1e-8) << name << ": " << mode.width << " against "
                                                                 << found->second;
        }
        fractions += mode.width / table.total;
    }
    EXPECT_EQ(open_found, open) << what;
    EXPECT_NEAR(fractions, 1, 1e-14) << what;
}

TEST_F(TwoBody, WidthsOfEveryModeEqualTheirClosedFormulas) {
    struct Decay {
        const char* line;
        electroweak::ModeWidths (*expected)(const StandardModel&);
    };
    // Closed modes (t tbar of the Z, t bbar of the W) are expected as 0 and not made.
    const Decay decays[] = {
        {"Z -> 2*x", electroweak::z_widths}, {"W+ -> 2*x", electroweak::w_widths}, {"t -> 2*x", electroweak::top_widths}};
    for (const Decay& d : decays) {
        calculate_decay(standard_model, d.line);
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded) << d.line;
        const WidthTable table = decay_widths(going_on);
        expect_widths(table, d.expected(model_now()), d.line);
        int status = -1;
        EXPECT_EQ(total_width(status, going_on), table.total) << d.line;
        EXPECT_EQ(status, 0) << d.line;
        interpreter = InterpreterState{};
    }
}

// The modes of a 200 GeV Higgs, W and Z pairs among them; at the model's
// mass of 125.2 GeV both pairs are closed and have width 0.
TEST_F(TwoBody, HiggsWidthsOnBothSidesOfTheBosonPairThresholds) {
    calculate_decay(standard_model, "H -> 2*x", 200);
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const double model_mass = value("MH");
    for (const double mh : {200.0, model_mass}) {
        set_value("MH", mh);
        const electroweak::ModeWidths expected = electroweak::higgs_widths(model_now(), mh);
        expect_widths(decay_widths(going_on), expected, "H at " + std::to_string(mh) + " GeV");
    }
}

Table cut_table(const std::vector<std::string>& rows) {
    Table table;
    table.header = "  Parameter  |> Min bound <|> Max bound <|";
    table.rows.assign(rows.begin(), rows.end());
    return table;
}

bool number_value(const std::string& token, double& value) { return read_decimal_number(token, value); }

// The cosine range of a 2->2 subprocess that the rows of a cut table leave.
CosineRange range_of(const std::vector<std::string>& rows) {
    std::vector<CutRecord> records;
    const auto error = read_cut_table(cut_table(rows), 2, 4, number_value, records);
    EXPECT_FALSE(error) << rows.front() << ": " << error->message;
    return cosine_range(records);
}

double cos_degrees(double angle) { return std::cos(angle * electroweak::pi / 180); }

TEST(CosineRange, CutsOnEitherPairOfTheAngleLimitTheCosine) {
    struct Case {
        std::vector<std::string> rows;
        double min, max;
    };
    const Case cases[] = {
        {{"E3|10|"}, -1, 1},
        {{"C13|-0.5|0.5"}, -0.5, 0.5},
        {{"C23|-0.5|0.5"}, -0.5, 0.5},
        {{"C24|0.2|"}, 0.2, 1},
        {{"C14|0.2|"}, -1, -0.2},
        {{"A13|20|160"}, cos_degrees(160), cos_degrees(20)},
        {{"A32|30|"}, -cos_degrees(30), 1},
        // Both pairs narrow one range; cuts on other pairs do not apply.
        {{"C13|-0.8|", "C23|-0.5|", "C34|0.5|", "C12|0.1|"}, -0.8, 0.5},
    };
    for (const Case& c : cases) {
        const CosineRange range = range_of(c.rows);
        EXPECT_DOUBLE_EQ(range.min, c.min) << c.rows.front();
        EXPECT_DOUBLE_EQ(range.max, c.max) << c.rows.front();
    }
}

// e+e- -> mu+mu- at 200 GeV through the photon and the Z with its width,
// the muon mass kept: the cross section inside the angle the cuts leave,
// its forward-backward asymmetry, and dsigma/dcos itself.
TEST_F(TwoBody, MuonPairsEqualTheirClosedFormulaInsideEveryAngle) {
    constexpr double sqrt_s = 200, eps = 1e-10;
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, sqrt_s);
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const electroweak::FermionPair closed = electroweak::fermion_pair(model_now(), sqrt_s, value("Mmu"), -0.5, -1, 1);

    struct Case {
        const char* story;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no cut", {}},
        {"20 to 160 degrees", {"A13|20|160"}},
        {"forward only", {"C13|0.3|0.9"}},
        {"cuts that leave nothing", {"C13|0.6|", "C23|-0.5|"}},
    };
    for (const Case& c : cases) {
        const CosineRange range = c.rows.empty() ? CosineRange{} : range_of(c.rows);
        const double lo = range.min, hi = range.max;
        const double forward = hi > std::max(lo, 0.0) ? closed.integral(std::max(lo, 0.0), hi) : 0;
        const double backward = std::min(hi, 0.0) > lo ? closed.integral(lo, std::min(hi, 0.0)) : 0;
        const CrossSection sigma = total_cross_section(1, sqrt_s, range, eps, going_on);
        const CrossSection asymmetry = forward_backward_asymmetry(1, sqrt_s, range, eps, going_on);
        EXPECT_EQ(sigma.status, 0) << c.story;
        EXPECT_EQ(asymmetry.status, 0) << c.story;
        if (forward + backward == 0) {
            EXPECT_EQ(sigma.value, 0) << c.story;
            EXPECT_EQ(asymmetry.value, 0) << c.story;
            continue;
        }
        EXPECT_LT(relative(sigma.value, forward + backward), 1e-8) << c.story << ": " << sigma.value;
        const double expected_asymmetry = (forward - backward) / (forward + backward);
        EXPECT_LT(relative(asymmetry.value, expected_asymmetry), 1e-8) << c.story << ": " << asymmetry.value
                                                                        << " against " << expected_asymmetry;
    }

    TwoToTwoKinematics kinematics;
    ASSERT_EQ(two_to_two_kinematics(1, sqrt_s, kinematics), 0);
    for (const double c : {-1.0, -0.35, 0.0, 0.8, 1.0}) {
        int status = 0;
        EXPECT_LT(relative(dsigma_dcos(kinematics, c, status, going_on), closed.dsigma(c)), 1e-9) << "cos " << c;
        EXPECT_EQ(status, 0);
    }
}

// Bhabha scattering: the photon's t-channel propagator vanishes at cos = 1,
// where the cross section has a pole; the result says so and where, and an
// angle cut away from it gives a number.
TEST_F(TwoBody, APoleOfDsigmaIsReportedWithItsPlace) {
    calculate(delivered_qed, {"e1", "E1"}, {"e1", "E1"}, 10);
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    for (const auto& result : {total_cross_section(1, 10, {}, 1e-4, going_on),
                               forward_backward_asymmetry(1, 10, {}, 1e-4, going_on)}) {
        EXPECT_EQ(result.status, evaluation_status::zero_denominator);
        EXPECT_EQ(result.cosine, 1);
        EXPECT_EQ(result.value, 0);
    }
    const CrossSection cut = total_cross_section(1, 10, range_of({"A13|30|150"}), 1e-4, going_on);
    EXPECT_EQ(cut.status, 0);
    EXPECT_GT(cut.value, 0);
}

// A squared matrix element that overflows, or whose parameters are no
// numbers, gives not_finite and the value 0 (a width, a cross section),
// never an infinite or undefined result; so does an energy below threshold
// its own status.
TEST_F(TwoBody, ResultsThatAreNoNumbersAreRefused) {
    for (const double gf : {1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        calculate_decay(standard_model, "Z -> e2,E2");
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        set_value("GF", gf);
        const WidthTable table = decay_widths(going_on);
        EXPECT_EQ(table.status, evaluation_status::not_finite) << "G_F = " << gf;
        ASSERT_EQ(table.modes.size(), 1u);
        EXPECT_EQ(table.modes[0].status, evaluation_status::not_finite);
        EXPECT_EQ(table.total, 0);
        interpreter = InterpreterState{};

        calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        set_value("GF", gf);
        const CrossSection sigma = total_cross_section(1, 200, {}, 1e-4, going_on);
        EXPECT_EQ(sigma.status, evaluation_status::not_finite) << "G_F = " << gf;
        EXPECT_EQ(sigma.value, 0);
        interpreter = InterpreterState{};
    }
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const double threshold = 2 * value("Mmu");
    EXPECT_EQ(total_cross_section(1, threshold, {}, 1e-4, going_on).status, evaluation_status::energy_too_small);
    EXPECT_EQ(total_cross_section(1, 1.0001 * threshold, {}, 1e-4, going_on).status, 0);
}

}  // namespace
