// Two-body widths and the 2->2 session through the whole dialogue of the
// real program in the delivered Standard Model (Feynman gauge): the width
// menu of Z, W+, t and H decays and of a Higgs boson moved below its W and Z
// pair thresholds, e+e- -> mu+mu- at 200 GeV by the Simpson rule with and
// without an angle cut (and by Vegas inside the cut), its angular
// dependence, the scans of the top width over the top mass and of the cross
// section and the asymmetry over the energy, and Bhabha scattering without
// a cut.  Every
// number is read off the screen or a written table and compared with the
// tree-level closed formulas to the digits shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "electroweak_formulas.h"
#include "run_program.h"
#include "session_keys.h"

namespace fs = std::filesystem;

namespace {

using electroweak::ModeWidths;
using electroweak::StandardModel;

// From the greeting to the numerical session: the model (by how many items
// below the first), "Enter Process", the process, the energy (collisions
// only), no exclusions, squaring, the symbolic calculation, "Numerical
// interpreter".
std::string to_session(int model_steps, const std::string& process, const std::string& energy) {
    std::string keys = "x" + std::string(static_cast<std::size_t>(model_steps), ']') + "}}" + process + "}";
    if (!energy.empty()) keys += energy + "}";
    return keys + "}" "}" "]}" "]}";
}
constexpr int standard_model_steps = 1, qed_steps = 0;

// " Simpson" is the tenth item of the main menu, " Cuts" the sixth.
const std::string simpson = "]]]]]]]]]}";
const std::string cuts = "]]]]]}";
const std::string simpson_from_cuts = "]]]]}";
// " Set precision" in the 2->2 menu, to the finest.
const std::string finest_precision = "}1e-10}";
// A plot on the screen: its menu, " Write table" (the fourth item), the box
// closed, the menu left, the plot left.
const std::string write_table = " ]]]}{{{";
// The same, then " LaTeX" (the fifth item) with " Write to file" of the
// LaTeX menu, its box closed.
const std::string write_table_and_latex = " ]]]}{" "]}]]}{" "{{";

// Half a unit of the last of the significant digits a value is shown with.
double rounding(double value, int significant) {
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(value))) - (significant - 1));
}

// The width menu's screen: the total (row 16) and each mode's share in
// percent (rows 17 to 24, 30 columns each, the first row from column 31).
struct ShownWidths {
    bool found = false;
    double total = 0;
    std::map<electroweak::ModeKey, double> percent;
};

ShownWidths shown_widths(const ProgramRun& run) {
    ShownWidths shown;
    if (run.screen.size() < 24) return shown;
    shown.found = std::sscanf(run.screen[15].c_str(), " Total width : %lf GeV", &shown.total) == 1;
    for (int row = 17; row <= 24; ++row)
        for (int column = row == 17 ? 31 : 1; column <= 61; column += 30) {
            char first[8], second[8];
            double percent = 0;
            const std::string cell = run.screen[static_cast<std::size_t>(row - 1)].substr(column - 1, 30);
            if (std::sscanf(cell.c_str(), "%7s %7s - %lf%%", first, second, &percent) == 3)
                shown.percent[electroweak::mode_key(first, second)] = percent;
        }
    return shown;
}

// The total to its six decimals, every mode's share to its two, every open
// mode shown.
void expect_shown(const ShownWidths& shown, const ModeWidths& expected, const std::string& what) {
    ASSERT_TRUE(shown.found) << what;
    double total = 0;
    for (const auto& [key, width] : expected) total += width;
    EXPECT_NEAR(shown.total, total, 0.5e-6 + 1e-9 * total) << what;
    double percents = 0;
    for (const auto& [key, percent] : shown.percent) {
        const auto found = expected.find(key);
        ASSERT_NE(found, expected.end()) << what << ": " << key.first << " " << key.second;
        EXPECT_NEAR(percent, 100 * found->second / total, 0.005 + 1e-9) << what << ": " << key.first;
        percents += percent;
    }
    for (const auto& [key, width] : expected)
        if (width > 0) {
            EXPECT_EQ(shown.percent.count(key), 1u) << what << ": " << key.first << " " << key.second;
        }
    EXPECT_NEAR(percents, 100, 0.005 * static_cast<double>(shown.percent.size()) + 1e-9) << what;
}

// The cross section the 2->2 window shows at (18, 7), "%-G [pb]".
bool shown_cross_section(const ProgramRun& run, double& value) {
    return run.screen.size() > 7 && std::sscanf(run.screen[6].c_str(), " Cross Section: %lf [pb]", &value) == 1;
}

