// Links placed in results and tmp that point at files elsewhere: every
// writer of the real program replaces a link in results with its own
// regular file and leaves the file elsewhere as it was; a link in tmp is
// refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Symlinks : public ::testing::Test {
protected:
    Symlinks() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
        fs::create_directories(elsewhere());
    }
    fs::path elsewhere() const { return program.workdir() / "elsewhere"; }
    // A link at dir/name, in place of what is there, to a file of its own elsewhere.
    void link(const fs::path& dir, const std::string& name) {
        std::ofstream(elsewhere() / name) << "not the program's " << name << "\n";
        fs::remove(dir / name);
        fs::create_symlink(elsewhere() / name, dir / name);
    }
    bool untouched(const std::string& name) const {
        return text_of(elsewhere() / name) == "not the program's " + name + "\n";
    }
    ProgramFixture program;
};

// The Standard Model's e+e- -> mu+mu-, squared and calculated.
const std::string calculated = "x]}}}}}}]}";

TEST_F(Symlinks, EveryWriterReplacesALinkInResultsAndTheFileElsewhereStays) {
    program.headless(calculated);
    const fs::path results = program.workdir() / "results";
    const char* names[] = {"symb1.red", "symb1.m",  "sum1.frm", "usr1.frm",     "cservice.c",
                           "csqme.c",   "cd1.c",    "cf1.c",    "n_quorvel.log"};
    for (const char* name : names) link(results, name);
    // REDUCE, MATHEMATICA, FORM and C from the code menu, each followed by
    // the box that says what was written, then "C-compiler".
    program.headless("]}}" " " "}]}" " " "}]]}" " " "}]]]}" " " "]]}");
    const auto log = results / "n_quorvel.log";
    for (int waited = 0; waited < 600 && !fs::is_regular_file(fs::symlink_status(log)); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const char* name : names) {
        EXPECT_TRUE(untouched(name)) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(results / name))) << name;
    }
    EXPECT_NE(text_of(results / "cservice.c").find("int gwidth=0;"), std::string::npos);
}

// The C writer's index of denominators: a link at its name is not written
// through, the writer says which file, and no C file is left.
TEST_F(Symlinks, ALinkInTmpIsRefused) {
    program.headless(calculated);
    link(program.workdir() / "tmp", "den.inf");
    const ProgramRun refused = program.headless("]}]]]}");
    EXPECT_TRUE(screen_has(refused, "tmp/den.inf could not be written:"));
    EXPECT_TRUE(untouched("den.inf"));
    EXPECT_TRUE(fs::is_empty(program.workdir() / "results"));
}

}  // namespace
