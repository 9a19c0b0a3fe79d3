// The parameter list: its fixed order, the name rules and the evaluation of
// func rows from integer constants and the parameters above them.
#include "model/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.h"

namespace {

using namespace model_test;

// Entry 0 is included, so an index into this result is also the parameter's position in the list.
std::vector<std::string> parameter_names() {
    std::vector<std::string> names;
    for (const Parameter& p : model.parameters) names.push_back(p.name);
    return names;
}

// GG is the second variable row here, yet it must end up behind the func rows. The variables come
// first in row order, then i and Sqrt2, then the func rows in row order.
TEST_F(ModelTest, ParameterOrderPutsGGLast) {
    rows.vars = {{"a", "1"}, {"GG", "1.2"}, {"b", "2"}};
    rows.func = {{"f", "a+b"}, {"h", "f*Sqrt2"}};
    use_model(rows);
    // An ASSERT, because the lines below index the list directly and would run past its end if
    // reading had failed.
    ASSERT_EQ(read_parameters(), 1) << model.error_text;
    EXPECT_EQ(parameter_names(), (std::vector<std::string>{"0", "a", "b", "i", "Sqrt2", "f", "h", "GG"}));
    // Eight names but a count of 7: the entry "0" at index 0 is not counted, so the count is also
    // the position of the last parameter.
    EXPECT_EQ(parameter_count(), 7);
    EXPECT_DOUBLE_EQ(model.parameters[4].value, std::sqrt(2.0));
    EXPECT_EQ(model.parameters[4].expression, "sqrt(2)");
    // h uses f, the row above it: f = 1 + 2 = 3, so h = 3*sqrt(2).
    EXPECT_DOUBLE_EQ(model.parameters[6].value, 3 * std::sqrt(2.0));
    EXPECT_EQ(model.parameters[5].expression, "a+b");
    // A variable row has no expression at all, which is different from an empty one; func rows and
    // Sqrt2 keep theirs as text.
    EXPECT_FALSE(model.parameters[1].expression.has_value());
    // Position 0 is the answer for an unknown name, which works because no real parameter occupies
    // entry 0.
    EXPECT_EQ(parameter_position("GG"), 7);
    EXPECT_EQ(parameter_position("gg"), 0);  // lookups are case-sensitive
    // The numbering object must agree with the list itself: the same count, and f at 5 as in the
    // names above.
    const ParameterNumbering numbering = model_parameter_numbering();
    EXPECT_EQ(numbering.count, 7);
    EXPECT_EQ(numbering.position("f"), 5);
}

// The error is the complete text expected in model.error_text. The value is compared only when the
// error is empty, so the 0 of the failing cases is a filler.
struct FuncCase {
    const char* expression;
    std::string error;  // "" when it evaluates
    double value;
};

// Only integer constants and parameters defined above the row.
TEST_F(ModelTest, FuncExpressions) {
    // With a = 3 the accepted rows give 2*3 = 6 and 9/(1+2) = 3. "later" stands one row below f,
    // and GG is last in the list, so neither is defined yet when f is evaluated. i is refused
    // although it stands above f. For an undefined name the position is one past its last
    // character: 6 for the five letters of "later".
    const std::vector<FuncCase> cases = {
        {"2*a", "", 6},
        {"a**2/(1+Sqrt2*Sqrt2)", "", 3},
        {"0.5*a", "Error in table 'Constraints' line 1 field 'Expression'$position 4: Type mismatch$", 0},
        {"later", "Error in table 'Constraints' line 1 field 'Expression'$position 6: Undefined identifier$", 0},
        {"GG*a", "Error in table 'Constraints' line 1 field 'Expression'$position 3: Undefined identifier$", 0},
        {"i*a", "Error in table 'Constraints' line 1 field 'Expression'$position 2: Undefined identifier$", 0},
        {"a/(a-a)", "Error in table 'Constraints' line 1 field 'Expression'$position 2: Division by zero$", 0},
    };
    for (const FuncCase& c : cases) {
        rows.vars = {{"a", "3"}, {"GG", "1.2"}};
        rows.func = {{"f", c.expression}, {"later", "1"}};
        use_model(rows);
        // Success is recognised by an empty text, so a message left by the case before must not
        // remain.
        model.error_text.clear();
        read_parameters();
        EXPECT_EQ(model.error_text, c.error) << c.expression;
        if (c.error.empty()) {
            // Dereferenced only for rows that should evaluate; after a failure the list is empty
            // and holds no f.
            EXPECT_DOUBLE_EQ(*find_parameter_value("f"), c.value) << c.expression;
        } else {
            EXPECT_TRUE(model.parameters.empty()) << "the list is discarded after " << c.expression;
        }
    }
}

// A row that does not evaluate once got the value 0 with check off, and
// the parse went on to a cross section of 0.
TEST_F(ModelTest, UncheckedFuncRowThatFailsIsRefused) {
    rows.func.push_back({"h", "nothing*2"});
    use_model(rows);
    EXPECT_EQ(parse_model(test_model, false), 0);
    EXPECT_EQ(model.error_text, "Error in table 'Constraints' line 2 field 'Expression'$position 8: Undefined identifier$");
}

TEST(ParameterNames, ValidNames) {
    // Names that mean something inside expressions are refused: p or m alone or followed only by
    // digits, while p1x and M12 pass. i, g, g5, sqrt and Sqrt2 are refused in either case, but a
    // longer name such as sqrtx or another digit as in g1 is free. Letters and digits only, no
    // leading digit, and seven characters are too many.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"P1", true},     {"m1x", true},   {"EE", true},   {"alpha", true}, {"M12", true}, {"p1x", true},
        {"m12", false},   {"p", false},    {"m", false},   {"p3", false},   {"I", false},  {"i", false},
        {"Sqrt2", false}, {"SQRT2", false}, {"g5", false}, {"G5", false},   {"", false},   {"1a", false},
        {"a_b", false},   {"a.b", false},  {"abcdefg", false}, {"sqrt", false}, {"SQRT", false}, {"g", false},
        {"G", false},     {"sqrtx", true}, {"g1", true}};
    for (auto [name, valid] : cases) EXPECT_EQ(valid_name(name), valid) << "'" << name << "'";
}