class WidthsDialogue : public ::testing::Test {
protected:
    WidthsDialogue() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path vars() const { return program.workdir() / "models" / "vars2.mdl"; }
    StandardModel model() const {
        const fs::path file = vars();
        return StandardModel([file](const std::string& name) { return model_value(file, name); });
    }
    // A fresh tmp directory: the next run calculates its process anew.
    void fresh_tmp() {
        fs::remove_all(program.workdir() / "tmp");
        fs::create_directories(program.workdir() / "tmp");
        // and without the protocol files of earlier Vegas runs in results/
        fs::remove_all(program.workdir() / "results");
        fs::create_directories(program.workdir() / "results");
    }
    ProgramFixture program;
};

TEST_F(WidthsDialogue, EveryModeOfZWTopAndHiggsDecaysOnTheScreen) {
    struct Decay {
        const char* process;
        ModeWidths (*expected)(const StandardModel&);
    };
    const Decay decays[] = {
        {"Z -> 2*x", electroweak::z_widths},
        {"W+ -> 2*x", electroweak::w_widths},
        {"t -> b,W+", electroweak::top_widths},
        {"H -> 2*x", [](const StandardModel& sm) { return electroweak::higgs_widths(sm, sm.mass("MH")); }},
    };
    for (const Decay& d : decays) {
        fresh_tmp();
        const ProgramRun run = program.headless(to_session(standard_model_steps, d.process, ""));
        EXPECT_TRUE(screen_has(run, " Model parameters ")) << d.process;
        EXPECT_FALSE(screen_has(run, "Monte Carlo session")) << d.process;
        expect_shown(shown_widths(run), d.expected(model()), d.process);
    }
}

// Made with a Higgs boson of 200 GeV, the W and Z pairs are modes of
// H -> 2*x; moved back to the model's 125.2 GeV in " Model parameters" (MH
// is its twelfth parameter), both are closed: width 0, shown as 0.00 %.
TEST_F(WidthsDialogue, HiggsPairsOfWAndZBelowThresholdHaveNoWidth) {
    set_model_value(vars(), "MH", "200");
    const std::string session = to_session(standard_model_steps, "H -> 2*x", "");
    const ProgramRun heavy = program.headless(session);
    expect_shown(shown_widths(heavy), electroweak::higgs_widths(model(), 200), "H at 200 GeV");

    fresh_tmp();
    const ProgramRun light = program.headless(session + "}" + std::string(11, ']') + "}125.2}{");
    const ShownWidths shown = shown_widths(light);
    expect_shown(shown, electroweak::higgs_widths(model(), 125.2), "H at 125.2 GeV");
    for (const auto& pair : {electroweak::mode_key("W+", "W-"), electroweak::mode_key("Z", "Z")}) {
        ASSERT_EQ(shown.percent.count(pair), 1u) << pair.first;
        EXPECT_EQ(shown.percent.at(pair), 0) << pair.first;
    }
}

// " Parameter dependence" of the width menu over Mtop (the fifth parameter
// of t -> b W+), from 170 to 180 GeV in three points.
TEST_F(WidthsDialogue, TopWidthAgainstTheTopMass) {
    const ProgramRun run =
        program.headless(to_session(standard_model_steps, "t -> b,W+", "") + "]}]]]]}170}180}3}" +
                         write_table_and_latex);
    std::ifstream latex(program.workdir() / "results" / "plot_1.tex");
    std::stringstream picture;
    picture << latex.rdbuf();
    EXPECT_EQ(picture.str().rfind("% t -> b,W+\n", 0), 0u) << picture.str();
    EXPECT_NE(picture.str().find("\\Curve{("), std::string::npos);
    EXPECT_TRUE(fs::exists(program.workdir() / "results" / "plot_1.svg"));
    std::string heading;
    const std::vector<double> values = table_values(program.workdir() / "results" / "tab_1.txt", heading);
    EXPECT_EQ(heading, " t -> b,W+\nx-axis: \"Mtop\"  from 170.000000 to 180.000000 N_points= 3\nWidth  [GeV]\n");
    ASSERT_EQ(values.size(), 3u);
    const StandardModel sm = model();
    for (int i = 0; i < 3; ++i) {
        const double mt = 170 + 5 * i;
        const double expected = electroweak::fermion_to_fermion_vector(mt, sm.mass("Mb"), sm.MW, sm.w().v);
        EXPECT_NEAR(values[static_cast<std::size_t>(i)], expected, rounding(expected, 7)) << "Mtop = " << mt;
    }
}

