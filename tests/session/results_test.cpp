// The results directory from the program: viewing, deleting and renaming the
// files written for the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

class ResultsDirectory : public ::testing::Test {
protected:
    // The delivered models are not copied: the tests press F6 straight after the greeting and look
    // only at the results directory.
    ResultsDirectory() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    fs::path results() const { return program.workdir() / "results"; }
    // One name fits the 15 columns of the file list and one, with 23 characters, does not. The
    // results directory must already exist, since a stream does not create it.
    void write_results() {
        std::ofstream(results() / "sum1.red") << "% REDUCE text of subprocess 1\nend;\n";
        std::ofstream(results() / "a_very_long_file_name.c") << "int x;\n";
    }
    ProgramFixture program;
};

TEST_F(ResultsDirectory, EmptyDirectorySaysSo) {
    ProgramRun run = program.headless("x6");
    EXPECT_TRUE(screen_has(run, "directory RESULTS is empty"));
    EXPECT_EQ(screen_cells(run, 10, 15, 2), "+-");
}

TEST_F(ResultsDirectory, ViewShowsAFileAndACutNameIsNotFound) {
    write_results();
    ProgramRun menu = program.headless("x6");
    EXPECT_EQ(screen_cells(menu, 11, 11, 8), " View   ");
    EXPECT_EQ(screen_cells(menu, 11, 13, 8), " Rename ");
    ProgramRun list = program.headless("x6}");
    // Names are padded or cut to 15 characters, so the long one ends at "fil".
    EXPECT_TRUE(screen_has(list, "sum1.red       "));
    EXPECT_TRUE(screen_has(list, "a_very_long_fil"));
    // the directory's own order decides which of the two files comes first
    const bool sum_first = list.screen[10].find("sum1.red") != std::string::npos;
    // The first entry needs Enter alone, the second a step down before it.
    const std::string to_sum = sum_first ? "}" : "]}", to_long = sum_first ? "]}" : "}";
    ProgramRun shown = program.headless("x6}" + to_sum);
    EXPECT_TRUE(screen_has(shown, "% REDUCE text of subprocess 1"));
    // The file is looked up under the cut name shown in the list, and no file has that name.
    ProgramRun missing = program.headless("x6}" + to_long);
    EXPECT_TRUE(screen_has(missing, "File not found"));
}

TEST_F(ResultsDirectory, DeleteEmptiesTheDirectory) {
    write_results();
    // Answering 'n' must leave the files, so the second run still has something to delete.
    EXPECT_EQ(program.headless("x6]}n").status, 101);
    EXPECT_FALSE(fs::is_empty(results()));
    program.headless("x6]}y");
    EXPECT_TRUE(fs::is_empty(results()));
}

TEST_F(ResultsDirectory, RenameKeepsTheOldFilesUnderTheNewName) {
    write_results();
    program.headless("x6]]}old_run}");
    EXPECT_TRUE(fs::is_directory(results()));
    // The session needs a results directory at any time, so an empty one takes the place of the
    // renamed one.
    EXPECT_TRUE(fs::is_empty(results()));
    EXPECT_TRUE(fs::exists(program.workdir() / "old_run" / "sum1.red"));
}

TEST_F(ResultsDirectory, RenameOutsideTheWorkingDirectoryOrOntoAnExistingNameIsRefused) {
    write_results();
    fs::create_directories(program.workdir() / "taken");
    // One name for each refusal: a path leading out of the working directory, a path into a
    // subdirectory, and a name already in use.
    for (const char* name : {"../escaped", "a/b", "taken"}) {
        ProgramRun run = program.headless(std::string("x6]]}") + name + "}");
        EXPECT_TRUE(screen_has(run, "Can't rename the directory")) << name;
        // The same attempt again, now closing the message and leaving with Esc twice. The files
        // must survive this too, or the next name would be tried on an empty directory.
        program.headless(std::string("x6]]}") + name + "} {{");
        EXPECT_TRUE(fs::exists(results() / "sum1.red")) << name;
    }
    EXPECT_FALSE(fs::exists(program.workdir().parent_path() / "escaped"));
}

}  // namespace
