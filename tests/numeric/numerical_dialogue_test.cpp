// The numerical session in the real program: from the output menu through
// "Numerical interpreter" and "Vegas" to the cross section on the screen,
// and back to the output menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace {

// Greeting, the delivered QED, "Enter Process" with the default
// e1,E1 -> e2,E2 at 90 GeV, squaring, symbolic calculation: the output
// menu, standing on item 2 where the calculation menu was left.
const std::string to_output_menu = "x}}}}}}]}";
// "Numerical interpreter", then "Vegas" (item 9) and "Start integration".
const std::string to_vegas_result = to_output_menu + "]}" + "]]]]]]]]}" + "}";

class NumericalSessionEntry : public ::testing::Test {
protected:
    NumericalSessionEntry() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    ProgramFixture program;
};

TEST_F(NumericalSessionEntry, VegasFromTheOutputMenuGivesTheMuonPairCrossSection) {
    const ProgramRun run = program.headless(to_vegas_result);
    ASSERT_EQ(run.status, 101);
    EXPECT_TRUE(screen_has(run, "Integration is over"));
    EXPECT_EQ(screen_cells(run, 4, 3, 30), "(sub)Process: e1, E1 -> e2, E2");
    EXPECT_EQ(screen_cells(run, 1, 11, 53), " #IT   Cross section [pb]  Error %    nCall    chi**2");
    double mean = 0, error = 0, chi2 = 0;
    long calls = 0;
    ASSERT_EQ(std::sscanf(run.screen[16].c_str(), " < > %lf %lf %ld %lf", &mean, &error, &calls, &chi2), 4);
    EXPECT_EQ(calls, 50000);
    // The delivered QED: 1/alpha = 137.035999, muon mass 0.1056583755 GeV;
    // sigma = 4 pi alpha^2/(3 s) beta (3 - beta^2)/2 in pb.
    const double pi = std::numbers::pi, alpha = 1 / 137.035999, s = 90.0 * 90.0;
    const double beta = std::sqrt(1 - 4 * 0.1056583755 * 0.1056583755 / s);
    const double expected = 389379660 * 4 * pi * alpha * alpha / (3 * s) * beta * (3 - beta * beta) / 2;
    EXPECT_NEAR(mean / expected, 1, 1e-4);
}

// The protocol file keeps every iteration and the mean with all digits:
// the screen's four decimals are their rounding, and the weighted mean of
// the file's iterations is the file's mean.
TEST_F(NumericalSessionEntry, VegasProtocolFileHoldsEveryIterationWithAllDigits) {
    const ProgramRun run = program.headless(to_vegas_result);
    ASSERT_EQ(run.status, 101);
    EXPECT_TRUE(screen_has(run, "All digits in results/protocol_1.txt"));
    std::ifstream file(program.workdir() / "results" / "protocol_1.txt");
    ASSERT_TRUE(file) << "no protocol file";
    std::vector<std::string> settings;
    std::vector<std::pair<double, double>> iterations;
    double mean = 0, error = 0;
    for (std::string line; std::getline(file, line);) {
        double integral = 0, sigma = 0;
        int k = 0;
        long calls = 0;
        if (std::sscanf(line.c_str(), "iteration %d: integral %lf sigma %lf calls %ld", &k, &integral, &sigma, &calls) ==
            4) {
            EXPECT_EQ(k, static_cast<int>(iterations.size()) + 1);
            EXPECT_EQ(calls, 10000);
            iterations.emplace_back(integral, sigma);
        } else if (std::sscanf(line.c_str(), "mean: %lf error %lf calls %ld", &mean, &error, &calls) == 3) {
            EXPECT_EQ(calls, 50000);
        } else {
            settings.push_back(line);
        }
    }
    ASSERT_EQ(iterations.size(), 5u);
    double sum_w = 0, sum_wi = 0;
    for (const auto& [integral, sigma] : iterations) {
        sum_w += 1 / (sigma * sigma);
        sum_wi += integral / (sigma * sigma);
    }
    EXPECT_NEAR(mean, sum_wi / sum_w, 1e-13 * mean);
    EXPECT_NEAR(error, 1 / std::sqrt(sum_w), 1e-13 * error);
    double shown = 0;
    ASSERT_EQ(std::sscanf(run.screen[16].c_str(), " < > %lf", &shown), 1);
    EXPECT_NEAR(shown, mean, 0.5e-4 * mean);
    for (const std::string expected : {"process: e1,E1 -> e2,E2", "subprocess 1: e1, E1 -> e2, E2", "energy: 90 GeV",
                                       "parameter alfinv = 137.035999", "cut: none", "nCall 10000, Itmx 5, threads",
                                       "random stream: seed 1 at its start"})
        EXPECT_TRUE(std::any_of(settings.begin(), settings.end(),
                                [&](const std::string& line) { return line.starts_with(expected); }))
            << "no line beginning \"" << expected << "\"";
}

