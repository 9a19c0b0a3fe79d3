// The numerical session in the real program: from the output menu through
// "Numerical interpreter" and "Vegas" to the cross section on the screen,
// and back to the output menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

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

}  // namespace
