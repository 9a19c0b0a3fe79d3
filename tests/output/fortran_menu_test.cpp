// The real program writes the Fortran files from its menu and builds the
// numerical program from them with its "Fortran compiler".
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Squared and calculated in the delivered QED, then "Write  results" ->
// "Fortran Real*8 code" and the box naming what it wrote; then "Fortran
// compiler", and at the next start the notice that the program is ready.
TEST(FortranMenu, FortranReal8CodeWritesTheFortranFiles) {
    ProgramFixture program("fortran_menu");
    program.copy_delivered_models();
    const std::string default_process = "x}}}}}";
    const ProgramRun run = program.headless(default_process + "}]}" "}]]]]}");
    EXPECT_TRUE(screen_has(run, "Written to results/:")) << "the box of the files written";
    for (const char* file : {"service.f", "sqme.f", "d1.f", "c1.f", "f1.f"})
        EXPECT_TRUE(fs::exists(program.workdir() / "results" / file)) << file;
    std::ifstream service(program.workdir() / "results" / "service.f");
    std::string text((std::istreambuf_iterator<char>(service)), {});
    EXPECT_NE(text.find("      IMPLICIT DOUBLE PRECISION (A-H,O-Z)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("         LENR=8\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(program.workdir() / "tmp" / "den.inf"));

    if (std::system("command -v gfortran >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gfortran found";
    // A new start opens the output menu at its first item: down to "Fortran compiler".
    program.environment["PATH"] = std::getenv("PATH");  // the launcher looks for gfortran there
    const ProgramRun started = program.headless("]]]]}");
    EXPECT_TRUE(screen_has(started, "is being built"));
    const fs::path outcome = program.workdir() / "tmp" / "n_quorvel.status";
    for (int waited = 0; waited < 1200 && !fs::exists(outcome); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(outcome)) << "the launcher did not end within two minutes";
    std::ifstream log(program.workdir() / "results" / "n_quorvel.log");
    EXPECT_TRUE(screen_has(program.headless(""), "results/n_quorvel is ready."))
        << std::string((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(access((program.workdir() / "results" / "n_quorvel").c_str(), X_OK), 0);
}

}  // namespace
