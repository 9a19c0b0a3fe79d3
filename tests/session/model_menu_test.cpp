// The model menu of the real program with the delivered models: the list,
// a new model from a template, deleting and restoring.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file is missing or empty, so a comparison with a model name fails
// instead of throwing. The model tables carry the name of their model on this line.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class ModelMenu : public ::testing::Test {
protected:
    // GoogleTest sets the current test before it constructs the fixture, so the test's own name is
    // available here.
    ModelMenu() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path models() const { return program.workdir() / "models"; }
    ProgramFixture program;
};

TEST_F(ModelMenu, ListsTheDeliveredModelsThenCreate) {
    ProgramRun run = program.headless("x");
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " QED (e, mu, photon)  ");
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " SM (Feynman gauge)   ");
    EXPECT_EQ(screen_cells(run, 57, 7, 22), " SM (unitary gauge)   ");
    EXPECT_EQ(screen_cells(run, 57, 8, 22), " CREATE NEW MODEL     ");
}

TEST_F(ModelMenu, NewModelFromATemplateIsListedLast) {
    // Three steps down pass the delivered models, and Enter opens the fourth entry, CREATE NEW
    // MODEL. This run and the next stop before a template is chosen, so no model is added and the
    // third can use the same keys.
    ProgramRun asked = program.headless("x]]]}");
    EXPECT_TRUE(screen_has(asked, "Model name :"));
    ProgramRun templates = program.headless("x]]]}SM1}");
    EXPECT_TRUE(screen_has(templates, "Choose a template"));
    ProgramRun made = program.headless("x]]]}SM1}]}");
    EXPECT_EQ(screen_cells(made, 57, 8, 22), " _SM1                 ");
    EXPECT_EQ(screen_cells(made, 57, 9, 22), " CREATE NEW MODEL     ");
    for (const char* table : {"vars", "func", "prtcls", "lgrng"})
        EXPECT_EQ(first_line(models() / (std::string(table) + "4.mdl")), "_SM1") << table;
    // The step down in the template menu took the second model, so the new table 4 is held against
    // table 2. Only line counts are compared, because the first line now holds the new name.
    auto lines = [](const fs::path& file) {
        std::ifstream in(file);
        return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    };
    EXPECT_EQ(lines(models() / "lgrng4.mdl"), lines(models() / "lgrng2.mdl"));
}

TEST_F(ModelMenu, DeliveredModelIsRestoredNeverDeleted) {
    std::ofstream(models() / "vars1.mdl", std::ios::app) << "";
    const std::string original = first_line(models() / "vars1.mdl");
    // Model 1, third action. The keys end at the open question; the run below repeats them and
    // answers it with 'y'.
    ProgramRun asked = program.headless("x}]]}");
    EXPECT_TRUE(screen_has(asked, "This model can not be deleted."));
    EXPECT_TRUE(screen_has(asked, "Restore original version?"));
    program.headless("x}]]}y");
    EXPECT_TRUE(fs::exists(models() / "vars1.mdl"));
    EXPECT_EQ(first_line(models() / "vars1.mdl"), original);
}

// A table error of the chosen model is shown by the session when the
// process is to be entered; the model stays in the model-actions menu.
TEST_F(ModelMenu, TableErrorOfTheChosenModelIsShownInABox) {
    const fs::path particles = models() / "prtcls1.mdl";
    std::ifstream in(particles);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const std::size_t electron = text.find("|1    |   |e^-");
    ASSERT_NE(electron, std::string::npos);
    // Old and new text are both 14 characters long, so the columns after the changed one keep
    // their places and the error can only be the letter in 'aux'.
    text.replace(electron, 14, "|1    |c  |e^-");  // a letter the table may not use
    std::ofstream(particles) << text;

    ProgramRun run = program.headless("x}}");
    EXPECT_EQ(screen_cells(run, 2, 10, 1), "+");
    EXPECT_NE(run.screen[10].find("Error in table 'Particles' line 2 field 'aux'"), std::string::npos);
    EXPECT_NE(run.screen[11].find(" unexpeted character"), std::string::npos);
    ProgramRun after = program.headless("x}} ");
    EXPECT_FALSE(screen_has(after, "Error in table"));
    EXPECT_TRUE(screen_has(after, "Enter Process"));
}

TEST_F(ModelMenu, DeletingAModelRenumbersTheLastIntoItsPlace) {
    // An installation of two models; the working directory has five.
    fs::path installation = program.workdir() / "installation";
    fs::create_directories(installation / "models");
    fs::copy(fs::path(QUORVEL_SHARE) / "help", installation / "help", fs::copy_options::recursive);
    for (int n = 1; n <= 2; ++n)
        for (const char* table : {"vars", "func", "prtcls", "lgrng"})
            fs::copy_file(models() / (std::string(table) + std::to_string(n) + ".mdl"),
                          installation / "models" / (std::string(table) + std::to_string(n) + ".mdl"));
    // The program now sees an installation that has models 1 and 2 only. Model 3 is therefore
    // offered for deletion, where a delivered model would be offered for restoring.
    program.environment["QUORVEL"] = installation.string();
    program.headless("x]]]}four}]}");
    // One step more than for "four", since that model has moved the CREATE entry from fourth to
    // fifth place.
    program.headless("x]]]]}five}]}");
    ASSERT_EQ(first_line(models() / "vars5.mdl"), "_five");
    ProgramRun asked = program.headless("x]]}]]}");
    EXPECT_TRUE(screen_has(asked, "Delete model?"));
    ProgramRun deleted = program.headless("x]]}]]}y");
    // Five models without the third leave four: the tables numbered 5 become number 3, "four"
    // keeps its number, and the CREATE entry moves up from row 10 to row 9.
    EXPECT_EQ(first_line(models() / "vars3.mdl"), "_five");
    EXPECT_EQ(first_line(models() / "lgrng3.mdl"), "_five");
    EXPECT_FALSE(fs::exists(models() / "vars5.mdl"));
    EXPECT_EQ(screen_cells(deleted, 57, 7, 22), " _five                ");
    EXPECT_EQ(screen_cells(deleted, 57, 9, 22), " CREATE NEW MODEL     ");
}

}  // namespace