// The weighted means " < >" of the protocol, top to bottom.
std::vector<std::pair<double, long>> protocol_means(const ProgramRun& run) {
    std::vector<std::pair<double, long>> means;
    for (const std::string& row : run.screen) {
        double mean = 0, error = 0;
        long calls = 0;
        if (std::sscanf(row.c_str(), " < > %lf %lf %ld", &mean, &error, &calls) == 3) means.push_back({mean, calls});
    }
    return means;
}

// A stop during a second run ends it between points: the iterations of the
// first run stay in the weighted mean, and the protocol and the box say so.
// (Ctrl+E in a key script stops the work that runs when it is reached.)
TEST_F(NumericalSessionEntry, StopDuringVegasKeepsTheFinishedIterations) {
    const ProgramRun run = program.headless(to_vegas_result + "{" + "}" + "\x05");
    ASSERT_EQ(run.status, 101);
    EXPECT_TRUE(screen_has(run, "Integration is stopped"));
    EXPECT_TRUE(screen_has(run, "stopped after 1 calls; not counted"));
    const auto means = protocol_means(run);
    ASSERT_EQ(means.size(), 2u);
    EXPECT_EQ(means[1], means[0]);
    EXPECT_EQ(means[1].second, 50000);
}

// A dependent parameter shown in "Model parameters" follows every change of
// an independent one at once: EE = sqrt(4 pi/alfinv).
TEST_F(NumericalSessionEntry, DependentParametersFollowEveryChange) {
    const ProgramRun before = program.headless("x}}}10}}}]}]}]]}");
    EXPECT_TRUE(screen_has(before, "EE= 0.30282"));
    std::filesystem::remove_all(program.workdir() / "tmp");
    std::filesystem::create_directories(program.workdir() / "tmp");
    const ProgramRun after = program.headless("x}}}10}}}]}]}]]}}128}");
    EXPECT_TRUE(screen_has(after, "alfinv= 128"));
    EXPECT_TRUE(screen_has(after, "EE= 0.31333"));
}

TEST_F(NumericalSessionEntry, LeavingTheSessionGoesBackToTheOutputMenu) {
    // Esc from Vegas, Esc from the main menu, yes to "Exit Interpreter?".
    const ProgramRun asked = program.headless(to_output_menu + "]}]]]]]]]]}{{");
    EXPECT_TRUE(screen_has(asked, "Exit Interpreter?"));
    // The saved stage resumes at the output menu, on its first item.
    const ProgramRun back = program.headless("]]}]]]]]]]]}{{y");
    EXPECT_EQ(screen_cells(back, 57, 7, 22), " Numerical interpreter");
    EXPECT_TRUE(screen_has(back, "Squared diagrams"));
    EXPECT_FALSE(screen_has(back, "Monte Carlo session"));
}

// Bad input in the session: a message box, and after a key the session
// is where it was.
struct BadInput {
    const char* story;
    std::string keys;    // from the numerical session's main menu to the box
    const char* box;     // what the box says
    const char* after;   // what the screen shows once a key closed the box
};

TEST_F(NumericalSessionEntry, BadInputIsExplainedAndTheSessionGoesOn) {
    const std::string qed_at_10 = "x}}}10}}}]}]}";
    const std::string compton_at_10 = "x}}A,e1 -> A,e1}10}}}]}]}";
    const BadInput cases[] = {
        {"a parameter typed as text", qed_at_10 + "]]}}abc}", "incorrect number", "alfinv = "},
        {"a massless beam sent backwards", compton_at_10 + "]}]]}-5}{", "Mass of the first particle",
         " First  particle momentum[GeV] = -5"},
        {"beams below the muon-pair threshold", qed_at_10 + "]}]]}0.05}]}0.05}{]]]]]]]}", "Energy is too small!",
         " Subprocess"},
        // Vegas settings are refused where they are typed, and asked for again.
        {"nCall 0", qed_at_10 + "]]]]]]]]}]]}0}", "nCall must be at least 2", "Enter new value"},
        {"nCall 1", qed_at_10 + "]]]]]]]]}]]}1}", "nCall must be at least 2", "Enter new value"},
        {"nCall -5", qed_at_10 + "]]]]]]]]}]]}-5}", "nCall must be at least 2", "Enter new value"},
        {"Itmx 0", qed_at_10 + "]]]]]]]]}]}0}", "Itmx must be at least 1", "Enter new value"},
        {"nCall beyond what a 2 -> 2 phase space can be divided into", qed_at_10 + "]]]]]]]]}]]}5000000000}",
         "nCall is too large", "Enter new value"},
    };
    // Every run starts afresh: no saved session to resume.
    auto fresh_run = [&](const std::string& keys) {
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "tmp");
        return program.headless(keys);
    };
    for (const BadInput& c : cases) {
        const ProgramRun boxed = fresh_run(c.keys);
        EXPECT_TRUE(screen_has(boxed, c.box)) << c.story;
        const ProgramRun after = fresh_run(c.keys + " ");
        EXPECT_FALSE(screen_has(after, c.box)) << c.story;
        EXPECT_TRUE(screen_has(after, c.after)) << c.story;
        EXPECT_TRUE(screen_has(after, "Monte Carlo session:")) << c.story;
    }
}

}  // namespace
