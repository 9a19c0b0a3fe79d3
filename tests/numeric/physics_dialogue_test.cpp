// Cross sections and widths from the whole dialogue of the real program:
// model, process, diagrams, squaring, symbolic calculation, numerical
// session, Vegas, read off the protocol on the screen and compared with
// closed formulas evaluated with the model's own parameter values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "session_keys.h"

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

// Within three standard errors (widened by the rounding of the printed
// mean), and within 0.2 %.
void expect_agrees(const VegasResult& r, double expected, const std::string& what) {
    ASSERT_TRUE(r.found) << what << ": no mean in the protocol";
    EXPECT_LE(std::fabs(r.mean - expected), 3 * r.error() + r.display_rounding())
        << what << ": " << r.mean << " +- " << r.error() << " against " << expected;
    EXPECT_LT(std::fabs(r.mean / expected - 1), 2e-3) << what;
    EXPECT_LT(r.relative_error, 2e-3) << what;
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

// "Cuts" is the sixth item of the main menu, which then stands on it;
// "Regularization" is the eighth.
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
    // and without the protocol files of earlier Vegas runs in results/
    fs::remove_all(program.workdir() / "results");
    fs::create_directories(program.workdir() / "results");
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
        // and without the protocol files of earlier Vegas runs in results/
        fs::remove_all(program.workdir() / "results");
        fs::create_directories(program.workdir() / "results");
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
            // and without the protocol files of earlier Vegas runs in results/
            fs::remove_all(program.workdir() / "results");
            fs::create_directories(program.workdir() / "results");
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

// A histogram of the muon's angle filled during Vegas and written as a text
// table from its plot.  In the Vegas menu "Set  Distributions" (the sixth
// item) takes the row before the run; after it " Display Distributions"
// (the seventh) offers the row, then "number of bins" standing on 100 (the
// third item, six down is 20); any key at the plot opens its menu, where
// "Write table" (the fourth item) writes results/tab_1.txt; its box is
// closed, "EXIT PLOT" (three further down) leaves the plot and Esc the rows.
const std::string muon_angle_row = "C13\t-1\t1";
std::string histogram_then_table(const std::string& row, const std::string& calls) {
    const std::string to_vegas = "]]]]]]]]}" "]]]]]}" + table_rows({row}) + "[[[[[";
    return vegas_with_calls(to_vegas, calls) + "]]]]]]}" "}" "]]]]]]}" "]" "]]]}" "{" "]]]}" "{";
}

// The bins of results/tab_N.txt: "x-axis: "<name>"  from <xmin> to <xmax>
// N_bins= <n>" on its second line, then one "<value> +/-  <error>" a line.
struct WrittenHistogram {
    double xmin = 0, xmax = 0;
    std::vector<double> values, errors;
    double width() const { return (xmax - xmin) / static_cast<double>(values.size()); }
};

WrittenHistogram read_written_histogram(const fs::path& file) {
    std::ifstream in(file);
    std::string title, axis, y_name, word;
    std::getline(in, title);
    std::getline(in, axis);
    std::getline(in, y_name);
    WrittenHistogram h;
    std::size_t bins = 0;
    std::istringstream range(axis.substr(axis.find(" from ")));
    range >> word >> h.xmin >> word >> h.xmax >> word >> bins;
    double value = 0, error = 0;
    while (in >> value >> word >> error) {
        h.values.push_back(value);
        h.errors.push_back(error);
    }
    EXPECT_EQ(h.values.size(), bins) << file;
    return h;
}

// The integrals of the protocol's iteration lines "  j   I   error %   calls".
std::vector<double> iteration_integrals(const ProgramRun& run) {
    std::vector<double> integrals;
    for (const std::string& row : run.screen) {
        std::istringstream fields(row);
        int j = 0;
        double integral = 0, percent = 0;
        long calls = 0;
        if (fields >> j >> integral >> percent >> calls) integrals.push_back(integral);
    }
    return integrals;
}

// e+e- -> mu+mu- through a photon and a Z for massless leptons.  With
// a_ij the helicity amplitude (e- of helicity i, mu- of j) relative to the
// photon's alone,
//   dsigma/dcos = pi alpha^2/(8 s) [(|a_LL|^2 + |a_RR|^2)(1 + c)^2 + (|a_LR|^2 + |a_RL|^2)(1 - c)^2],
// which is QED's pi alpha^2/(2 s)(1 + c^2) for a = 1; c is the cosine
// between the e- and the mu-, and
//   a_ij = 1 + g_i g_j/(SW^2 CW^2) s/(s - MZ^2 + i MZ wZ).
// The couplings come from lgrng2.mdl: the photon's -EE G(m3) and the Z's
// -EE/(4 SW CW) (G(m3)(1 - 4 SW^2) - G(m3) G5), the same for e and mu,
// which is EE/(SW CW) G(m3) (g_L (1 - G5)/2 + g_R (1 + G5)/2) with
// g_L = -1/2 + SW^2 and g_R = SW^2.  EE = 2 MW SW sqrt(sqrt2 GF), CW = MW/MZ
// and SW = sqrt(1 - CW^2) come from func2.mdl, GF, MW, MZ and the Z's fixed
// width wZ from vars2.mdl; alpha = EE^2/(4 pi).  The Higgs and the Z's
// Goldstone couple with Me Mmu/MW^2, and the muon mass enters as
// Mmu^2/s = 3e-7: both far below the errors.
struct MuonPairAngles {
    double s = 0, alpha = 0;
    double same = 0, opposite = 0;  // |a_LL|^2 + |a_RR|^2 and |a_LR|^2 + |a_RL|^2

    MuonPairAngles(const fs::path& vars, double sqrt_s) : s(sqrt_s * sqrt_s) {
        const double GF = model_value(vars, "GF"), MW = model_value(vars, "MW"), MZ = model_value(vars, "MZ");
        const double wZ = model_value(vars, "wZ");
        const double CW = MW / MZ, SW = std::sqrt(1 - CW * CW), EE = 2 * MW * SW * std::sqrt(std::sqrt(2.0) * GF);
        alpha = EE * EE / (4 * pi);
        const std::complex<double> z = s / std::complex<double>(s - MZ * MZ, MZ * wZ) / (SW * SW * CW * CW);
        const double gL = -0.5 + SW * SW, gR = SW * SW;
        auto a2 = [&](double gi, double gj) { return std::norm(1.0 + gi * gj * z); };
        same = a2(gL, gL) + a2(gR, gR);
        opposite = a2(gL, gR) + a2(gR, gL);
    }
    // The integral of dsigma/dcos from c1 to c2, in pb.
    double integral(double c1, double c2) const {
        const double plus = (std::pow(1 + c2, 3) - std::pow(1 + c1, 3)) / 3;
        const double minus = (std::pow(1 - c1, 3) - std::pow(1 - c2, 3)) / 3;
        return pi * alpha * alpha / (8 * s) * (same * plus + opposite * minus) * gev2_to_pb;
    }
    // (sigma_F - sigma_B)/(sigma_F + sigma_B): the integrals of (1 +- c)^2
    // over the forward half are 7/3 and 1/3, over the backward half 1/3 and 7/3.
    double forward_backward_asymmetry() const { return 0.75 * (same - opposite) / (same + opposite); }
};

TEST_F(NumericalDialogue, MuonAngleHistogramFollowsPhotonAndZExchange) {
    const ProgramRun run = program.headless(to_numerical_session(1, "e1,E1 -> e2,E2", "200") +
                                            histogram_then_table(muon_angle_row, "200000"));
    const WrittenHistogram h = read_written_histogram(program.workdir() / "results" / "tab_1.txt");
    ASSERT_EQ(h.values.size(), 20u);
    ASSERT_EQ(h.xmin, -1);
    ASSERT_EQ(h.xmax, 1);
    const MuonPairAngles closed(models() / "vars2.mdl", 200);
    double forward = 0, backward = 0, forward_variance = 0, backward_variance = 0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const double c1 = h.xmin + static_cast<double>(i) * h.width(), c2 = c1 + h.width();
        const double expected = closed.integral(c1, c2) / h.width();
        EXPECT_LE(std::fabs(h.values[i] - expected), 3 * h.errors[i])
            << "bin " << c1 << " to " << c2 << ": " << h.values[i] << " +- " << h.errors[i] << " against " << expected;
        // Small enough errors that a shape without the Z (forward and
        // backward alike) would fail by far.  They treat the calls as
        // independent, which the strata of Vegas are not: the bins come out
        // much closer than their errors.
        EXPECT_LT(h.errors[i], 0.01 * expected) << "bin " << c1 << " to " << c2;
        (c1 < 0 ? backward : forward) += h.values[i] * h.width();
        (c1 < 0 ? backward_variance : forward_variance) += std::pow(h.errors[i] * h.width(), 2);
    }

    // Every call falls into one half only, so the halves' means have the
    // covariance -F B/N over the N calls.
    const std::vector<double> integrals = iteration_integrals(run);
    ASSERT_EQ(integrals.size(), 5u);
    const double calls = 5 * 200000.0, covariance = -forward * backward / calls;
    const double total = forward + backward, asymmetry = (forward - backward) / total;
    const double asymmetry_error = 2 / (total * total) *
                                   std::sqrt(backward * backward * forward_variance + forward * forward * backward_variance -
                                             2 * forward * backward * covariance);
    EXPECT_LE(std::fabs(asymmetry - closed.forward_backward_asymmetry()), 3 * asymmetry_error)
        << asymmetry << " +- " << asymmetry_error << " against " << closed.forward_backward_asymmetry();

    // The bins gather the same calls as the iterations, each of nCall calls,
    // so their sum is the plain mean of the iterations (not the " < >"
    // mean, which weights them by their errors), to the printed digits.
    double mean = 0;
    for (double integral : integrals) mean += integral / static_cast<double>(integrals.size());
    EXPECT_NEAR(total, mean, 0.6e-4 * mean);
    const VegasResult result = vegas_result(run);
    expect_agrees(result, closed.integral(-1, 1), "e+e- -> mu+mu- at 200 GeV");
}

