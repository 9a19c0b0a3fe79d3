// Bad values in the model tables, each refused by the parse with its table,
// line and field, on the model menu's path to a calculation (check off) as
// well as in the full check; and model files cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/work_paths.h"
#include "model/model_tables.h"
#include "model_fixture.h"
#include "work_directory.h"

namespace {

using namespace model_test;

// A change of the sample model: row `line` (from 1) of a table replaced by
// a row text, or the text appended when line is 0.  Each once parsed, gave
// a value of 0 or a prefix of the field, or failed only in a later stage.
struct BadValue {
    const char* story;
    ModelTable table;
    int line;
    // May hold two rows joined by a newline, as the constraints defined by each other do; they
    // become separate rows when the text is read again.
    std::string row;
    // The complete error text, compared for equality, so the '$' marks and the spaces around them
    // count.
    std::string error;
};

// These prefixes stop just before the line number, which the cases below append. They have to stay
// above bad_values: objects at namespace scope in one file are built in the order of their
// definitions, and the table copies these strings while it is being built.
const std::string vars_error = "Error in table 'Variables' line ";
const std::string func_error = "Error in table 'Constraints' line ";
const std::string prtcls_error = "Error in table 'Particles' line ";
const std::string lgrng_error = "Error in table 'Vertices' line ";

std::string vars_row(const std::string& name, const std::string& value) { return row_of(vars_header, {name, value}); }
std::string func_row(const std::string& name, const std::string& text) { return row_of(func_header, {name, text}); }
std::string prtcls_row(const std::vector<std::string>& fields) { return row_of(prtcls_header, fields); }
std::string higgs_with(std::size_t field, const std::string& value) {
    std::vector<std::string> higgs = base_prtcls()[6];
    higgs[field] = value;
    return prtcls_row(higgs);
}

const std::vector<BadValue> bad_values = {
    {"a word for the Z mass", vars_table, 3, vars_row("MZ", "abc"), vars_error + "3 field 'Value' $ wrong number 'abc'$"},
    {"an empty value", vars_table, 3, vars_row("MZ", ""), vars_error + "3 field 'Value' $ wrong number ''$"},
    {"a decimal comma", vars_table, 7, vars_row("Me", "0,1056"), vars_error + "7 field 'Value' $ wrong number '0,1056'$"},
    {"a bare name", vars_table, 3, vars_row("MZ", "MW"), vars_error + "3 field 'Value' $ wrong number 'MW'$"},
    {"a number with text after it", vars_table, 7, vars_row("Me", "0.105abc"),
     vars_error + "7 field 'Value' $ wrong number '0.105abc'$"},
    {"a value past the range of doubles", vars_table, 3, vars_row("MZ", "1e999"),
     vars_error + "3 field 'Value' $ wrong number '1e999'$"},
    {"a value moved out of its column", vars_table, 3, "MZ    |91.1  |91.187",
     vars_error + "3 field 'Value' $ a '|' of this field is not under the header's$"},
    {"a duplicate variable", vars_table, 0, vars_row("MZ", "91"), vars_error + "10 field 'Name' $ duplicate name 'MZ'$"},
    {"a variable named like a function of the parser", vars_table, 0, vars_row("sqrt", "2"),
     vars_error + "10 field 'Name' $ incorrect name 'sqrt'$"},
    {"a variable named as the Dirac matrix", vars_table, 0, vars_row("g", "2"),
     vars_error + "10 field 'Name' $ incorrect name 'g'$"},
    {"a variable named as the imaginary unit", vars_table, 0, vars_row("i", "2"),
     vars_error + "10 field 'Name' $ incorrect name 'i'$"},
    {"a variable row without its value", vars_table, 0, "MX",
     vars_error + "10 field 'Value' $ the row ends before this field$"},
    {"a constraint shadowing a variable", func_table, 0, func_row("EE", "EE*1"),
     func_error + "2 field 'Name' $ duplicate name 'EE'$"},
    {"a constraint shadowing a variable in other letter case", func_table, 0, func_row("mz", "2"),
     func_error + "2 field 'Name' $ duplicate name 'mz'$"},
    {"a constraint defined by itself", func_table, 0, func_row("XX", "XX*1"),
     func_error + "2 field 'Expression'$position 3: Undefined identifier$"},
    {"constraints defined by each other", func_table, 0, func_row("F1", "F2") + "\n" + func_row("F2", "F1"),
     func_error + "2 field 'Expression'$position 3: Undefined identifier$"},
    {"a truncated expression", func_table, 0, func_row("XX", "sqrt(4*"),
     func_error + "2 field 'Expression'$position 8: Syntax error$"},
    {"a constraint named as a function of the parser", func_table, 0, func_row("sqrt", "4"),
     func_error + "2 field 'Name' $ incorrect name 'sqrt'$"},
    {"a constraint named as the strong coupling", func_table, 0, func_row("GG", "1"),
     func_error + "2 field 'Name' $ name 'GG' is kept for the vars table$"},
    {"a constraint without its expression column", func_table, 0, "XX",
     func_error + "2 field 'Expression' $ the row ends before this field$"},
    {"a particle row cut after the spin column", prtcls_table, 7, row_of(prtcls_header, {"Higgs", "H", "H"}) + "0",
     prtcls_error + "7 field 'mass' $ the row ends before this field$"},
    {"a particle row cut before its LaTeX texts", prtcls_table, 7,
     row_of(prtcls_header, {"Higgs", "H", "H", "0", "MH", "0", "1"}) + " ",
     prtcls_error + "7 field '> LaTeX(A) <' $ the row ends before this field$"},
    {"colour 9", prtcls_table, 7, higgs_with(6, "9"), prtcls_error + "7 field 'color' $ value out of range$"},
    {"colour -3 in the table", prtcls_table, 7, higgs_with(6, "-3"), prtcls_error + "7 field 'color' $ value out of range$"},
    {"spin 3/2", prtcls_table, 7, higgs_with(3, "3"), prtcls_error + "7 field '2*spin' $ value out of range$"},
    {"spin written with text after it", prtcls_table, 7, higgs_with(3, "0x"),
     prtcls_error + "7 field '2*spin' $ number expected$"},
    {"a mass naming no parameter", prtcls_table, 7, higgs_with(4, "MX"), prtcls_error + "7 field 'mass' $ unknown variable MX$"},
    {"the imaginary unit as mass", prtcls_table, 7, higgs_with(4, "i"), prtcls_error + "7 field 'mass' $ unknown variable i$"},
    {"a width naming no parameter", prtcls_table, 7, higgs_with(5, "wX"), prtcls_error + "7 field 'width' $ unknown variable wX$"},
    {"an aux field of two letters", prtcls_table, 7, higgs_with(7, "*x"), prtcls_error + "7 field 'aux' $ unexpeted character$"},
    {"a particle name with a comma", prtcls_table, 7, higgs_with(1, "H,"),
     prtcls_error + "7 field ' P ' $ incorrect particle name 'H,'$"},
    {"a vertex row cut after its particles", lgrng_table, 1, row_of(lgrng_header, {"E1", "e1", "A"}),
     lgrng_error + "1 field 'Factor' $ the row ends before this field$"},
    {"a vertex whose factor names no parameter", lgrng_table, 1, row_of(lgrng_header, {"E1", "e1", "A", "", "-XX", "G(m3)"}),
     lgrng_error + "1 field 'Factor' $ unknown variable 'XX'$"},
};

// The table with the change made, read again from the text of its file.
Table changed(const Table& table, int line, const std::string& row) {
    // Going through text rather than editing the rows in place lets a row that is cut or has a
    // misplaced '|' meet the table reader as it would from a file.
    std::string text = table.name + "\n" + table.title + "\n" + table.header + "\n";
    // Starts at 1 to match the numbering of BadValue, so a line of 0 equals no row and the loop
    // then keeps the old rows as they were.
    int k = 1;
    for (const std::string& old : table.rows) text += (k++ == line ? row : old) + "\n";
    if (line == 0) text += row + "\n";
    // The closing line has to be there, or the table would count as cut short and hide the error
    // the case is about.
    return table_from_text(text + std::string(table.width(), '=') + "\n");
}

TEST_F(ModelTest, BadValuesAreRefusedWithTableLineAndField) {
    for (const BadValue& c : bad_values) {
        // Both settings must give the same text: a fault found only by the full check would slip
        // through on the way to a calculation.
        for (bool check : {false, true}) {
            // Starts again from the sample rows on each pass. Otherwise the second pass would
            // change a table that was already changed, and an appended row would be there twice.
            use_model(rows);
            model.tables[c.table] = changed(model.tables[c.table], c.line, c.row);
            EXPECT_EQ(parse_model(test_model, check), 0) << c.story;
            EXPECT_EQ(model.error_text, c.error) << c.story << (check ? " (check on)" : " (check off)");
        }
    }
}

// Numbers in every accepted form are read whole.
TEST_F(ModelTest, ValuesAreTheWholeField) {
    rows.vars.push_back({"a", "-1.5e-3"});
    rows.vars.push_back({"b", ".25"});
    use_model(rows);
    // Stops here on a refusal, since the values looked up below would mean nothing.
    ASSERT_EQ(parse_model(test_model, false), 1) << model.error_text;
    // Exact equality is meant: a reader that stopped at a prefix such as -1.5 would fail here, and
    // the next line covers a number without a leading zero.
    EXPECT_EQ(find_parameter_value("a"), -1.5e-3);
    EXPECT_EQ(find_parameter_value("b"), 0.25);
}

// The delivered QED model in the models directory of a working directory.
class ModelFileFaults : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // copy_file does not create directories, so the target's has to exist first.
        std::filesystem::create_directories(work.path() / "models");
        for (int t = 0; t < model_table_count; ++t)
            std::filesystem::copy_file(std::string(QUORVEL_SHARE) + "/models/" + model_table_names[t] + "1.mdl",
                                       work_model_file(t, 1));
    }
    // A member, so it is built before SetUp runs and lasts until the test is over; each test gets
    // its own copies to damage.
    WorkDirectory work{"model_file_faults"};
};