// e+e- -> mu+mu- at 200 GeV through the photon and the Z, the muon mass
// kept: the cross section over the whole angle and between 20 and 160
// degrees (cut A13), each at the finest precision, to its six digits.
TEST_F(WidthsDialogue, MuonPairsBySimpsonWithAndWithoutAnAngleCut) {
    const electroweak::FermionPair closed =
        electroweak::fermion_pair(model(), 200, model_value(vars(), "Mmu"), -0.5, -1, 1);
    const double lo = std::cos(160 * electroweak::pi / 180), hi = std::cos(20 * electroweak::pi / 180);
    struct Case {
        const char* story;
        std::string keys;
        double min, max;
    };
    const Case cases[] = {
        {"no cut", simpson, -1, 1},
        {"20 to 160 degrees", cuts + table_rows({"A13\t20\t160"}) + simpson_from_cuts, lo, hi},
    };
    for (const Case& c : cases) {
        fresh_tmp();
        const ProgramRun run =
            program.headless(to_session(standard_model_steps, "e1,E1 -> e2,E2", "200") + c.keys + finest_precision);
        EXPECT_EQ(screen_cells(run, 1, 5, 39), " Energy       :    200.000000 [GeV]    ") << c.story;
        char range[64];
        std::snprintf(range, sizeof range, " Cos(p1,p3): min=%-19.6fmax= %8.6f", c.min, c.max);
        EXPECT_EQ(screen_cells(run, 1, 6, 49), range) << c.story;
        double sigma = 0;
        ASSERT_TRUE(shown_cross_section(run, sigma)) << c.story;
        const double expected = closed.integral(c.min, c.max);
        EXPECT_NEAR(sigma, expected, rounding(expected, 6)) << c.story;
    }
}

// The same cut in Vegas, whose cut factor makes a step inside its bins
// that 200000 calls make small against the error; then the angular
// dependence inside the cut (51 points, the default).
TEST_F(WidthsDialogue, AngularDependenceAndVegasInsideTheCut) {
    const electroweak::FermionPair closed =
        electroweak::fermion_pair(model(), 200, model_value(vars(), "Mmu"), -0.5, -1, 1);
    const double lo = std::cos(160 * electroweak::pi / 180), hi = std::cos(20 * electroweak::pi / 180);
    const std::string with_cut = to_session(standard_model_steps, "e1,E1 -> e2,E2", "200") + cuts +
                                 table_rows({"A13\t20\t160"}) + simpson_from_cuts;
    // Esc leaves the 2->2 menu on " Simpson"; " Vegas" is the item above it;
    // nCall (its third item) set, the integration started, its box closed.
    const ProgramRun vegas = program.headless(with_cut + "{[}" "]]}200000}" "[[}" "{");
    double mean = 0, percent = 0;
    bool found = false;
    for (const std::string& row : vegas.screen)
        if (row.rfind(" < >", 0) == 0) found = std::sscanf(row.c_str(), " < > %lf %lf", &mean, &percent) == 2;
    ASSERT_TRUE(found) << "no mean in the Vegas protocol";
    const double expected = closed.integral(lo, hi), error = percent / 100 * mean;
    EXPECT_LE(std::fabs(mean - expected), 3 * error + rounding(mean, 5)) << mean << " +- " << error;
    EXPECT_LT(percent, 0.2);

    // A written table makes the next run ask about the results directory:
    // the table comes last.
    fresh_tmp();
    program.headless(with_cut + "]}}" + write_table);
    std::string heading;
    const std::vector<double> values = table_values(program.workdir() / "results" / "tab_1.txt", heading);
    EXPECT_EQ(heading.substr(0, heading.find('\n')), " e1,E1 ->e2,E2");
    ASSERT_EQ(values.size(), 51u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double c = lo + static_cast<double>(i) * (hi - lo) / 50;
        EXPECT_NEAR(values[i], closed.dsigma(c), rounding(closed.dsigma(c), 7)) << "cos " << c;
    }
}

// " Parameter dependence" of the 2->2 menu: the total cross section and the
// forward-backward asymmetry over the energy from 150 to 250 GeV in five
// points.
TEST_F(WidthsDialogue, CrossSectionAndAsymmetryAgainstTheEnergy) {
    struct Case {
        const char* item;  // the keys to it in the submenu
        const char* y_name;
        double (*expected)(const electroweak::FermionPair&);
    };
    const Case cases[] = {
        {"}", "Cross Section [pb]", [](const electroweak::FermionPair& f) { return f.integral(-1, 1); }},
        {"]}", "Asymmetry",
         [](const electroweak::FermionPair& f) {
             return (f.integral(0, 1) - f.integral(-1, 0)) / f.integral(-1, 1);
         }},
    };
    const StandardModel sm = model();
    for (const Case& c : cases) {
        fresh_tmp();
        fs::remove(program.workdir() / "results" / "tab_1.txt");
        program.headless(to_session(standard_model_steps, "e1,E1 -> e2,E2", "200") + simpson + "]]}" + c.item +
                         "}150}250}5}" + write_table);
        std::string heading;
        const std::vector<double> values = table_values(program.workdir() / "results" / "tab_1.txt", heading);
        EXPECT_EQ(heading, " e1,E1 ->e2,E2\nx-axis: \"Energy\"  from 150.000000 to 250.000000 N_points= 5\n" +
                               std::string(c.y_name) + "\n");
        ASSERT_EQ(values.size(), 5u) << c.y_name;
        for (int i = 0; i < 5; ++i) {
            const double sqrt_s = 150 + 25 * i;
            const double expected = c.expected(electroweak::fermion_pair(sm, sqrt_s, sm.mass("Mmu"), -0.5, -1, 1));
            EXPECT_NEAR(values[static_cast<std::size_t>(i)], expected, rounding(expected, 7))
                << c.y_name << " at " << sqrt_s << " GeV";
        }
    }
}

