// The four tables of a model: files, the parse with and without check mode,
// the error text and the column positions.
#include "model/model_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "algebra/symbolic_state.h"
#include "base/work_paths.h"
#include "model/parameters.h"
#include "model_fixture.h"
#include "work_directory.h"

namespace {

using namespace model_test;

TEST_F(ModelTest, TheSampleModelPassesEveryCheck) {
    EXPECT_EQ(check_error(rows), "");
    EXPECT_EQ(model.parsed_model, 1);
}

ModelRows with_vars_row(std::vector<std::string> row) {
    ModelRows r;
    r.vars.push_back(std::move(row));
    return r;
}
ModelRows with_func_row(std::vector<std::string> row) {
    ModelRows r;
    r.func.push_back(std::move(row));
    return r;
}

struct BothModesCase {
    const char* story;
    ModelRows rows;
    std::string error;  // the same with check off and on
};

// Every check runs with check off too: the model menu prepares the model
// for a calculation with check off.  A malformed value once loaded as its
// numeric prefix there.
TEST_F(ModelTest, ChecksRunWithAndWithoutCheckMode) {
    const std::vector<BothModesCase> cases = {
        {"a malformed value", with_vars_row({"a", "1.5x"}),
         "Error in table 'Variables' line 10 field 'Value' $ wrong number '1.5x'$"},
        {"a func name that is no identifier", with_func_row({"2f", "1"}),
         "Error in table 'Constraints' line 2 field 'Name' $ incorrect name '2f'$"},
        {"a second GG", with_vars_row({"GG", "1"}),
         "Error in table 'Variables' line 10 field 'Name' $ duplicate name 'GG'$"},
    };
    for (const BothModesCase& c : cases) {
        for (bool check : {false, true}) {
            use_model(c.rows);
            EXPECT_EQ(parse_model(test_model, check), 0) << c.story;
            EXPECT_EQ(model.error_text, c.error) << c.story << (check ? " with check on" : " with check off");
        }
    }
}

TEST_F(ModelTest, FaultyFuncExpressionIsReportedWithLineFieldAndPosition) {
    rows.func = {{"f1", "2*SW"}, {"f2", "SW*SW"}, {"f3", "EE/SW #"}};
    EXPECT_EQ(check_error(rows), "Error in table 'Constraints' line 3 field 'Expression'$position 7: Operation expected$");
}

TEST_F(ModelTest, UncheckedParseOfTheParsedModelDoesNothing) {
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, false), 1);
    model.parameters.clear();
    EXPECT_EQ(parse_model(test_model, false), 1);
    EXPECT_TRUE(model.parameters.empty());
    EXPECT_EQ(parse_model(test_model, true), 1);  // check mode always parses
    EXPECT_FALSE(model.parameters.empty());
}

// The lists belong to the model number they were parsed for; the tables of
// another number are parsed again.
TEST_F(ModelTest, UncheckedParseOfAnotherModelParsesAgain) {
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, false), 1);
    model.parameters.clear();
    EXPECT_EQ(parse_model(test_model + 1, false), 1);
    EXPECT_FALSE(model.parameters.empty());
    EXPECT_EQ(model.parsed_model, test_model + 1);
}

// Regression: a failed check of an edited model used to leave the model
// marked as parsed, so the next unchecked parse kept the discarded lists.
TEST_F(ModelTest, FailedParseLeavesTheModelUnparsed) {
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, false), 1);
    model.tables[vars_table] = make_table("Variables", vars_header, with_vars_row({"a", "1.5x"}).vars);
    EXPECT_EQ(parse_model(test_model, true), 0);
    EXPECT_EQ(model.parsed_model, 0);
    EXPECT_EQ(parse_model(test_model, false), 0);
    EXPECT_NE(model.error_text, "");
    EXPECT_TRUE(model.parameters.empty());
}

TEST_F(ModelTest, ErrorTextIsEmptiedByTheNextParse) {
    rows.vars.push_back({"1a", "1"});
    EXPECT_NE(check_error(rows), "");
    model.tables[vars_table].rows.pop_back();
    EXPECT_EQ(parse_model(test_model, true), 1);
    EXPECT_EQ(model.error_text, "");
}

