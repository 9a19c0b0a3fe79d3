// The results check after diagram generation: silent when the directory is
// empty, insisting when it is not.
#include "session/results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "session/session.h"

namespace fs = std::filesystem;

namespace {

class ResultsCheck : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = fs::temp_directory_path() / ("quorvel_results_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "results");
        session = Session{};
        work_paths.work_prefix = dir.string() + "/";
    }
    void TearDown() override {
        fs::remove_all(dir);
        HeadlessScreen::TearDown();
    }
    fs::path dir;
};

TEST_F(ResultsCheck, EmptyDirectoryAfterGenerationGoesOnWithoutAWord) {
    EXPECT_EQ(results_menu(true), 1);  // any wait would throw: no box was shown
}

TEST_F(ResultsCheck, FilesAfterGenerationAreAnnouncedAndEscGivesUp) {
    std::ofstream(dir / "results" / "old.c") << "int x;\n";
    snapshot_then(' ');
    keys({key::esc});
    EXPECT_EQ(results_menu(true), 0);
    EXPECT_NE(shot[10].find("There are  files in directory Results."), std::string::npos);
    EXPECT_NE(shot[11].find("You must clear  or rename this directory"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "results" / "old.c"));
}

TEST_F(ResultsCheck, DeletingAfterGenerationLetsTheSessionGoOn) {
    std::ofstream(dir / "results" / "old.c") << "int x;\n";
    keys({' ', key::down, key::enter, 'y'});
    EXPECT_EQ(results_menu(true), 1);
    EXPECT_TRUE(fs::is_empty(dir / "results"));
}

}  // namespace