// The baseline for the next test: as the untouched copies parse, a refusal there comes from the
// cut.
TEST_F(ModelFileFaults, TheDeliveredFilesLoadAndParse) {
    load_model_tables(1);
    EXPECT_EQ(parse_model(1, false), 1) << model.error_text;
}

// A file cut at the end of a row keeps a table that reads well: without the
// closing line the vertices of the muon were silently gone.
TEST_F(ModelFileFaults, AFileCutShortIsRefused) {
    for (int t = 0; t < model_table_count; ++t) {
        const std::string path = work_model_file(t, 1);
        std::string text;
        // Reads the whole file in one call, as a text table holds no NUL to stop at. The temporary
        // stream closes at the end of the statement, before the file is rewritten.
        std::getline(std::ifstream(path), text, '\0');
        const std::string whole = text;
        // Drops the last line. The search starts one character before the final newline, so it
        // finds the newline that ends the last row, and the +1 keeps that one: 'a\nb\n=\n' has 6
        // characters, the search from 4 finds 3, and erasing from 4 leaves 'a\nb\n'.
        text.erase(text.rfind('\n', text.size() - 2) + 1);
        std::ofstream(path, std::ios::trunc) << text;
        // The load gives no result to test here; the refusal shows in the parse that follows it.
        load_model_tables(1);
        EXPECT_EQ(parse_model(1, false), 0) << model_table_names[t];
        EXPECT_EQ(model.error_text, "The file " + path + "$ends before the closing line of its table:$it is cut short$");
        // Puts the file back so that the next round has a single damaged table and the path in the
        // error can only be that one's.
        std::ofstream(path, std::ios::trunc) << whole;
    }
}

}  // namespace
