// The model tables menu on the headless screen over the delivered Standard
// Model: an edit saved after the model check, an edit the check refuses and
// the editor reopened at its line and field, discarded edits, viewing.
#include "dialogues/model_tables_menu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "headless_fixture.h"
#include "model_library_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the model tables menu from queued keys and compares three things afterwards: the working
// table files, the tables held in memory and the screens captured on the way. Each test starts
// from its own copy of the delivered tables under model number 1, loaded before any key is taken.
// The keys are queued first because the menu call returns only when it is left, so checks on
// intermediate screens rely on pictures taken by the queued answers. The return value is true in
// the test that saves and false where edits are dropped or only viewed.
constexpr int ctrl_c = 3, ctrl_f = 6;

class ModelTablesMenu : public HeadlessScreen {
protected:
    // The base screen is set up first, then the tables are copied, then loaded, so memory and
    // files agree when a test begins. The copy has no overwrite option, so a table file already
    // present under number 1 would make it throw.
    void SetUp() override {
        HeadlessScreen::SetUp();
        for (int t = 0; t < model_table_count; ++t)
            fs::copy_file(model_file_name(std::string(QUORVEL_SHARE) + "/", t, 2), work_model_file(t, 1));
        load_model_tables(1);
    }
    // The cast keeps a character above 127 from turning into a negative key code where char is
    // signed.
    void type(const std::string& text) {
        for (char c : text) keys({static_cast<unsigned char>(c)});
    }
    // In the editor: find the text, go to the next field and write value over it.
    void replace_next_field(const std::string& found, const std::string& value) {
        // The Tab moves one field on from the match, so the text to find must stand in the field
        // just before the one to change. Ctrl+C comes before the typing so that a shorter value
        // leaves none of the old digits: 91.1880 becomes 91.5 followed by blanks.
        keys({ctrl_f});
        type(found);
        keys({key::enter, key::tab, ctrl_c});
        type(value);
    }
    // Captures code by value because the answer runs later, inside the menu. Pictures are
    // appended, so one run can keep several screens, while shot holds just one.
    void picture_then(int code) {
        answers.push_back([this, code](MouseEvent&) {
            pictures.push_back(screen_text());
            return code;
        });
    }
    // Matches within a single row; a text broken over two rows is not found.
    static bool shows(const std::vector<std::string>& screen, const std::string& text) {
        for (const std::string& line : screen)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string file(int t) const { return ModelLibrary::contents(work_model_file(t, 1)); }

    ModelLibrary library{"model_tables_menu"};
    std::vector<std::vector<std::string>> pictures;
};

TEST_F(ModelTablesMenu, EditedZMassIsSavedAfterTheCheck) {
    const std::string before = file(vars_table);
    snapshot_then(key::enter);
    replace_next_field("MZ", "91.5");
    // The first Esc closes the editor, the second leaves the menu and brings up the question
    // whether to save.
    keys({key::esc, key::esc});
    keys({'y'});
    EXPECT_TRUE(model_tables_menu(1, true));
    EXPECT_EQ(cells(shot, 18, 16, 15), " Variables     ");
    EXPECT_EQ(cells(shot, 18, 17, 15), " Constraints   ");
    const std::string after = file(vars_table);
    EXPECT_NE(after.find("MZ     |91.5            |Z mass"), std::string::npos);
    // Fields have a fixed width, so a new value changes characters but not the length of the file.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(model.parsed_model, 1);
}

TEST_F(ModelTablesMenu, BrokenConstraintIsRefusedAndTheEditorReopensAtItsField) {
    const std::string before = file(func_table);
    keys({key::down, key::enter});
    keys({ctrl_f});
    type("MW/MZ");
    // No Tab here: the text searched for lies in the very field that is rewritten. The new
    // expression ends in an open bracket, which the check must refuse.
    keys({key::enter, ctrl_c});
    type("MW*MZ*CW*(");
    keys({key::esc, key::esc, 'y'});
    snapshot_then(key::enter);  // the check's message
    std::vector<std::string> message;
    // This answer runs at the wait after the message. It moves the message out of shot before shot
    // takes the reopened editor. Capturing by reference works because the locals outlive the menu
    // call below.
    answers.push_back([&](MouseEvent&) {
        message = shot;
        shot = screen_text();
        shot_colours = platform.canvas().colour_lines();
        return static_cast<int>(key::esc);
    });
    keys({key::esc, 'n'});
    EXPECT_FALSE(model_tables_menu(1, true));
    bool named = false;
    for (const std::string& line : message)
        named = named || line.find("Error in table 'Constraints' line 1 field 'Expression'") != std::string::npos;
    EXPECT_TRUE(named);
    // the editor again, on line 1, the expression field current
    EXPECT_EQ(cells(shot, 74, 1, 4), "1   ");
    EXPECT_EQ(colour(shot_colours, 10, 4), "1e");
    EXPECT_EQ(cells(shot, 10, 4, 10), "MW*MZ*CW*(");
    EXPECT_EQ(file(func_table), before);
    EXPECT_NE(model.tables[func_table].rows.front().find("MW/MZ"), std::string::npos);
}

TEST_F(ModelTablesMenu, AnsweringNoDiscardsTheEdits) {
    const std::string before = file(vars_table);
    keys({key::enter});
    replace_next_field("MZ", "1");
    keys({key::esc, key::esc, 'n'});
    EXPECT_FALSE(model_tables_menu(1, true));
    EXPECT_EQ(file(vars_table), before);
    EXPECT_NE(model.tables[vars_table].rows.front().find("GF"), std::string::npos);
    bool restored = false;
    // The name fills characters 0 to 6, so the bar before the value is at index 7, as in "MZ
    // |91.1880 ". Every row is tried, so the place of MZ in the table does not matter.
    for (const std::string& row : model.tables[vars_table].rows) restored = restored || row.find("|91.1880 ") == 7;
    EXPECT_TRUE(restored);
}

TEST_F(ModelTablesMenu, ViewingNeverChangesNorAsks) {
    const std::string before = file(lgrng_table);
    keys({key::down, key::down, key::down, key::enter});
    type("xyz");
    keys({ctrl_c, 4, 14, key::del, key::esc, key::esc});
    EXPECT_FALSE(model_tables_menu(1, false));
    EXPECT_EQ(file(lgrng_table), before);
    // No answer is queued for a save question, and an empty queue shows that the editing keys were
    // taken without effect.
    EXPECT_TRUE(answers.empty());
}

TEST_F(ModelTablesMenu, DuplicateParticleNameIsNamedAndTheMenuComesBack) {
    const std::string before = file(prtcls_table);
    keys({key::down, key::down, key::enter});
    // "Z boson" is the field before the particle's name, so the name Z becomes A, which another
    // row already has.
    replace_next_field("Z boson", "A");
    keys({key::esc, key::esc, 'y'});
    picture_then(key::enter);  // the check's message
    picture_then(key::esc);    // the editor on the particle's field
    picture_then(key::esc);    // the menu again
    keys({'n'});
    EXPECT_FALSE(model_tables_menu(1, true));
    // Must stop the test on a wrong count, since the lines below index the pictures directly.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(shows(pictures[0], "Error in table 'Particles' line 2 field ' P '"));
    EXPECT_TRUE(shows(pictures[0], "duplicate particle name 'A'"));
    EXPECT_EQ(cells(pictures[1], 74, 1, 4), "2   ");
    EXPECT_EQ(cells(pictures[1], 21, 4, 4), "A   ");  // the start line is the top row
    EXPECT_EQ(cells(pictures[2], 18, 18, 15), " Particles     ");
    EXPECT_EQ(file(prtcls_table), before);
    EXPECT_NE(std::next(model.tables[prtcls_table].rows.begin())->find("|Z   |"), std::string::npos);
}

}  // namespace
