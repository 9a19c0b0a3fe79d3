// The model list, new models from templates, and deleting or restoring
// models, in temporary working and installation directories.
#include "model/model_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless_fixture.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;

class ModelList : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        saved_paths = work_paths;
        saved_model = session.model;
        root = fs::temp_directory_path() / ("quorvel_model_list_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work" / "models");
        fs::create_directories(root / "install" / "models");
        work_paths.work_prefix = (root / "work").string() + "/";
        work_paths.install_prefix = (root / "install").string() + "/";
        model = ModelState{};
    }
    void TearDown() override {
        fs::remove_all(root);
        work_paths = saved_paths;
        session.model = saved_model;
        model = ModelState{};
        HeadlessScreen::TearDown();
    }

    // Model number in a directory: four small tables whose lines name it.
    static void write_model(const std::string& prefix, int number, const std::string& name) {
        for (int t = 0; t < model_table_count; ++t) {
            std::ofstream file(model_file_name(prefix, t, number));
            file << name << "\n" << model_table_names[t] << " of " << name << "\nName |Value |\n";
            if (t == vars_table) file << "a    |" << number << "      \n";  // the header's width
            file << "=============\n";
        }
    }
    void write_work_models(int count) {
        for (int n = 1; n <= count; ++n) write_model(work_paths.work_prefix, n, "Model " + std::to_string(n));
    }
    static std::string contents(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static std::string item(const std::string& name) {
        std::string text = " " + name;
        text.resize(22, ' ');
        return text;
    }

    fs::path root;
    WorkPaths saved_paths;
    int saved_model = 1;
};

TEST_F(ModelList, ListsTheConsecutiveModelsAndTheCreateItem) {
    write_work_models(3);
    write_model(work_paths.work_prefix, 5, "After a gap");  // not reached
    std::ofstream(work_model_file(vars_table, 2)) << "   A model name longer than twenty-one characters  \n";
    build_model_list();
    EXPECT_EQ(session.model_count, 3);
    EXPECT_EQ(model_menu_text(), std::string(1, 22) + item("Model 1") + " A model name longer t" + item("Model 3") +
                                     " CREATE NEW MODEL     ");
    EXPECT_EQ(model_menu_item(3), item("Model 3"));
    EXPECT_EQ(model_menu_item(4), " CREATE NEW MODEL     ");
    EXPECT_EQ(model_menu_item(5), "");
}

TEST_F(ModelList, NinetyTwoModelsLeaveNoRoomToCreate) {
    for (int n = 1; n <= 93; ++n) std::ofstream(work_model_file(vars_table, n)) << "M" << n << "\n";
    build_model_list();
    EXPECT_EQ(session.model_count, 92);
    EXPECT_EQ(model_menu_text().size(), 1u + 92 * 22);
    EXPECT_EQ(model_menu_item(92), item("M92"));
}

TEST_F(ModelList, NewModelFromATemplateIsListedLast) {
    write_work_models(3);
    build_model_list();
    session.model = 4;
    keys({'S', 'M', '1', key::enter, key::down});
    snapshot_then(key::enter);
    ASSERT_EQ(new_model(), 1);
    EXPECT_EQ(cells(shot, 1, 7, 12), "Model name :");
    EXPECT_NE(shot[8].find("Choose a template"), std::string::npos);
    EXPECT_EQ(cells(shot, 6, 12, 22), item("Model 2"));

    EXPECT_EQ(session.model, 4);
    EXPECT_EQ(session.model_count, 4);
    EXPECT_EQ(model_menu_item(4), item("_SM1"));
    for (int t = 0; t < model_table_count; ++t) {
        std::string text = contents(work_model_file(t, 4));
        std::string expected = contents(work_model_file(t, 2));
        expected.replace(0, expected.find('\n'), "_SM1");
        EXPECT_EQ(text, expected) << model_table_names[t];
    }
}

// Regression: the new model was saved under whatever number was current,
// so a wrong current number overwrote an existing model.
TEST_F(ModelList, NewModelNeverOverwritesAnExistingOne) {
    write_work_models(2);
    session.model = 1;
    keys({'x', key::enter, key::enter});
    ASSERT_EQ(new_model(), 1);
    EXPECT_EQ(session.model, 3);
    build_model_list();
    EXPECT_EQ(model_menu_item(1), item("Model 1"));
    EXPECT_EQ(model_menu_item(3), item("_x"));
}

TEST_F(ModelList, LeavingTheDialogueMakesNoModel) {
    write_work_models(2);
    keys({key::esc});
    EXPECT_EQ(new_model(), 0);
    keys({' ', ' ', key::enter});  // a name of blanks only
    EXPECT_EQ(new_model(), 0);
    keys({'x', key::enter, key::esc});
    EXPECT_EQ(new_model(), 0);
    EXPECT_FALSE(fs::exists(work_model_file(vars_table, 3)));
    EXPECT_EQ(session.model_count, 2);
}

TEST_F(ModelList, DeliveredModelIsOfferedForRestoreAndNeverDeleted) {
    write_work_models(3);
    write_model(work_paths.install_prefix, 2, "Delivered");
    const std::string edited = contents(work_model_file(lgrng_table, 2));

    snapshot_then('n');
    EXPECT_EQ(delete_model(2), 0);
    EXPECT_EQ(cells(shot, 44, 10, 1), "+");
    EXPECT_NE(shot[10].find("This model can not be deleted."), std::string::npos);
    EXPECT_NE(shot[11].find("Restore original version?"), std::string::npos);
    EXPECT_EQ(contents(work_model_file(lgrng_table, 2)), edited);

    model.parsed_model = 2;
    keys({'y'});
    EXPECT_EQ(delete_model(2), 0);
    for (int t = 0; t < model_table_count; ++t)
        EXPECT_EQ(contents(work_model_file(t, 2)), contents(installed_model_file(t, 2))) << model_table_names[t];
    EXPECT_EQ(model.parsed_model, 0);
    build_model_list();
    EXPECT_EQ(session.model_count, 3);
}

TEST_F(ModelList, DeletingAModelMovesTheLastIntoItsPlace) {
    write_work_models(5);
    const std::string last_func = contents(work_model_file(func_table, 5));
    snapshot_then('y');
    EXPECT_EQ(delete_model(3), 1);
    EXPECT_EQ(cells(shot, 56, 10, 1), "+");
    EXPECT_NE(shot[10].find("Delete model?"), std::string::npos);

    EXPECT_EQ(session.model_count, 4);
    EXPECT_EQ(model_menu_item(3), item("Model 5"));
    EXPECT_EQ(contents(work_model_file(func_table, 3)), last_func);
    for (int t = 0; t < model_table_count; ++t) EXPECT_FALSE(fs::exists(work_model_file(t, 5)));

    keys({'y'});
    EXPECT_EQ(delete_model(4), 1);  // the last one is only deleted
    EXPECT_EQ(session.model_count, 3);
    EXPECT_EQ(model_menu_item(3), item("Model 5"));

    keys({'n'});
    EXPECT_EQ(delete_model(1), 0);
    EXPECT_EQ(session.model_count, 3);
}

}  // namespace
