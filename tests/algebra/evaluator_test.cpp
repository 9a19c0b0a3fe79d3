// The numerical evaluator: values of texts against hand-computed results,
// its arithmetic error codes and positions, nested definitions and the
// arena left as it was found; texts that must be one number as a whole.
#include "algebra/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "algebra/symbolic_state.h"

namespace {

// Numbers written with digits and one dot at most, and a few named values.
bool known_value(const std::string& token, double& value) {
    static const std::map<std::string, double> names = {{"a", 3}, {"b", 4}, {"x", 0.5}, {"zero", 0}};
    if (auto found = names.find(token); found != names.end()) {
        value = found->second;
        return true;
    }
    char* end;
    value = std::strtod(token.c_str(), &end);
    return std::isdigit(static_cast<unsigned char>(token[0])) && *end == '\0';
}

struct ValueCase {
    const char* text;
    double value;
};

TEST(Evaluator, ComputesTheValueOfEachText) {
    const ValueCase cases[] = {
        {"2**3**2", 64},
        {"-2**2", -4},
        {"2**(-1)", 0.5},
        {"1-2-3", -4},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"7/2", 3.5},
        {"a/b*2", 1.5},
        {"a**2+b**2", 25},
        {"sqrt(a**2+b**2)", 5},
        {"G(9)", 3},
        {"g(x*2)", 1},
        {"2**0.5", std::sqrt(2.0)},
        {"x**3", 0.125},
        {"(-2)**3", -8},
        {"(-2)**(-2)", 0.25},
        {"0**0", 1},
        {"2**62", 4611686018427387904.0},
        // exponents far too large for a loop of single multiplications
        {"1**1000000000000", 1},
        {"(-1)**1000000000001", -1},
        // regression: an exponent beyond the double range must not hang
        {"0.5**(10**400)", 0},
        {"2**(10**400)", HUGE_VAL},
        {"a|anything", 3},
    };
    for (const ValueCase& c : cases) {
        double result = -12345;
        EXPECT_EQ(evaluate_expression(c.text, known_value, result), parse_ok) << "text: " << c.text;
        EXPECT_DOUBLE_EQ(result, c.value) << "text: " << c.text;
    }
}

struct FaultCase {
    const char* text;
    int code;
    unsigned position;
};

TEST(Evaluator, ReportsArithmeticFaultsWithTheirPositions) {
    const FaultCase cases[] = {
        {"1/0", parse_division_by_zero, 2},
        {"a/zero", parse_division_by_zero, 2},
        {"0**(-1)", parse_division_by_zero, 3},
        {"sqrt(-1)", parse_negative_sqrt, 6},
        {"(-8)**(1/3)", parse_negative_sqrt, 6},
        {"a.b", parse_unexpected_operation, 2},
        {"q", parse_undefined_identifier, 2},
        {"a+q*2", parse_undefined_identifier, 4},
        {"1.2.3", parse_type_mismatch, 6},
        {"", parse_record_absent, 1},
        {"a+(b", parse_bracket_expected, 5},
    };
    for (const FaultCase& c : cases) {
        double result = 0;
        EXPECT_EQ(evaluate_expression(c.text, known_value, result), c.code) << "text: " << c.text;
        EXPECT_EQ(symbolic.parse.position, c.position) << "text: " << c.text;
    }
}

TEST(Evaluator, DefinitionsMayEvaluateOtherDefinitionsAndTheArenaIsLeftAsFound) {
    arena_alloc(40);
    ArenaMark before = arena_mark();
    std::size_t total = arena.total;
    // Dependent parameters as the model's function table defines them.
    NameToValue definitions = [&](const std::string& token, double& value) -> bool {
        static const std::map<std::string, const char*> texts = {{"c", "a+b"}, {"d", "c*c"}, {"e", "d/zero"}};
        auto found = texts.find(token);
        if (found == texts.end()) return known_value(token, value);
        return evaluate_expression(found->second, definitions, value) == parse_ok;
    };
    double result = 0;
    EXPECT_EQ(evaluate_expression("d+1", definitions, result), parse_ok);
    EXPECT_DOUBLE_EQ(result, 50);
    EXPECT_EQ(evaluate_expression("2*e", definitions, result), parse_undefined_identifier);
    EXPECT_EQ(symbolic.parse.position, 4u);
    EXPECT_EQ(arena.current, before.block);
    EXPECT_EQ(arena.fill, before.fill);
    EXPECT_EQ(arena.total, total);
    arena_release({});
}

TEST(Evaluator, MissingNameLookupIsAnInternalError) {
    double result;
    EXPECT_EXIT(evaluate_expression("1", nullptr, result), ::testing::ExitedWithCode(13), "nameToVal==NULL");
}

// A field that must hold a number is read whole or refused: a value field
// 0.105abc once read as 0.105, and abc or 0,1056 as 0.
TEST(DecimalNumber, TheWholeTextIsTheNumberOrItIsRefused) {
    const std::vector<std::pair<const char*, double>> numbers = {
        {"91.1880", 91.188}, {"-0.5", -0.5}, {"+3", 3},     {".5", 0.5},   {"5.", 5},
        {"1e3", 1000},       {"1.5E-2", 0.015}, {"2e+1", 20}, {"007", 7}, {"0", 0}};
    for (auto [text, expected] : numbers) {
        double value = -1;
        EXPECT_TRUE(read_decimal_number(text, value)) << "'" << text << "'";
        EXPECT_DOUBLE_EQ(value, expected) << "'" << text << "'";
    }
    const char* const refused[] = {"", "abc", "0,1056", "0.105abc", "MZ", ".", "-", "+", "1e", "1e+", "e5",
                                   "1.2.3", " 1", "1 ", "1 000", "0x10", "inf", "nan", "1e999", "--1", "1..2", "1e5.5"};
    for (const char* text : refused) {
        double value = 42;
        EXPECT_FALSE(read_decimal_number(text, value)) << "'" << text << "'";
        EXPECT_EQ(value, 42) << "a refused text leaves the value: '" << text << "'";
    }
}

}  // namespace
