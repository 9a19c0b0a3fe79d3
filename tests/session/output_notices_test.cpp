// The output menu says what it did: each writer names the files it wrote
// into results/, and the build of the numerical program says that it
// started and, at the next menu, that it is ready.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The Standard Model's e+e- -> mu+mu-, squared and calculated: the output menu.
const std::string calculated = "x]}}}}}}]}";

class OutputNotices : public ::testing::Test {
protected:
    OutputNotices() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
        program.headless(calculated);
    }
    ProgramFixture program;
};

TEST_F(OutputNotices, WritersNameTheFilesTheyWrote) {
    const ProgramRun reduce = program.headless("]}}");
    EXPECT_TRUE(screen_has(reduce, "Written to results/: symb1.red")) << reduce.screen[9];
    // The C code: the first four names, and how many more.
    const ProgramRun c = program.headless("]}]]]}");
    EXPECT_TRUE(screen_has(c, "Written to results/: cd1.c, cf1.c, cf2.c, cf3.c"));
    EXPECT_TRUE(screen_has(c, "more files"));
}

TEST_F(OutputNotices, TheBuildOfTheNumericalProgramSaysWhenItIsReady) {
    if (access("/usr/bin/cc", X_OK) != 0) GTEST_SKIP() << "no C compiler";
    program.environment["PATH"] = std::getenv("PATH");  // the launcher looks for the compiler there
    const ProgramRun started = program.headless("]}]]]}" " " "]]}");
    EXPECT_TRUE(screen_has(started, "results/n_quorvel"));
    EXPECT_TRUE(screen_has(started, "is being built"));
    const fs::path outcome = program.workdir() / "tmp" / "n_quorvel.status";
    for (int waited = 0; waited < 1200 && !fs::exists(outcome); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(outcome)) << "the launcher did not end within two minutes";
    const ProgramRun told = program.headless("");
    EXPECT_TRUE(screen_has(told, "results/n_quorvel is ready."));
    EXPECT_TRUE(fs::exists(program.workdir() / "results" / "n_quorvel"));
    // Told once: the next start goes straight to the menu.
    const ProgramRun again = program.headless("");
    EXPECT_FALSE(screen_has(again, "results/n_quorvel is ready."));
}

}  // namespace