// Both tables are replaced for a case, and every case here expects an error, given as its complete
// text.
struct NameCase {
    Rows vars;
    Rows func;
    std::string error;
};

TEST_F(ModelTest, NamesAreUniqueIgnoringCase) {
    // A duplicate is reported at the later row, and a func row counts as later than the variables.
    // GG gets no exemption although it is moved to the end. In the Value column "nan" and an empty
    // text are both refused as numbers.
    const std::vector<NameCase> cases = {
        {{{"EE", "1"}, {"ee", "2"}}, {}, "Error in table 'Variables' line 2 field 'Name' $ duplicate name 'ee'$"},
        {{{"EE", "1"}}, {{"Ee", "2"}}, "Error in table 'Constraints' line 1 field 'Name' $ duplicate name 'Ee'$"},
        {{{"GG", "1"}, {"gg", "2"}}, {}, "Error in table 'Variables' line 2 field 'Name' $ duplicate name 'gg'$"},
        {{{"m1", "1"}}, {}, "Error in table 'Variables' line 1 field 'Name' $ incorrect name 'm1'$"},
        {{{"a", "nan"}}, {}, "Error in table 'Variables' line 1 field 'Value' $ wrong number 'nan'$"},
        {{{"a", ""}}, {}, "Error in table 'Variables' line 1 field 'Value' $ wrong number ''$"},
    };
    for (const NameCase& c : cases) {
        rows.vars = c.vars;
        rows.func = c.func;
        use_model(rows);
        model.error_text.clear();
        read_parameters();
        EXPECT_EQ(model.error_text, c.error);
    }
}

}  // namespace
