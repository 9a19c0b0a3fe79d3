// The model list, new models from templates, and deleting or restoring
// models, in temporary working and installation directories.  The questions
// around them are tested with the model menu's dialogues.
#include "model/model_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model_library_fixture.h"

namespace {

namespace fs = std::filesystem;

class ModelList : public ::testing::Test {
protected:
    ModelLibrary library{"model_list"};
    static std::string item(const std::string& name) { return ModelLibrary::item(name); }
};

TEST_F(ModelList, ListsTheConsecutiveModelsAndTheCreateItem) {
    ModelLibrary::write_work_models(3);
    ModelLibrary::write_model(work_paths.work_prefix, 5, "After a gap");  // not reached
    std::ofstream(work_model_file(vars_table, 2)) << "   A model name longer than twenty-one characters  \n";
    EXPECT_EQ(build_model_list(), 3);
    EXPECT_EQ(model_menu_text(), std::string(1, 22) + item("Model 1") + " A model name longer t" + item("Model 3") +
                                     " CREATE NEW MODEL     ");
    EXPECT_EQ(model_menu_item(3), item("Model 3"));
    EXPECT_EQ(model_menu_item(4), " CREATE NEW MODEL     ");
    EXPECT_EQ(model_menu_item(5), "");
    EXPECT_EQ(model_templates_text(3), std::string(1, 22) + item("Model 1") + " A model name longer t" + item("Model 3"));
}

TEST_F(ModelList, NinetyTwoModelsLeaveNoRoomToCreate) {
    for (int n = 1; n <= 93; ++n) std::ofstream(work_model_file(vars_table, n)) << "M" << n << "\n";
    EXPECT_EQ(build_model_list(), 92);
    EXPECT_EQ(model_menu_text().size(), 1u + 92 * 22);
    EXPECT_EQ(model_menu_item(92), item("M92"));
}

// The new model is written after the last listed one; the list is rebuilt,
// so a model beyond a gap that it closes is listed too.
TEST_F(ModelList, NewModelClosesTheGapAfterTheLast) {
    ModelLibrary::write_work_models(3);
    ModelLibrary::write_model(work_paths.work_prefix, 5, "After a gap");
    const ModelListChange made = create_model("_new", 2);
    EXPECT_EQ(made.model, 4);
    EXPECT_EQ(made.count, 5);
    EXPECT_EQ(model_menu_item(4), item("_new"));
    EXPECT_EQ(model_menu_item(5), item("After a gap"));
    const std::string expected = ModelLibrary::contents(work_model_file(prtcls_table, 2));
    EXPECT_EQ(ModelLibrary::contents(work_model_file(prtcls_table, 4)),
              "_new" + expected.substr(expected.find('\n')));
}

TEST_F(ModelList, OnlyModelsOfTheInstallationAreDelivered) {
    ModelLibrary::write_work_models(2);
    ModelLibrary::write_model(work_paths.install_prefix, 2, "Delivered");
    EXPECT_FALSE(is_delivered_model(1));
    EXPECT_TRUE(is_delivered_model(2));
    model.parsed_model = 2;
    restore_delivered_model(2);
    for (int t = 0; t < model_table_count; ++t)
        EXPECT_EQ(ModelLibrary::contents(work_model_file(t, 2)), ModelLibrary::contents(installed_model_file(t, 2)))
            << model_table_names[t];
    EXPECT_EQ(model.parsed_model, 0);
}

TEST_F(ModelList, DeletedFilesLeaveNoGap) {
    ModelLibrary::write_work_models(4);
    model.parsed_model = 4;
    EXPECT_EQ(delete_model_files(2), 3);
    EXPECT_EQ(model.parsed_model, 0);
    EXPECT_EQ(model_menu_item(2), item("Model 4"));
    for (int t = 0; t < model_table_count; ++t) EXPECT_FALSE(fs::exists(work_model_file(t, 4)));
    EXPECT_EQ(delete_model_files(3), 2);  // the last one is only deleted
    EXPECT_EQ(model_menu_item(2), item("Model 4"));
}

}  // namespace