// The three-loop alpha_s with six flavours above 175 GeV and five below,
// Lambda5 matched from Lambda6 = 0.1185 GeV at 175 GeV, written here apart
// from the program's.
double three_loop_alpha_s(double q) {
    const auto b0 = [](int nf) { return 11 - 2.0 * nf / 3; };
    const auto b1 = [](int nf) { return 51 - 19.0 * nf / 3; };
    const auto b2 = [](int nf) { return 2857 - 5033.0 * nf / 9 + 325.0 * nf * nf / 27; };
    double lambda = 0.1185;
    const int nf = q > 175 ? 6 : 5;
    if (nf == 5) {
        const double c = std::log(175 / lambda), lh = std::log(2 * c);
        const double A = b1(6) / b0(6), C = b1(5) / b0(5);
        const double E = (lh * A * (A - C) + A * A - C * C - b2(6) / (2 * b0(6)) + b2(5) / (2 * b0(5)) - 7.0 / 18) /
                             (c * b0(6)) +
                         lh * (A - C) + c * (b0(6) - b0(5)) - C * std::log(b0(6) / b0(5));
        lambda *= std::exp(-E / b0(5));
    }
    const double L = std::log(q * q / (lambda * lambda)), l = std::log(L), v = 2 * b1(nf) / (b0(nf) * b0(nf) * L);
    return 4 * pi / (b0(nf) * L) *
           (1 - v * l + v * v * ((l - 0.5) * (l - 0.5) + b0(nf) * b2(nf) / (8 * b1(nf) * b1(nf)) - 1.25));
}

