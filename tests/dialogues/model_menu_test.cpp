// The dialogues of the model menu on the headless screen: the name and the
// template of a new model, the questions before deleting or restoring a
// model, and the box of a table error when the chosen model is prepared.
#include "dialogues/model_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "model_fixture.h"
#include "model_library_fixture.h"

namespace {

namespace fs = std::filesystem;

// Numbered models are written as table files, the dialogue is run with queued keys, and the
// returned change, the menu items and the files are compared with what the answers should have
// caused. In the returned change, model is the number made or deleted, or 0 when neither happened,
// and count is the length of the list afterwards. Keys must be queued in the order in which the
// dialogue asks, and a snapshot shows the screen just before its key takes effect. The second half
// damages a table in memory and checks the error text and its box.
class ModelMenuDialogue : public HeadlessScreen {
protected:
    ModelLibrary library{"model_menu"};
    static std::string item(const std::string& name) { return ModelLibrary::item(name); }
    static std::string contents(const std::string& path) { return ModelLibrary::contents(path); }
};

TEST_F(ModelMenuDialogue, NewModelFromATemplateIsListedLast) {
    ModelLibrary::write_work_models(3);
    // The name is typed and confirmed, then one step down moves the template menu from the first
    // model to the second. The snapshot is taken there, before enter chooses it.
    keys({'S', 'M', '1', key::enter, key::down});
    snapshot_then(key::enter);
    const ModelListChange made = new_model();
    ASSERT_EQ(made.model, 4);
    EXPECT_EQ(cells(shot, 1, 7, 12), "Model name :");
    EXPECT_NE(shot[8].find("Choose a template"), std::string::npos);
    EXPECT_EQ(cells(shot, 6, 12, 22), item("Model 2"));

    EXPECT_EQ(made.count, 4);
    // The name is stored with an underscore in front of what was typed.
    EXPECT_EQ(model_menu_item(4), item("_SM1"));
    for (int t = 0; t < model_table_count; ++t) {
        std::string text = contents(work_model_file(t, 4));
        std::string expected = contents(work_model_file(t, 2));
        // The copy may differ from its template in the first line only, the one with the model's
        // name. Replacing up to the newline leaves the rest to be compared character by character.
        expected.replace(0, expected.find('\n'), "_SM1");
        EXPECT_EQ(text, expected) << model_table_names[t];
    }
}

// Regression: the new model was saved under whatever number was current,
// so a wrong current number overwrote an existing model.
TEST_F(ModelMenuDialogue, NewModelNeverOverwritesAnExistingOne) {
    ModelLibrary::write_work_models(2);
    // The second enter takes the first template on offer.
    keys({'x', key::enter, key::enter});
    ASSERT_EQ(new_model().model, 3);
    // The list is built again from the files, so the names checked are those on disk and not those
    // the dialogue left in memory.
    build_model_list();
    EXPECT_EQ(model_menu_item(1), item("Model 1"));
    EXPECT_EQ(model_menu_item(3), item("_x"));
}

TEST_F(ModelMenuDialogue, LeavingTheDialogueMakesNoModel) {
    ModelLibrary::write_work_models(2);
    keys({key::esc});
    EXPECT_EQ(new_model().model, 0);
    keys({' ', ' ', key::enter});  // a name of blanks only
    EXPECT_EQ(new_model().model, 0);
    // Here the name is accepted and the template menu is left, so no table of a third model may
    // exist yet.
    keys({'x', key::enter, key::esc});
    const ModelListChange left = new_model();
    EXPECT_EQ(left.model, 0);
    EXPECT_FALSE(fs::exists(work_model_file(vars_table, 3)));
    EXPECT_EQ(left.count, 2);
}

TEST_F(ModelMenuDialogue, DeliveredModelIsOfferedForRestoreAndNeverDeleted) {
    ModelLibrary::write_work_models(3);
    // A model with the same number under the install prefix is what makes model 2 a delivered one.
    // Its name differs from the work copy, so a restore shows in the files.
    ModelLibrary::write_model(work_paths.install_prefix, 2, "Delivered");
    // Read before the question, to prove that the answer n leaves the work copy as it was.
    const std::string edited = contents(work_model_file(lgrng_table, 2));

    snapshot_then('n');
    EXPECT_EQ(delete_model(2).model, 0);
    EXPECT_EQ(cells(shot, 44, 10, 1), "+");
    EXPECT_NE(shot[10].find("This model can not be deleted."), std::string::npos);
    EXPECT_NE(shot[11].find("Restore original version?"), std::string::npos);
    EXPECT_EQ(contents(work_model_file(lgrng_table, 2)), edited);

    // Pretends that model 2 is the parsed one. Restoring replaces its tables, so the number must
    // go back to 0, or the old parse would pass for the restored model.
    model.parsed_model = 2;
    keys({'y'});
    const ModelListChange restored = delete_model(2);
    // A restore deletes nothing, so the model number is 0 and the count stays at 3.
    EXPECT_EQ(restored.model, 0);
    for (int t = 0; t < model_table_count; ++t)
        EXPECT_EQ(contents(work_model_file(t, 2)), contents(installed_model_file(t, 2))) << model_table_names[t];
    EXPECT_EQ(model.parsed_model, 0);
    EXPECT_EQ(restored.count, 3);
    EXPECT_EQ(build_model_list(), 3);
}

TEST_F(ModelMenuDialogue, DeletingAModelMovesTheLastIntoItsPlace) {
    ModelLibrary::write_work_models(5);
    // Read before the deletion, because afterwards the files numbered 5 are gone.
    const std::string last_func = contents(work_model_file(func_table, 5));
    snapshot_then('y');
    ModelListChange deleted = delete_model(3);
    EXPECT_EQ(deleted.model, 3);
    EXPECT_EQ(cells(shot, 56, 10, 1), "+");
    EXPECT_NE(shot[10].find("Delete model?"), std::string::npos);

    EXPECT_EQ(deleted.count, 4);
    // The numbers must stay without a gap: of models 1 to 5 without 3, the fifth takes number 3
    // and the fourth keeps its own.
    EXPECT_EQ(model_menu_item(3), item("Model 5"));
    EXPECT_EQ(contents(work_model_file(func_table, 3)), last_func);
    for (int t = 0; t < model_table_count; ++t) EXPECT_FALSE(fs::exists(work_model_file(t, 5)));

    keys({'y'});
    deleted = delete_model(4);  // the last one is only deleted
    EXPECT_EQ(deleted.model, 4);
    EXPECT_EQ(deleted.count, 3);
    EXPECT_EQ(model_menu_item(3), item("Model 5"));

    keys({'n'});
    // Answering n must leave the count at the 3 that the two deletions left.
    deleted = delete_model(1);
    EXPECT_EQ(deleted.model, 0);
    EXPECT_EQ(deleted.count, 3);
}

// The box of a table error at column 2, row 10, in both formats; the screen
// under it comes back when a key is pressed.
class TableErrorBox : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        // The parsed model and the error text live in this global, so both are reset before and
        // after each test.
        model = ModelState{};
    }
    void TearDown() override {
        model = ModelState{};
        HeadlessScreen::TearDown();
    }
    // Starts as a set of tables that loads without error. A test changes a row before handing the
    // set to use_model.
    model_test::ModelRows rows;
};

