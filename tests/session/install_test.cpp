// The installation that "cmake --install" makes works on its own: the
// installed command finds the installation directory beside it, prepares an
// empty working directory and runs the dialogue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(prefix);
        const std::string command = std::string("\"") + QUORVEL_CMAKE + "\" --install \"" + QUORVEL_BUILD_DIR +
                                    "\" --prefix \"" + prefix.string() + "\" >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void TearDown() override { fs::remove_all(prefix); }

    const fs::path prefix = fs::temp_directory_path() / ("quorvel_install_" + std::to_string(getpid()));
};

}  // namespace

TEST_F(Installation, InstalledCommandCalculatesInAnEmptyDirectory) {
    ProgramFixture run("installed");
    fs::remove_all(run.workdir() / "tmp");
    fs::remove_all(run.workdir() / "results");
    run.program = (prefix / "bin" / "quorvel").string();
    run.environment.erase("QUORVEL");
    run.environment["PATH"] = std::getenv("PATH");

    // The QED model, e+e- -> mu+mu- at 90 GeV, squaring and the symbolic calculation.
    const ProgramRun result = run.blind("x}}e1,E1 -> e2,E2}90}}}]}]}");

    EXPECT_EQ(result.status, 101) << result.error_text;
    EXPECT_TRUE(fs::exists(run.workdir() / "models" / "vars1.mdl"));
    EXPECT_TRUE(fs::is_directory(run.workdir() / "results"));
    ASSERT_TRUE(fs::exists(run.workdir() / "tmp" / "catalog.tp"));
    EXPECT_GT(fs::file_size(run.workdir() / "tmp" / "catalog.tp"), 0u);
    EXPECT_TRUE(fs::exists(prefix / "share" / "quorvel" / "launch__n_quorvel"));
    // The parton-density grids, byte for byte.
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const char* grid : {"cteq4m.tbl", "mrsA_.tbl", "mrsG.tbl"})
        EXPECT_TRUE(bytes(prefix / "share" / "quorvel" / grid) == bytes(fs::path(QUORVEL_SHARE) / grid)) << grid;
}