TEST(ColumnStart, PositionsJustAfterTheSeparators) {
    const std::string header = "Name |Value |x|";
    const std::vector<std::pair<int, std::size_t>> cases = {{0, 0}, {1, 6}, {2, 13}, {3, 15}, {4, 15}, {9, 15}};
    for (auto [k, expected] : cases) EXPECT_EQ(column_start(header, k), expected) << "k = " << k;
}

TEST(RowField, FieldsAreTheTrimmedTextsBetweenSeparators) {
    const std::string row = " e1 |\tE1|  |last field  ";
    EXPECT_EQ(row_field(row, 1), "e1");
    EXPECT_EQ(row_field(row, 2), "E1");
    EXPECT_EQ(row_field(row, 3), "");
    EXPECT_EQ(row_field(row, 4), "last field");
    EXPECT_EQ(row_field(row, 5), "");
}

// The text of a table error, in both formats; the session shows it in a
// box (see the model menu's dialogue tests).
class TableError : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model.table_title = "Particles";
        model.line = 2;
    }
};

TEST_F(TableError, PlainMessage) {
    table_error("aux", "Massless vector boson must$ be a gauge particle");
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field 'aux' $ Massless vector boson must$ be a gauge particle$");
}

TEST_F(TableError, ParserMessageWithItsPosition) {
    symbolic.parse = {parse_undefined_identifier, 4};
    table_error("Expression", "*");
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field 'Expression'$position 4: Undefined identifier$");
}

TEST_F(TableError, CodesOutsideTheTableReadAsSyntaxError) {
    symbolic.parse = {40, 1};
    table_error("Factor", "*");
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field 'Factor'$position 1: Syntax error$");
}

// Model files in the "models" directory of a temporary working directory.
class ModelFiles : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        std::filesystem::create_directories(models);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(models / name) << text; }
    std::string read(const std::string& name) {
        std::ifstream file(models / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    WorkDirectory work{"model_files"};
    std::filesystem::path models = work.path() / "models";
};

TEST_F(ModelFiles, FileNamesCarryTableNameAndNumber) {
    EXPECT_EQ(work_model_file(vars_table, 7), work_paths.work_prefix + "models/vars7.mdl");
    EXPECT_EQ(model_file_name("/opt/q/", lgrng_table, 12), "/opt/q/models/lgrng12.mdl");
    EXPECT_EQ(model_file_name("./", prtcls_table, 1), "./models/prtcls1.mdl");
    EXPECT_EQ(model_file_name("./", func_table, 1), "./models/func1.mdl");
}

// A final "|" of a row, text after the header's last "|" and everything
// after an "=" line do not survive loading and saving.
TEST_F(ModelFiles, LoadingAndSavingKeepOnlyWhatTheHeaderCovers) {
    write("vars1.mdl",
          "My model\nVariables\nName |Value |comment\n"
          "a    |1     |\n"
          "b    |2|\n"
          "==================\n"
          "c    |3     |\n");
    write("func1.mdl", "My model\nConstraints\nName |Expression |\n=================\n");
    model.parsed_model = 1;
    load_model_tables(1);
    EXPECT_EQ(model.parsed_model, 0);
    const Table& vars = model.tables[vars_table];
    EXPECT_EQ(vars.name, "My model");
    EXPECT_EQ(vars.header, "Name |Value |");
    ASSERT_EQ(vars.rows.size(), 2u);
    EXPECT_EQ(vars.rows.front(), "a    |1      ");
    EXPECT_EQ(vars.rows.back(), "b    |2|     ");
    EXPECT_TRUE(model.tables[func_table].rows.empty());
    EXPECT_TRUE(model.tables[prtcls_table].rows.empty());  // a missing file reads as an empty table

    ASSERT_TRUE(save_model_tables(2));
    EXPECT_EQ(read("vars2.mdl"), "My model\nVariables\nName |Value |\na    |1      \nb    |2|     \n=============\n");
}

}  // namespace