TEST_F(TableErrorBox, PlainMessageAtColumnTwoRowTen) {
    rows.prtcls[1][7] = "c";  // an internal letter, refused even without the check
    model_test::use_model(rows);
    const auto before = screen_text();
    snapshot_then(' ');
    EXPECT_FALSE(prepare_model(1));
    // The dollar signs divide the text into the lines of the box: the part before the first is on
    // row 10, the next on row 11.
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field 'aux' $ unexpeted character$");
    // Stops the test if no box asked for a key, since the rows below are read by index.
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(cells(shot, 2, 10, 1), "+");
    EXPECT_NE(shot[10].find("Error in table 'Particles' line 2 field 'aux'"), std::string::npos);
    EXPECT_NE(shot[11].find(" unexpeted character"), std::string::npos);
    EXPECT_NE(shot[12].find("Press any key"), std::string::npos);
    EXPECT_EQ(screen_text(), before);
}

TEST_F(TableErrorBox, ParserMessageWithItsPosition) {
    // The added row is the tenth of its table. In m1.m2 the dot is the third character, which is
    // the position the message gives.
    rows.lgrng.push_back({"Z", "Z", "H", "", "EE+SW", "m1.m2"});
    model_test::use_model(rows);
    snapshot_then(' ');
    EXPECT_FALSE(prepare_model(1));
    EXPECT_EQ(model.error_text, "Error in table 'Vertices' line 10 field 'Factor'$position 3: Unexpected operation$");
    EXPECT_NE(shot[10].find("Error in table 'Vertices' line 10 field 'Factor'"), std::string::npos);
    EXPECT_NE(shot[11].find("position 3: Unexpected operation"), std::string::npos);
}

TEST_F(TableErrorBox, AModelThatLoadsShowsNoBox) {
    model_test::use_model(rows);
    const auto before = screen_text();
    EXPECT_TRUE(prepare_model(1));  // no key is asked for
    EXPECT_EQ(screen_text(), before);
    // A successful preparation records the model's number as the parsed one.
    EXPECT_EQ(model.parsed_model, 1);
}

}  // namespace
