// Cross sections and widths from the whole dialogue of the real program:
// model, process, diagrams, squaring, symbolic calculation, numerical
// session, Vegas, read off the protocol on the screen and compared with
// closed formulas evaluated with the model's own parameter values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double gev2_to_pb = 0.3893794e9;

// From the greeting to the numerical session's main menu: the model (by
// how many items below the first), "Enter Process", the process, the
// energy (collisions only), no exclusions, squaring, the symbolic
// calculation, then "Numerical interpreter" of the output menu.
std::string to_numerical_session(int model_steps, const std::string& process, const std::string& energy) {
    std::string keys = "x" + std::string(static_cast<std::size_t>(model_steps), ']') + "}}" + process + "}";
    if (!energy.empty()) keys += energy + "}";
    return keys + "}" "}" "]}" "]}";
}
// " Vegas" is the ninth item of the main menu; " Start integration" the
// first of its menu; the box "Integration is over" is closed.
const std::string run_vegas = "]]]]]]]]}" "}" "{";

// The line " < >   mean   relative error [%]   calls   chi2" of the protocol.
struct VegasResult {
    double mean = 0;
    double relative_error = 0;  // as a fraction
    bool found = false;
    // Half a unit of the last of the four decimals the protocol shows.
    double display_rounding() const { return 0.5e-4 * std::fabs(mean); }
    double error() const { return relative_error * std::fabs(mean); }
};

VegasResult vegas_result(const ProgramRun& run) {
    VegasResult r;
    for (const std::string& row : run.screen) {
        if (row.rfind(" < >", 0) != 0) continue;
        std::istringstream fields(row.substr(4));
        double percent = 0;
        fields >> r.mean >> percent;
        r.relative_error = percent / 100;
        r.found = static_cast<bool>(fields);
    }
    return r;
}

// Within three standard errors (widened by the rounding of the printed
// mean), and within 0.2 %.
void expect_agrees(const VegasResult& r, double expected, const std::string& what) {
    ASSERT_TRUE(r.found) << what << ": no mean in the protocol";
    EXPECT_LE(std::fabs(r.mean - expected), 3 * r.error() + r.display_rounding())
        << what << ": " << r.mean << " +- " << r.error() << " against " << expected;
    EXPECT_LT(std::fabs(r.mean / expected - 1), 2e-3) << what;
    EXPECT_LT(r.relative_error, 2e-3) << what;
}

// The value of a parameter in a models file of the working directory.
double model_value(const fs::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string first = line.substr(0, bar);
        first.erase(first.find_last_not_of(' ') + 1);
        if (first == name) return std::stod(line.substr(bar + 1));
    }
    ADD_FAILURE() << name << " is not in " << file;
    return 0;
}

// Sets a vars row's value, keeping the column width.
void set_model_value(const fs::path& file, const std::string& name, const std::string& value) {
    std::ifstream in(file);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + " ", 0) == 0 && line.find('|') == 7) {
            std::string field = value;
            field.resize(16, ' ');
            line.replace(8, 16, field);
        }
        out << line << '\n';
    }
    in.close();
    std::ofstream(file) << out.str();
}

class NumericalDialogue : public ::testing::Test {
protected:
    NumericalDialogue() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path models() const { return program.workdir() / "models"; }
    ProgramFixture program;
};

TEST_F(NumericalDialogue, MuonPairsInQedAtTenGeV) {
    const ProgramRun run = program.headless(to_numerical_session(0, "e1,E1 -> e2,E2", "10") + run_vegas);
    EXPECT_TRUE(screen_has(run, " Cross section [pb] "));
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double m = model_value(models() / "vars1.mdl", "Mmu");
    const double s = 100;
    const double sigma = 4 * pi * alpha * alpha / (3 * s) * (1 + 2 * m * m / s) * std::sqrt(1 - 4 * m * m / s);
    expect_agrees(vegas_result(run), sigma * gev2_to_pb, "e+e- -> mu+mu-");
}

