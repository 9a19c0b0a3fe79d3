// The one recursive-descent parser of every algebraic text of the program:
// model definitions, vertex factors and Lorentz parts, total factors and the
// numerical session's expressions.  It knows only the grammar; what numbers,
// names and operations mean comes from three caller-supplied actions.  Also
// the parse status (error code and 1-based position) and its message table.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Error codes of a parse; the message of code k is parse_error_message(k).
// Codes 1-6 come from the grammar, the others from the callers' actions.
enum ParseErrorCode : int {
    parse_ok = 0,
    parse_record_absent = 1,       // empty text, or blanks only
    parse_bracket_expected = 2,    // "(" not closed
    parse_syntax_error = 3,        // operand missing at the end, or name(...) other than g, G, sqrt
    parse_unexpected_character = 4,
    parse_operation_expected = 5,  // an operand followed by something other than */+-).
    parse_unbalanced_bracket = 6,  // text left after the expression, or an empty one
    parse_too_large_number = 7,
    parse_too_long_identifier = 8,
    parse_type_mismatch = 9,
    parse_index_incompatibility = 10,
    parse_too_many_identifiers = 11,
    parse_range_check = 12,
    parse_division_by_zero = 13,
    parse_negative_sqrt = 14,
    parse_unexpected_operation = 15,
    parse_undefined_identifier = 16,
    parse_too_many_arguments = 17,
};
constexpr int parse_error_count = 18;

// Set by every parse: code 0 for success, else the error code, and the
// 1-based character position of the fault.  An action reports its own
// failure by setting code; the parser then stops and fills in position.
struct ParseStatus {
    int code = parse_ok;
    unsigned position = 0;
};

// The message of an error code; any code outside the table reads as
// "Syntax error".
const char* parse_error_message(int code);

// What the parser hands back and forth: produced by the actions, never
// looked into by the parser (a double, a polynomial, a piece of text...).
// A null value is a legitimate result (the zero polynomial); failure is
// told by the error code alone.
using ParseValue = void*;

// op is '+', '*', '/', '^' (written "**" in texts) or '.' (dot product).
// Binary minus never arrives: a-b comes as a + (unary "-" b).
using BinaryAction = std::function<ParseValue(char op, ParseValue left, ParseValue right)>;
// name is "-" (negation), "G" (for g(...) and G(...)) or "sqrt".
using UnaryAction = std::function<ParseValue(std::string_view name, ParseValue operand)>;
// token is a number (digits and dots, no exponent) or an identifier.
using LeafAction = std::function<ParseValue(const std::string& token)>;

// Parses text (up to its first '|', if any) and returns the value of the
// whole expression, or null with symbolic.parse.code set.  Re-entrant: an
// action may start a nested parse; the outer one goes on with its own text,
// position and actions.
//
// Grammar, loosest first; blanks are skipped around operands:
//   expression := [+|-] term { (+|-) term }        the sign covers the whole term
//   term       := power { (*|/) power }
//   power      := dotted { ** dotted }             left-associative: 2**3**2 = 64
//   dotted     := primary { . primary }            p1.p2**2 = (p1.p2)**2
//   primary    := ( expression ) | number | name | g(expr) | G(expr) | sqrt(expr)
ParseValue parse_expression(std::string_view text, const BinaryAction& binary,
                            const UnaryAction& unary, const LeafAction& leaf);
