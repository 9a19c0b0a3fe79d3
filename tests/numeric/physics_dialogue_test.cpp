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
#include <vector>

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

// Rows typed into the table editor of "Cuts" (the sixth item of the main
// menu, on which the menu then stands) or "Regularization" (the eighth):
// Enter makes the first row of the empty table, Tab goes from field to field
// and from the last back to the first, Enter then adds the next row; Esc
// leaves the editor once the table reads.
std::string table_rows(const std::vector<std::string>& rows) {
    std::string keys = "}";
    for (std::size_t i = 0; i < rows.size(); ++i) keys += rows[i] + (i + 1 < rows.size() ? "\t}" : "{");
    return keys;
}
const std::string cuts_from_start = "]]]]]}";
// From "Cuts" down to "Regularization", and from either down to "Vegas",
// with the integration started and its box closed.
const std::string regularization_from_cuts = "]]}";
const std::string vegas_from_cuts = "]]]}" "}" "{";
const std::string vegas_from_regularization = "]}" "}" "{";
// The same with nCall (the third item of the Vegas menu) set first.
std::string vegas_with_calls(const std::string& to_vegas, const std::string& calls) {
    return to_vegas + "]]}" + calls + "}" "[[}" "{";
}

// A cut that only the cut factor applies is a step inside a Vegas bin; with
// two points per stratum the estimate of the error misses the step's share
// at the default calls, which more calls make small.
//
// |cos theta| < 0.5 between the electron and the muon keeps the part
// int_{-c}^{c} (2 - beta^2 + beta^2 x^2) dx of the angular distribution,
// whose whole is 8/3 (1 + 2 m^2/s).
TEST_F(NumericalDialogue, MuonPairsInsideACosineCut) {
    const ProgramRun run = program.headless(to_numerical_session(0, "e1,E1 -> e2,E2", "10") + cuts_from_start +
                                            table_rows({"C13\t-0.5\t0.5"}) + vegas_with_calls("]]]}", "200000"));
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double m = model_value(models() / "vars1.mdl", "Mmu");
    const double s = 100, beta2 = 1 - 4 * m * m / s, c = 0.5;
    const double total = 4 * pi * alpha * alpha / (3 * s) * (1 + 2 * m * m / s) * std::sqrt(beta2);
    const double kept = (2 * c * (2 - beta2) + 2 * beta2 * c * c * c / 3) / (8.0 / 3 * (1 + 2 * m * m / s));
    expect_agrees(vegas_result(run), total * kept * gev2_to_pb, "e+e- -> mu+mu-, |cos| < 0.5");
}

// Bhabha scattering of massless electrons,
//   dsigma/dcos = pi alpha^2/s [ (1 + cos^4(th/2))/sin^4(th/2) - 2 cos^4(th/2)/sin^2(th/2) + (1 + cos^2)/2 ],
// t-channel, interference and s-channel, integrated over 30 < theta < 150
// degrees by Simpson's rule here; the t-channel pole is regularized.
TEST_F(NumericalDialogue, BhabhaScatteringBetweenThirtyAndHundredFiftyDegrees) {
    const ProgramRun run = program.headless(to_numerical_session(0, "e1,E1 -> e1,E1", "10") + cuts_from_start +
                                            table_rows({"A13\t30\t150"}) + regularization_from_cuts +
                                            table_rows({"13\t0\t0\t2"}) + vegas_with_calls("]}", "200000"));
    const double alpha = 1 / model_value(models() / "vars1.mdl", "alfinv");
    const double s = 100;
    auto dsigma = [&](double c) {
        const double cos2 = (1 + c) / 2, sin2 = (1 - c) / 2;
        return pi * alpha * alpha / s * ((1 + cos2 * cos2) / (sin2 * sin2) - 2 * cos2 * cos2 / sin2 + (1 + c * c) / 2);
    };
    const double lo = std::cos(150 * pi / 180), hi = std::cos(30 * pi / 180);
    const int steps = 2000;
    double integral = dsigma(lo) + dsigma(hi);
    for (int i = 1; i < steps; ++i) integral += (i % 2 ? 4 : 2) * dsigma(lo + (hi - lo) * i / steps);
    integral *= (hi - lo) / steps / 3;
    expect_agrees(vegas_result(run), integral * gev2_to_pb, "Bhabha, 30 to 150 degrees");
}

// e+e- -> mu+mu- gamma at 200 GeV in the Standard Model (the program lists
// the photon first: particle 3), the photon above 10 GeV and 5 degrees from
// either muon.  Two regularizations matter: the Z in the muon pair's mass,
// and the electron propagators of a photon radiated along a beam, whose
// collinear peaks only the electron mass limits.
const std::string radiative_process = "e1,E1 -> e2,E2,A";
const std::string z_line = "45\tMZ\twZ\t2";
const std::vector<std::string> collinear_lines = {"13\tMe\t0\t1", "23\tMe\t0\t1"};

VegasResult radiative_result(ProgramFixture& program, const std::vector<std::string>& cuts,
                             const std::vector<std::string>& regularization) {
    fs::remove_all(program.workdir() / "tmp");
    fs::create_directories(program.workdir() / "tmp");
    std::string keys = to_numerical_session(1, radiative_process, "200") + cuts_from_start + table_rows(cuts);
    keys += regularization.empty() ? vegas_from_cuts
                                   : regularization_from_cuts + table_rows(regularization) + vegas_from_regularization;
    return vegas_result(program.headless(keys));
}

// With the photon kept 3 degrees from the beams, the muon pair's mass is an
// integration variable of the default scheme and Vegas follows the Z peak
// by itself: with and without the Z line the results agree.
TEST_F(NumericalDialogue, RadiativeMuonPairsAgreeWithAndWithoutTheZLine) {
    const std::vector<std::string> cuts = {"E3\t10\t", "A13\t3\t177", "A34\t5\t", "A35\t5\t"};
    const VegasResult plain = radiative_result(program, cuts, {});
    const VegasResult with_z = radiative_result(program, cuts, {z_line});
    ASSERT_TRUE(plain.found && with_z.found);
    EXPECT_LE(std::fabs(plain.mean - with_z.mean),
              3 * std::hypot(plain.error(), with_z.error()) + plain.display_rounding() + with_z.display_rounding())
        << plain.mean << " +- " << plain.error() << " against " << with_z.mean << " +- " << with_z.error();
}

// At any angle to the beams the photon's collinear peaks dominate: sampled
// flat, the same calls give an error several times larger than with the
// electron propagators and the Z regularized.
TEST_F(NumericalDialogue, RegularizedCollinearPhotonsGiveASeveralTimesSmallerError) {
    const std::vector<std::string> cuts = {"E3\t10\t", "A34\t5\t", "A35\t5\t"};
    std::vector<std::string> lines = collinear_lines;
    lines.push_back(z_line);
    const VegasResult plain = radiative_result(program, cuts, {});
    const VegasResult regularized = radiative_result(program, cuts, lines);
    ASSERT_TRUE(plain.found && regularized.found);
    EXPECT_GT(plain.relative_error, 3 * regularized.relative_error)
        << "relative errors " << plain.relative_error << " without and " << regularized.relative_error << " with";
    std::printf("e+e- -> mu+mu- gamma: %.5g pb +- %.2g %% flat, %.5g pb +- %.2g %% regularized\n", plain.mean,
                100 * plain.relative_error, regularized.mean, 100 * regularized.relative_error);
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
