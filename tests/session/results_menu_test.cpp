// The results check after diagram generation: silent when the directory is
// empty, insisting when it is not.
#include "session/results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

class ResultsCheck : public HeadlessScreen {
protected:
    WorkDirectory work{"results"};
    fs::path dir = work.path();
};

TEST_F(ResultsCheck, EmptyDirectoryAfterGenerationGoesOnWithoutAWord) {
    EXPECT_EQ(results_menu(true), 1);  // any wait would throw: no box was shown
}

TEST_F(ResultsCheck, FilesAfterGenerationAreAnnouncedAndEscGivesUp) {
    std::ofstream(dir / "results" / "old.c") << "int x;\n";
    snapshot_then(' ');
    keys({key::esc});
    EXPECT_EQ(results_menu(true), 0);
    EXPECT_NE(shot[10].find("There is 1 file in directory Results."), std::string::npos);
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
