// The grammar of algebraic texts, the positions of parse errors and the
// message table shared by every caller.
#include "algebra/parser.h"

#include <array>

#include "algebra/symbolic_state.h"

namespace {

// Indexed by ParseErrorCode; each text at most 59 characters (they are
// shown in message boxes after the position).
constexpr std::array<const char*, parse_error_count> parse_error_messages = {
    "",
    "Record absent",
    "Bracket expected",
    "Syntax error",
    "Unexpected character",
    "Operation expected",
    "Unbalance bracket",
    "Too large number",
    "Too long identifier",
    "Type mismatch",
    "Index uncompatibility",
    "Too many identifiers",
    "Range check error",
    "Division by zero",
    "Negative argument of square root",
    "Unexpected operation",
    "Undefined identifier",
    "Too many agruments",
};

constexpr char end_marker = '|';

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One parse: its own copy of the text (with the end marker), its position
// and its actions, so a nested parse started by an action cannot disturb it.
class ExpressionParser {
public:
    ExpressionParser(std::string_view text, const BinaryAction& binary, const UnaryAction& unary,
                     const LeafAction& leaf)
        : text_(text.substr(0, text.find(end_marker))), binary_(binary), unary_(unary), leaf_(leaf) {
        text_ += end_marker;
    }

    ParseValue whole_text() {
        skip_blanks();
        if (current() == end_marker) return fail(parse_record_absent, pos_);
        ParseValue value = expression();
        if (failed()) return nullptr;
        if (current() != end_marker) return fail(parse_unbalanced_bracket, pos_);
        return value;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
    const BinaryAction& binary_;
    const UnaryAction& unary_;
    const LeafAction& leaf_;

    char current() const { return text_[pos_]; }
    char following() const { return current() == end_marker ? end_marker : text_[pos_ + 1]; }
    void skip_blanks() {
        while (current() == ' ') ++pos_;
    }
    static bool failed() { return symbolic.parse.code != parse_ok; }

    // at is the 0-based index of the offending character.
    static ParseValue fail(int code, std::size_t at) {
        symbolic.parse.code = code;
        symbolic.parse.position = static_cast<unsigned>(at + 1);
        return nullptr;
    }

    // An action that set the error code gets the position given for it.
    static ParseValue checked(ParseValue value, std::size_t at) {
        return failed() ? fail(symbolic.parse.code, at) : value;
    }

    ParseValue apply_unary(std::string_view name, ParseValue operand, std::size_t at) {
        return checked(unary_(name, operand), at);
    }
    ParseValue apply_binary(char op, ParseValue left, ParseValue right, std::size_t at) {
        return checked(binary_(op, left, right), at);
    }

    ParseValue expression() {
        skip_blanks();
        if (current() == end_marker) return fail(parse_unbalanced_bracket, pos_);
        std::size_t sign_at = pos_;
        bool negative = current() == '-';
        if (current() == '+' || current() == '-') ++pos_;
        ParseValue sum = term();
        if (!failed() && negative) sum = apply_unary("-", sum, sign_at);
        while (!failed() && current() != ')' && current() != end_marker) {
            std::size_t op_at = pos_;
            bool minus = current() == '-';
            ++pos_;
            ParseValue next = term();
            if (!failed() && minus) next = apply_unary("-", next, op_at);
            if (!failed()) sum = apply_binary('+', sum, next, op_at);
        }
        return failed() ? nullptr : sum;
    }

    // Ends at one of ")+-|"; the primary check guarantees that anything
    // else met here is '*' or '/'.
    ParseValue term() {
        ParseValue product = power();
        while (!failed() && current() != ')' && current() != '+' && current() != '-' &&
               current() != end_marker) {
            char op = current();
            std::size_t op_at = pos_++;
            ParseValue next = power();
            if (!failed()) product = apply_binary(op, product, next, op_at);
        }
        return failed() ? nullptr : product;
    }

    ParseValue power() {
        ParseValue base = dotted();
        while (!failed() && current() == '*' && following() == '*') {
            std::size_t op_at = pos_ + 1;
            pos_ += 2;
            ParseValue exponent = dotted();
            if (!failed()) base = apply_binary('^', base, exponent, op_at);
        }
        return failed() ? nullptr : base;
    }

    ParseValue dotted() {
        ParseValue left = primary();
        while (!failed() && current() == '.') {
            std::size_t op_at = pos_++;
            ParseValue right = primary();
            if (!failed()) left = apply_binary('.', left, right, op_at);
        }
        return failed() ? nullptr : left;
    }

    ParseValue primary() {
        skip_blanks();
        ParseValue value = operand();
        if (failed()) return nullptr;
        skip_blanks();
        if (std::string_view("*/+-).|").find(current()) == std::string_view::npos)
            return fail(parse_operation_expected, pos_);
        return value;
    }

    ParseValue operand() {
        char c = current();
        if (c == end_marker) return fail(parse_syntax_error, pos_);
        if (c == '(') return bracketed();
        if (is_digit(c)) return number();
        if (is_letter(c)) return name();
        return fail(parse_unexpected_character, pos_);
    }

    // After an opening bracket: the expression and its closing bracket.
    ParseValue bracketed() {
        ++pos_;
        ParseValue inner = expression();
        if (failed()) return nullptr;
        if (current() != ')') return fail(parse_bracket_expected, pos_);
        ++pos_;
        return inner;
    }

    ParseValue number() {
        std::size_t start = pos_;
        while (is_digit(current()) || current() == '.') ++pos_;
        return leaf_token(start);
    }

    // A name followed by "(" must be one of the unary functions; the
    // position given to their failure is the argument's first character.
    ParseValue name() {
        std::size_t start = pos_;
        while (is_letter(current()) || is_digit(current())) ++pos_;
        if (current() != '(') return leaf_token(start);
        std::string_view identifier(text_.data() + start, pos_ - start);
        if (identifier != "g" && identifier != "G" && identifier != "sqrt")
            return fail(parse_syntax_error, pos_);
        std::size_t argument_at = pos_ + 1;
        while (text_[argument_at] == ' ') ++argument_at;
        ParseValue argument = bracketed();
        if (failed()) return nullptr;
        return apply_unary(identifier == "sqrt" ? "sqrt" : "G", argument, argument_at);
    }

    // A refused token is reported just after its last character.
    ParseValue leaf_token(std::size_t start) {
        return checked(leaf_(text_.substr(start, pos_ - start)), pos_);
    }
};

}  // namespace

const char* parse_error_message(int code) {
    if (code < 0 || code >= parse_error_count) code = parse_syntax_error;
    return parse_error_messages[static_cast<std::size_t>(code)];
}

ParseValue parse_expression(std::string_view text, const BinaryAction& binary,
                            const UnaryAction& unary, const LeafAction& leaf) {
    symbolic.parse = {};
    return ExpressionParser(text, binary, unary, leaf).whole_text();
}