// Without a cut the photon's t-channel pole at cos = 1 makes the integral
// infinite: no number, but a box that says where and what to do.
TEST_F(WidthsDialogue, BhabhaScatteringWithoutACutSaysWhereItsPoleIs) {
    const ProgramRun run = program.headless(to_session(qed_steps, "e1,E1 -> e1,E1", "10") + simpson);
    EXPECT_EQ(screen_cells(run, 1, 7, 26), " Cross Section:  incorrect");
    EXPECT_TRUE(screen_has(run, "a pole at cos(p1,p3) = 1.000000."));
    EXPECT_TRUE(screen_has(run, "angle with a cut (Cuts, A13 or C13)"));
}

// Bhabha scattering between 30 and 150 degrees with its second Feynman
// diagram, the photon's t channel, switched off ("On/off" in the browser of
// "View diagrams"): the s channel alone, dsigma/dcos = pi alpha^2/(2 s)
// (1 + cos^2) for massless electrons; switched off and restored ("Restore")
// the whole Bhabha cross section again; the switch survives a restart.
TEST_F(WidthsDialogue, BhabhaWithItsTChannelSwitchedOffAndRestored) {
    const double alpha = 1 / model_value(program.workdir() / "models" / "vars1.mdl", "alfinv");
    const double s = 100, lo = std::cos(150 * std::numbers::pi / 180), hi = std::cos(30 * std::numbers::pi / 180);
    const double s_channel = std::numbers::pi * alpha * alpha / (2 * s) *
                             ((hi - lo) + (hi * hi * hi - lo * lo * lo) / 3) * 0.3893794e9;
    auto dsigma = [&](double c) {
        const double cos2 = (1 + c) / 2, sin2 = (1 - c) / 2;
        return std::numbers::pi * alpha * alpha / s *
               ((1 + cos2 * cos2) / (sin2 * sin2) - 2 * cos2 * cos2 / sin2 + (1 + c * c) / 2);
    };
    const int steps = 2000;
    double bhabha = dsigma(lo) + dsigma(hi);
    for (int i = 1; i < steps; ++i) bhabha += (i % 2 ? 4 : 2) * dsigma(lo + (hi - lo) * i / steps);
    bhabha *= (hi - lo) / steps / 3 * 0.3893794e9;
    struct Case {
        const char* browse;  // in the browser of the two Feynman diagrams, on the first
        double expected;
    };
    const Case cases[] = {{"]O{", s_channel}, {"]OR{", bhabha}};
    for (const Case& c : cases) {
        fs::remove_all(program.workdir() / "tmp");
        fs::create_directories(program.workdir() / "tmp");
        // "View diagrams" below "Squaring"; back up to "Squaring", then the
        // calculation and the numerical session as to_session goes.
        const std::string keys = "x}}e1,E1 -> e1,E1}10}}]}" + std::string(c.browse) + "[}]}]}" + cuts +
                                 table_rows({"A13\t30\t150"}) + simpson_from_cuts;
        const ProgramRun run = program.headless(keys);
        double shown = 0;
        ASSERT_TRUE(shown_cross_section(run, shown)) << c.browse;
        EXPECT_NEAR(shown, c.expected, rounding(c.expected, 6) + 2e-4 * c.expected) << c.browse;
    }

    // Switched off, then the program quit (F9, yes) and started again: it
    // resumes at the diagrams with the switch kept.
    fs::remove_all(program.workdir() / "tmp");
    fs::create_directories(program.workdir() / "tmp");
    program.headless("x}}e1,E1 -> e1,E1}10}}]}]O{9y");
    const ProgramRun resumed = program.headless("x");
    EXPECT_TRUE(screen_has(resumed, "1     diagrams  are deleted."));
    double shown = 0;
    ASSERT_TRUE(shown_cross_section(
        program.headless("x}]}]}" + cuts + table_rows({"A13\t30\t150"}) + simpson_from_cuts), shown));
    EXPECT_NEAR(shown, s_channel, rounding(s_channel, 6) + 2e-4 * s_channel) << "after the restart";
}

}  // namespace
