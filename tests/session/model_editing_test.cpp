// Editing and viewing the model tables in the real program: the Z mass
// changed through "Edit model" reaches the numerical session and the next
// start; a broken constraint is refused by the model check with the editor
// reopened at its field; F3 shows the tables without changing them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Standard Model (Feynman gauge), "Edit model", the table by its place
// in the tables menu.
std::string to_table(int place) { return "x]}" "]}" + std::string(static_cast<std::size_t>(place - 1), ']') + "}"; }
// In the editor: Find the text, then write value over the field it is in
// (next: over the field after it), leave the editor and the menu, save.
std::string replace(const std::string& found, const std::string& value, bool next) {
    return "\x06" + found + "}" + (next ? "\t" : "") + "\x03" + value + "{{y";
}
// From the model actions menu: e1,E1 -> e2,E2 at 10 GeV to the numerical
// session's "Model parameters".
const std::string to_model_parameters = "}e1,E1 -> e2,E2}10}}}]}]}]]}";

class ModelEditing : public ::testing::Test {
protected:
    ModelEditing() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path model_file(const std::string& table) const { return program.workdir() / "models" / (table + "2.mdl"); }
    ProgramFixture program;
};

TEST_F(ModelEditing, EditedZMassReachesTheNumericalSessionAndTheNextStart) {
    const ProgramRun run = program.headless(to_table(1) + replace("MZ", "91.5", true) + to_model_parameters);
    EXPECT_TRUE(screen_has(run, "MZ= 91.5")) << run.error_text;
    EXPECT_NE(contents(model_file("vars")).find("MZ     |91.5            |"), std::string::npos);

    fs::remove_all(program.workdir() / "tmp");
    fs::create_directories(program.workdir() / "tmp");
    const ProgramRun again = program.headless("x]}" + to_model_parameters);
    EXPECT_TRUE(screen_has(again, "MZ= 91.5"));
}

TEST_F(ModelEditing, BrokenConstraintIsRefusedAndTheEditorReopensThere) {
    const std::string before = contents(model_file("func"));
    const std::string edit = to_table(2) + replace("MW/MZ", "MW|MZ*CW*(", false);
    const ProgramRun refused = program.headless(edit);
    EXPECT_TRUE(screen_has(refused, "Error in table 'Constraints' line 1 field"));
    const ProgramRun reopened = program.headless(edit + "}");
    EXPECT_EQ(screen_cells(reopened, 74, 1, 4), "1   ");
    EXPECT_TRUE(screen_has(reopened, "Constraints"));
    EXPECT_TRUE(screen_has(reopened, "|MW|MZ*CW*("));
    EXPECT_EQ(contents(model_file("func")), before);
}

TEST_F(ModelEditing, F3InTheSquaringAndCalculationMenusChangesNothing) {
    const std::string before = contents(model_file("vars"));
    // typed text, Clr, Del, New, Enter and a resize in the read-only editor
    const std::string tries = "}zz\x03\x04\x0e}\x13" "5}{{";
    // the squaring menu, and the calculation menu after squaring
    const std::vector<std::string> menus = {"x]}}}}}", "x]}}}}}}"};
    // Each run from the start, not from where the run before it stopped.
    auto fresh_run = [&](const std::string& keys) {
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "tmp");
        return program.headless(keys);
    };
    for (const std::string& menu : menus) {
        const ProgramRun run = fresh_run(menu + "3" + tries);
        EXPECT_FALSE(screen_has(run, "Save corrections"));
        EXPECT_EQ(contents(model_file("vars")), before);
        const ProgramRun shown = fresh_run(menu + "3}");
        EXPECT_TRUE(screen_has(shown, "Variables"));
        EXPECT_TRUE(screen_has(shown, "MZ     |91.1880"));
    }
}

}  // namespace
