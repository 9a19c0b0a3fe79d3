// Numerical actions for the expression parser: every intermediate double is
// taken from the arena and released at the end of the evaluation; the
// reader of whole decimal numbers.
#include "algebra/evaluator.h"

#include <charconv>
#include <cmath>
#include <new>

#include "algebra/parser.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"
#include "base/memory.h"

namespace {

ParseValue number_value(double x) {
    auto* cell = static_cast<double*>(arena_alloc(sizeof(double)));
    if (!cell) throw std::bad_alloc();
    *cell = x;
    return cell;
}

// Gives the arena back to its state before the evaluation, also when an
// action throws (no memory for a further double).
struct ArenaScope {
    ArenaMark mark = arena_mark();
    ~ArenaScope() { arena_release(mark); }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits from at onwards; their count.
std::size_t skip_digits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    return at - start;
}

// The form of a decimal number: [sign] digits [. digits] [(e|E) [sign] digits],
// with at least one digit before or after the point.
bool has_decimal_form(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = skip_digits(text, at);
    if (at < text.size() && text[at] == '.') mantissa += skip_digits(text, ++at);
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (skip_digits(text, at) == 0) return false;
    }
    return at == text.size();
}

double value_of(ParseValue v) { return *static_cast<double*>(v); }

ParseValue refuse(int code) {
    symbolic.parse.code = code;
    return nullptr;
}

// |n| factors x by repeated squaring, so a huge exponent cannot stall.
double integral_power(double x, double n) {
    double product = 1.0;
    for (double left = std::fabs(n); left >= 1.0; left = std::floor(left / 2)) {
        if (std::fmod(left, 2.0) == 1.0) product *= x;
        x *= x;
    }
    return product;
}

// An exponent that overflowed to infinity takes the real power (halving it
// would never end).
ParseValue power(double base, double exponent) {
    if (std::isfinite(exponent) && exponent == std::floor(exponent)) {
        double product = integral_power(base, exponent);
        if (exponent > 0) return number_value(product);
        if (product == 0.0) return refuse(parse_division_by_zero);
        return number_value(1.0 / product);
    }
    if (base < 0) return refuse(parse_negative_sqrt);
    return number_value(std::pow(base, exponent));
}

ParseValue numeric_binary(char op, ParseValue left, ParseValue right) {
    double x = value_of(left), y = value_of(right);
    switch (op) {
    case '+': return number_value(x + y);
    case '*': return number_value(x * y);
    case '/': return y == 0.0 ? refuse(parse_division_by_zero) : number_value(x / y);
    case '^': return power(x, y);
    default: return refuse(parse_unexpected_operation);
    }
}

ParseValue numeric_unary(std::string_view name, ParseValue operand) {
    double x = value_of(operand);
    if (name == "-") return number_value(-x);
    if (x < 0) return refuse(parse_negative_sqrt);
    return number_value(std::sqrt(x));
}

}  // namespace

int evaluate_expression(std::string_view text, const NameToValue& name_to_value, double& result) {
    if (!name_to_value) internal_error("evaluate_expression", "nameToVal==NULL");
    auto leaf = [&](const std::string& token) -> ParseValue {
        double value;
        if (name_to_value(token, value)) return number_value(value);
        bool is_number = token[0] >= '0' && token[0] <= '9';
        return refuse(is_number ? parse_type_mismatch : parse_undefined_identifier);
    };
    ArenaScope scope;
    ParseValue value = parse_expression(text, numeric_binary, numeric_unary, leaf);
    if (symbolic.parse.code == parse_ok) result = value_of(value);
    return symbolic.parse.code;
}

bool read_decimal_number(std::string_view text, double& value) {
    if (!has_decimal_form(text)) return false;
    // from_chars reads without the locale's decimal point but refuses a plus sign.
    if (text[0] == '+') text.remove_prefix(1);
    double read = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read)) return false;
    value = read;
    return true;
}