// Gamma = G_F^2 m^5/(192 pi^3) f(m_e^2/m^2) (1 + 3/5 m^2/M_W^2) at tree
// level, f(x) = 1 - 8x + 8x^3 - x^4 - 12x^2 ln x for the electron mass.  The
// model gives the W line its width, and the squared propagator
// 1/(D^2 + (M_W G_W)^2) with D close to M_W^2 takes off the factor
// 1/(1 + G_W^2/M_W^2) as well.
TEST_F(NumericalDialogue, MuonDecayWidthInTheStandardModel) {
    const ProgramRun run = program.headless(to_numerical_session(1, "e2 -> n2,e1,N1", "") + run_vegas);
    EXPECT_TRUE(screen_has(run, "  Width     [Gev]   "));
    const fs::path vars = models() / "vars2.mdl";
    const double GF = model_value(vars, "GF"), m = model_value(vars, "Mmu"), me = model_value(vars, "Me");
    const double MW = model_value(vars, "MW"), wW = model_value(vars, "wW");
    const double x = me * me / (m * m);
    const double f = 1 - 8 * x + 8 * x * x * x - x * x * x * x - 12 * x * x * std::log(x);
    const double width = GF * GF * std::pow(m, 5) / (192 * pi * pi * pi) * f * (1 + 0.6 * m * m / (MW * MW)) /
                         (1 + wW * wW / (MW * MW));
    expect_agrees(vegas_result(run), width, "mu -> nu_mu e nu_e-bar");
}

// A fixed width breaks the gauge cancellation of the three diagrams at the
// level (M_Z G_Z)^2/(s - M_Z^2)^2 = 5e-5, which the two gauges share out
// differently among their diagrams; without widths the gauges must agree
// within the errors.
TEST_F(NumericalDialogue, WPairsAgreeInFeynmanAndUnitaryGauge) {
    VegasResult result[2];
    for (int gauge = 0; gauge < 2; ++gauge) {
        const fs::path vars = models() / ("vars" + std::to_string(gauge + 2) + ".mdl");
        for (const char* width : {"wZ", "wH"}) set_model_value(vars, width, "0");
        fs::remove_all(program.workdir() / "tmp");
        fs::create_directories(program.workdir() / "tmp");
        const ProgramRun run = program.headless(to_numerical_session(gauge + 1, "e1,E1 -> W+,W-", "200") + run_vegas);
        result[gauge] = vegas_result(run);
        ASSERT_TRUE(result[gauge].found) << "gauge " << gauge;
    }
    const double combined = std::hypot(result[0].error(), result[1].error());
    EXPECT_LE(std::fabs(result[0].mean - result[1].mean),
              3 * combined + result[0].display_rounding() + result[1].display_rounding())
        << result[0].mean << " (Feynman) against " << result[1].mean << " (unitary)";
    EXPECT_NEAR(result[0].mean, 19.42, 0.05);  // the tree-level cross section of e+e- -> W+W- at 200 GeV
}

// With a fixed Z width of 20 GeV the two gauges differ by some 0.3 % (19.40
// against 19.46 pb): the width in the s-channel breaks the cancellation, and
// the Feynman gauge's ghosts and Goldstones no longer stand in for the
// unphysical polarisations.  "Gauge invariance" in the Breit-Wigner menu
// gives every diagram the same Breit-Wigner factor, and the gauges agree.
TEST_F(NumericalDialogue, GaugeInvariantWidthsMakeBothGaugesAgree) {
    // "Breit-Wigner" (the fifth item), "Gauge invariance" switched on, back;
    // then "Vegas", four items further down.
    const std::string switch_on_then_vegas = "]]]]}}{" "]]]]}" "}" "{";
    for (const bool gauge_invariance : {false, true}) {
        VegasResult result[2];
        for (int gauge = 0; gauge < 2; ++gauge) {
            const fs::path vars = models() / ("vars" + std::to_string(gauge + 2) + ".mdl");
            set_model_value(vars, "wZ", "20");
            fs::remove_all(program.workdir() / "tmp");
            fs::create_directories(program.workdir() / "tmp");
            const ProgramRun run = program.headless(to_numerical_session(gauge + 1, "e1,E1 -> W+,W-", "200") +
                                                    (gauge_invariance ? switch_on_then_vegas : run_vegas));
            result[gauge] = vegas_result(run);
            ASSERT_TRUE(result[gauge].found) << "gauge " << gauge;
        }
        const double allowed = 3 * std::hypot(result[0].error(), result[1].error()) +
                               result[0].display_rounding() + result[1].display_rounding();
        const double difference = std::fabs(result[0].mean - result[1].mean);
        if (gauge_invariance)
            EXPECT_LE(difference, allowed) << result[0].mean << " (Feynman) against " << result[1].mean << " (unitary)";
        else
            EXPECT_GT(difference, allowed) << result[0].mean << " (Feynman) against " << result[1].mean << " (unitary)";
    }
}

}  // namespace