// Every diagram of g g -> t tbar has two strong vertices, so the cross
// section goes with GG^4 = (4 pi alpha_s)^2.  At sqrt(s) = 500 GeV the
// final pair's mass is 500 GeV at every point: integrated with that
// running scale and with the constant scale 50 GeV, the results stand as
// (alpha_s(500)/alpha_s(50))^2.  "QCD scale" is the fourth item of the
// main menu; its second item asks for a running (y) or constant (n)
// scale; Esc leaves it on the fourth item, five above "Vegas".
TEST_F(NumericalDialogue, TopPairsFromGluonsScaleWithTheRunningCoupling) {
    ASSERT_GT(model_value(models() / "vars2.mdl", "GG"), 0);  // the model's independent strong coupling
    VegasResult result[2];
    const char* scales[] = {"n50}", "y34}"};
    for (int k = 0; k < 2; ++k) {
        fs::remove_all(program.workdir() / "tmp");
        fs::create_directories(program.workdir() / "tmp");
        // and without the protocol files of earlier Vegas runs in results/
        fs::remove_all(program.workdir() / "results");
        fs::create_directories(program.workdir() / "results");
        const std::string to_vegas = std::string("]]]}" "]}") + scales[k] + "{" "]]]]]}";
        result[k] = vegas_result(program.headless(to_numerical_session(1, "G,G -> t,T", "500") + to_vegas + "}" "{"));
        ASSERT_TRUE(result[k].found) << scales[k];
    }
    const double ratio = result[1].mean / result[0].mean;
    const double expected = std::pow(three_loop_alpha_s(500) / three_loop_alpha_s(50), 2);
    const double allowed = ratio * (3 * std::hypot(result[0].relative_error, result[1].relative_error) +
                                    0.5e-4 * 2);  // and the rounding of both printed means
    EXPECT_NEAR(ratio, expected, allowed) << result[1].mean << " at 500 GeV against " << result[0].mean << " at 50 GeV";
    // GG itself is sqrt(4 pi alpha_s): the textbook cross section,
    //   pi alpha_s^2/(3 s) [(1 + rho + rho^2/16) ln((1 + beta)/(1 - beta)) - beta (7/4 + 31 rho/16)],
    // rho = 4 m^2/s, beta = sqrt(1 - rho).
    const double s = 500.0 * 500.0, m = model_value(models() / "vars2.mdl", "Mtop");
    const double rho = 4 * m * m / s, beta = std::sqrt(1 - rho), alpha = three_loop_alpha_s(500);
    const double bracket = (1 + rho + rho * rho / 16) * std::log((1 + beta) / (1 - beta)) - beta * (1.75 + 31 * rho / 16);
    expect_agrees(result[1], pi * alpha * alpha / (3 * s) * bracket * gev2_to_pb, "g g -> t tbar at 500 GeV");
}

}  // namespace
