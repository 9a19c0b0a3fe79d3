// The grammar of algebraic texts: the trees it builds, the error codes and
// positions of faulty texts (from the grammar and from refusing actions such
// as the model checks use), nested parses and the message table.
#include "algebra/parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "algebra/symbolic_state.h"

namespace {

// Actions that write the tree as text: binary (l op r) with ^ for "**",
// unary name[operand].
class TreeActions {
public:
    // Parses the text with this object's three actions. On failure parse_expression returns null,
    // so the value is turned into text only after the code reads parse_ok.
    std::string parse(const std::string& text) {
        ParseValue v = parse_expression(text, binary, unary, leaf);
        return symbolic.parse.code == parse_ok ? as_text(v) : "error";
    }

    // The parser has no subtraction operator: a-b reaches this action as '+' with the right
    // operand already wrapped by the unary action, giving (a + -[b]).
    BinaryAction binary = [this](char op, ParseValue l, ParseValue r) {
        return make("(" + as_text(l) + " " + op + " " + as_text(r) + ")");
    };
    UnaryAction unary = [this](std::string_view name, ParseValue v) {
        return make(std::string(name) + "[" + as_text(v) + "]");
    };
    LeafAction leaf = [this](const std::string& token) { return make(token); };

private:
    // A deque keeps the addresses of its elements when it grows at the end, which the parser
    // relies on while it holds ParseValue pointers to earlier nodes. A vector could move them. The
    // nodes live as long as this object.
    std::deque<std::string> store_;
    ParseValue make(std::string text) { return &store_.emplace_back(std::move(text)); }
    // Valid only for pointers that came from make of a TreeActions object. The cast is unchecked,
    // so a null or a value of another action set must not get here.
    static const std::string& as_text(ParseValue v) { return *static_cast<std::string*>(v); }
};

struct TreeCase {
    const char* text;
    const char* tree;
};

TEST(Parser, BuildsTheTreeOfEachText) {
    // Each tree pins one rule of grouping. Powers group to the left, so 2**3**2 is (2 ^ 3) ^ 2; a
    // leading minus takes the whole product after it but not the following sum, as in -a*b+c; and
    // a '|' ends the text.
    const TreeCase cases[] = {
        {"a", "a"},
        {"  a  ", "a"},
        {"a-b-c", "((a + -[b]) + -[c])"},
        {"2**3**2", "((2 ^ 3) ^ 2)"},
        {"-2**2", "-[(2 ^ 2)]"},
        {"-a*b+c", "(-[(a * b)] + c)"},
        {"p1.p2**2", "((p1 . p2) ^ 2)"},
        {"a.b.c", "((a . b) . c)"},
        {"x|y", "x"},
        {"+a*b", "(a * b)"},
        {"a*b/c", "((a * b) / c)"},
        {"a/b*c", "((a / b) * c)"},
        {"a+b*c", "(a + (b * c))"},
        {"a*b**2", "(a * (b ^ 2))"},
        {"(a+b)*c", "((a + b) * c)"},
        {"a - ( - b)", "(a + -[-[b]])"},
        {"g(p1)*G(m2)", "(G[p1] * G[m2])"},
        {"sqrt( 2 )", "sqrt[2]"},
        {"1.5*2.", "(1.5 * 2.)"},
        {"EE*Sqrt2/(2*SW)", "((EE * Sqrt2) / (2 * SW))"},
        {"G(m1)*(1-G5)", "(G[m1] * (1 + -[G5]))"},
    };
    TreeActions actions;
    for (const TreeCase& c : cases) EXPECT_EQ(actions.parse(c.text), c.tree) << "text: " << c.text;
}

struct FaultCase {
    const char* text;
    int code;
    // Counted from 1, and it may lie one past the end: "a+(b" has four characters and its missing
    // bracket is reported at 5.
    unsigned position;
};

// Code and position live in the shared symbolic.parse, so they are compared right after each call,
// before the next case overwrites them.
void expect_faults(const FaultCase* begin, const FaultCase* end, const BinaryAction& binary,
                   const UnaryAction& unary, const LeafAction& leaf) {
    for (const FaultCase* c = begin; c != end; ++c) {
        EXPECT_EQ(parse_expression(c->text, binary, unary, leaf), nullptr) << "text: " << c->text;
        EXPECT_EQ(symbolic.parse.code, c->code) << "text: " << c->text;
        EXPECT_EQ(symbolic.parse.position, c->position) << "text: " << c->text;
    }
}

TEST(Parser, ReportsGrammarFaultsWithTheirPositions) {
    const FaultCase cases[] = {
        {"", parse_record_absent, 1},
        {"   ", parse_record_absent, 4},
        {"|a", parse_record_absent, 1},
        {"a+(b", parse_bracket_expected, 5},
        {"sqrt(a", parse_bracket_expected, 7},
        {"a)", parse_unbalanced_bracket, 2},
        {"(", parse_unbalanced_bracket, 2},
        {"f(x)", parse_syntax_error, 2},
        {"a+", parse_syntax_error, 3},
        {"a**", parse_syntax_error, 4},
        {"a+#", parse_unexpected_character, 3},
        {"a*/b", parse_unexpected_character, 3},
        {"2*-a", parse_unexpected_character, 3},
        {"()", parse_unexpected_character, 2},
        {"a b", parse_operation_expected, 3},
        {"1E5", parse_operation_expected, 2},
        {"a^2", parse_operation_expected, 2},
        {"a_b", parse_operation_expected, 2},
        {"(a)b", parse_operation_expected, 4},
    };
    TreeActions actions;
    expect_faults(std::begin(cases), std::end(cases), actions.binary, actions.unary, actions.leaf);
}

// A small version of the model's type rules: numbers, scalars, momenta p<k>,
// indices m<k> and Dirac matrices, with the refusals the vertex and factor
// checks rely on.
enum class Kind { number, scalar, momentum, index, dirac };
struct Typed {
    Kind kind;
    // Set from the token for number leaves and 0 for the other kinds; only the exponent check
    // reads it.
    double value;
};

class TypeActions {
public:
    // The order of the checks decides the reported code: a sum is refused before its operand types
    // are looked at. Reading both operands without a null test relies on the parser stopping at
    // the first refusal.
    BinaryAction binary = [this](char op, ParseValue l, ParseValue r) -> ParseValue {
        const Typed& a = typed(l);
        const Typed& b = typed(r);
        if (op == '+') return refuse(parse_unexpected_operation);  // factors are monomials
        if (op == '^') {
            // The truncated value must equal the value itself, so 2.5 fails against 2. Together
            // with the range test this accepts whole exponents from 1 to 255, and 0 and 256 are
            // both refused.
            bool integral = b.kind == Kind::number && b.value == static_cast<int>(b.value);
            if (!integral || b.value < 1 || b.value > 255) return refuse(parse_range_check);
            return make({a.kind, 0});
        }
        if (op == '.') {
            auto vector = [](const Typed& t) { return t.kind == Kind::momentum || t.kind == Kind::index; };
            if (!vector(a) || !vector(b)) return refuse(parse_type_mismatch);
            return make({Kind::scalar, 0});
        }
        // A product or quotient takes the higher kind of its operands, so the order of the
        // enumerators in Kind matters: a number times a Dirac matrix is a Dirac matrix.
        return make({a.kind > b.kind ? a.kind : b.kind, 0});
    };
    UnaryAction unary = [this](std::string_view name, ParseValue v) -> ParseValue {
        const Typed& t = typed(v);
        // In e-m1 this check runs before the '+' is applied, so the text reports a type mismatch,
        // while e-g passes here and is refused as an unexpected operation at the sum.
        if (name == "-") return t.kind == Kind::index ? refuse(parse_type_mismatch) : make(t);
        if (name == "G" && (t.kind == Kind::momentum || t.kind == Kind::index)) return make({Kind::dirac, 0});
        return refuse(parse_type_mismatch);
    };
    LeafAction leaf = [this](const std::string& token) -> ParseValue {
        // Numbers are recognised before the length check, so a long number is not refused as an
        // identifier.
        if (token[0] >= '0' && token[0] <= '9') return make({Kind::number, std::atof(token.c_str())});
        if (token.size() >= 7) return refuse(parse_too_long_identifier);
        // Exactly one digit from 1 to 9 may follow the letter; p0 and p10 fall through to scalar.
        if (token.size() == 2 && token[1] >= '1' && token[1] <= '9') {
            if (token[0] == 'p') return make({Kind::momentum, 0});
            if (token[0] == 'm') return make({Kind::index, 0});
        }
        return make({Kind::scalar, 0});
    };

private:
    std::deque<Typed> store_;
    ParseValue make(Typed t) { return &store_.emplace_back(t); }
    static const Typed& typed(ParseValue v) { return *static_cast<Typed*>(v); }
    // Sets only the code; the null result makes the parser stop and supply the position.
    static ParseValue refuse(int code) {
        symbolic.parse.code = code;
        return nullptr;
    }
};

TEST(Parser, PlacesRefusalsOfActionsWhereTheModelChecksExpectThem) {
    // Positions count from 1: in "e*a**256" the two stars of the power are characters 4 and 5, and
    // the refusal is placed at 5.
    const FaultCase cases[] = {
        // a leaf: just after the token
        {"x*abcdefg*2", parse_too_long_identifier, 10},
        // a binary operation: at its operator, the second '*' of "**"
        {"e*a**256", parse_range_check, 5},
        {"a**0", parse_range_check, 3},
        {"a**2.5", parse_range_check, 3},
        {"p1.e", parse_type_mismatch, 3},
        {"e+g", parse_unexpected_operation, 2},
        {"e*(f+g)", parse_unexpected_operation, 5},
        // binary minus arrives as unary minus and '+', both at the sign
        {"e-g", parse_unexpected_operation, 2},
        {"e-m1", parse_type_mismatch, 2},
        {"-m1", parse_type_mismatch, 1},
        // G(...) and sqrt(...): at the argument's first character
        {"G(2)", parse_type_mismatch, 3},
        {"e*G(  e)", parse_type_mismatch, 7},
        {"sqrt(p1)", parse_type_mismatch, 6},
    };
    TypeActions actions;
    expect_faults(std::begin(cases), std::end(cases), actions.binary, actions.unary, actions.leaf);
}

TEST(Parser, LeafMayStartANestedParseOfItsOwn) {
    TreeActions actions;
    // The inner parses have their own store, but both stores hold strings, so an inner result can
    // serve as an operand of the outer actions. Both objects must outlive the resulting tree.
    TreeActions inner;
    LeafAction defined = [&](const std::string& token) -> ParseValue {
        // The nested result enters the outer tree as one finished operand, so q*d becomes ((b * c)
        // * d). When the nested parse fails, its null is passed on and refuses the token.
        if (token == "q") return parse_expression("b*c", inner.binary, inner.unary, inner.leaf);
        if (token == "bad") return parse_expression("x+", inner.binary, inner.unary, inner.leaf);
        return actions.leaf(token);
    };
    ParseValue v = parse_expression("a+q*d", actions.binary, actions.unary, defined);
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_EQ(symbolic.parse.code, parse_ok);
    EXPECT_EQ(*static_cast<std::string*>(v), "(a + ((b * c) * d))");

    // The inner failure stops the outer parse, reported at the outer token.
    EXPECT_EQ(parse_expression("a*bad+1", actions.binary, actions.unary, defined), nullptr);
    EXPECT_EQ(symbolic.parse.code, parse_syntax_error);
    // The inner text "x+" fails at its own position 3, but the outer parse replaces that with the
    // place just after its token: "bad" fills characters 3 to 5, hence 6.
    EXPECT_EQ(symbolic.parse.position, 6u);
}

TEST(Parser, MessageTableGivesEachCodeItsText) {
    // The texts are compared character by character, so their spelling here has to match the
    // parser's table exactly.
    const std::pair<int, const char*> messages[] = {
        {0, ""},
        {1, "Record absent"},
        {2, "Bracket expected"},
        {3, "Syntax error"},
        {4, "Unexpected character"},
        {5, "Operation expected"},
        {6, "Unbalance bracket"},
        {7, "Too large number"},
        {8, "Too long identifier"},
        {9, "Type mismatch"},
        {10, "Index uncompatibility"},
        {11, "Too many identifiers"},
        {12, "Range check error"},
        {13, "Division by zero"},
        {14, "Negative argument of square root"},
        {15, "Unexpected operation"},
        {16, "Undefined identifier"},
        {17, "Too many agruments"},
        // codes outside the table read as a syntax error
        {18, "Syntax error"},
        {99, "Syntax error"},
        {-1, "Syntax error"},
    };
    for (const auto& [code, text] : messages) {
        EXPECT_STREQ(parse_error_message(code), text) << "code " << code;
        EXPECT_LE(std::string(parse_error_message(code)).size(), 59u);
    }
}

}  // namespace
