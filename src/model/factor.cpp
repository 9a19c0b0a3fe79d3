// Factor monomials: parsing a factor text, products, inverses and texts.
#include "model/factor.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <numeric>

#include "algebra/calculation_error.h"
#include "algebra/parser.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

namespace {

// leaf() checks only names against this limit: a name of 7 characters is refused with
// parse_too_long_identifier, while digits may be as long as 64 bits hold.
constexpr std::size_t longest_name = 6;

// Throws instead of wrapping. Powers go through here too, so an overflow in raise() is also
// reported under "factor_product".
std::int64_t checked_product(std::int64_t a, std::int64_t b) {
    std::int64_t product;
    if (__builtin_mul_overflow(a, b, &product)) throw CoefficientOverflow("factor_product");
    return product;
}

// n = 0 gives 1 for every base, 0 included.
std::int64_t checked_power(std::int64_t base, int n) {
    std::int64_t result = 1;
    for (int k = 0; k < n; ++k) result = checked_product(result, base);
    return result;
}

// The order of every symbol list: "e" comes before "SW", and "MZ" before "SW". merge_symbols
// searches by it, so both must change together.
bool comes_before(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

using SymbolList = std::vector<FactorSymbol>;

// into := into * other, powers of equal names added.
void merge_symbols(SymbolList& into, const SymbolList& other) {
    // into must already be sorted and stays so, because each new name is inserted at its lower
    // bound. The two lists must be different objects, since insert may move the elements of into.
    for (const FactorSymbol& s : other) {
        auto at = std::lower_bound(into.begin(), into.end(), s.name,
                                   [](const FactorSymbol& a, const std::string& name) { return comes_before(a.name, name); });
        if (at != into.end() && at->name == s.name) at->power += s.power;
        else into.insert(at, s);
    }
}

// An entry of power 0 must not survive: factor_text writes every power up to 1 as the bare name,
// so x**0 would read as x.
void drop_zero_powers(SymbolList& list) {
    std::erase_if(list, [](const FactorSymbol& s) { return s.power == 0; });
}

// Common names of a numerator and a denominator list cancel.
void cancel_symbols(SymbolList& numerator, SymbolList& denominator) {
    for (FactorSymbol& n : numerator)
        for (FactorSymbol& d : denominator)
            if (n.name == d.name) {
                // x**3 over x**2 has 2 in common and leaves x over nothing. Entries that reach 0
                // are erased only after the loops, which still iterate over both lists.
                const int common = std::min(n.power, d.power);
                n.power -= common;
                d.power -= common;
            }
    drop_zero_powers(numerator);
    drop_zero_powers(denominator);
}

// The gcd is never negative, so both signs stay where they are. With a = 0 it is the size of b,
// which turns 0/5 into 0/1.
void cancel_coefficients(std::int64_t& a, std::int64_t& b) {
    const std::int64_t g = std::gcd(a, b);
    if (g > 1) {
        a /= g;
        b /= g;
    }
}

// Sqrt2**2 = 2 and i**2 = -1 move into the list's coefficient.
void normalise(std::int64_t& coefficient, SymbolList& list) {
    for (FactorSymbol& s : list) {
        // Whole pairs leave the symbol: Sqrt2**5 gives the coefficient a factor 2**2 = 4 and keeps
        // one Sqrt2.
        if (s.name == "Sqrt2") coefficient = checked_product(coefficient, checked_power(2, s.power / 2));
        else if (s.name == "i") coefficient = checked_product(coefficient, (s.power / 2) % 2 ? -1 : 1);
        else continue;
        s.power %= 2;
    }
    drop_zero_powers(list);
}

// Coefficients without common divisor; the sign stays in the numerator.
void reduce(FactorMonomial& m) {
    cancel_coefficients(m.numerator, m.denominator);
    if (m.denominator < 0) {
        m.numerator = -m.numerator;
        m.denominator = -m.denominator;
    }
}

// Removes a symbol from a list and returns its power (0 when absent).
int take_symbol(SymbolList& list, const std::string& name) {
    auto at = std::find_if(list.begin(), list.end(), [&](const FactorSymbol& s) { return s.name == name; });
    if (at == list.end()) return 0;
    const int power = at->power;
    list.erase(at);
    return power;
}

// Symbols may remain beside a zero coefficient, so only the numerator decides.
bool is_zero(const FactorMonomial& m) { return m.numerator == 0; }

// n must not be negative. The coefficients are raised before normalise adds its own factors:
// (2*Sqrt2)**3 gives 8, then Sqrt2**3 contributes 2, so 16*Sqrt2. n = 0 empties both lists and
// leaves 1.
void raise(FactorMonomial& m, int n) {
    m.numerator = checked_power(m.numerator, n);
    m.denominator = checked_power(m.denominator, n);
    for (FactorSymbol& s : m.numerator_symbols) s.power *= n;
    for (FactorSymbol& s : m.denominator_symbols) s.power *= n;
    drop_zero_powers(m.numerator_symbols);
    drop_zero_powers(m.denominator_symbols);
    normalise(m.numerator, m.numerator_symbols);
    normalise(m.denominator, m.denominator_symbols);
    reduce(m);
}

// The parser actions; monomials live until the parse ends.
class FactorReader {
public:
    ParseValue leaf(const std::string& token) {
        FactorMonomial m;
        if (token[0] >= '0' && token[0] <= '9') {
            if (token.find('.') != std::string::npos) return refuse(parse_type_mismatch);
            auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), m.numerator);
            if (error != std::errc()) return refuse(parse_too_large_number);
        } else {
            if (token.size() > longest_name) return refuse(parse_too_long_identifier);
            m.numerator_symbols.push_back({token, 1});
        }
        return keep(std::move(m));
    }

    ParseValue unary(std::string_view name, ParseValue operand) {
        if (name != "-") return refuse(parse_unexpected_operation);
        FactorMonomial m = value(operand);
        m.numerator = -m.numerator;
        return keep(std::move(m));
    }

    // Works on a copy of the left operand. r refers into values_, and appending to a deque leaves
    // such references valid.
    ParseValue binary(char op, ParseValue left, ParseValue right) {
        FactorMonomial m = value(left);
        const FactorMonomial& r = value(right);
        switch (op) {
        case '*': factor_product(m, r); break;
        case '/': {
            // Must come before factor_inverse, which treats zero as an internal error rather than
            // a refusal.
            if (is_zero(r)) return refuse(parse_division_by_zero);
            FactorMonomial inverse = r;
            factor_inverse(inverse);
            factor_product(m, inverse);
            break;
        }
        case '^': {
            // The exponent has to be a plain integer. Monomials are kept reduced, so 4/2 arrives
            // as 2 over 1 and passes, while 1/2 is refused.
            if (!r.numerator_symbols.empty() || !r.denominator_symbols.empty() || r.denominator != 1)
                return refuse(parse_type_mismatch);
            if (r.numerator > 255 || r.numerator < -255) return refuse(parse_range_check);
            if (r.numerator < 0) {
                if (is_zero(m)) return refuse(parse_division_by_zero);
                // raise() takes no negative power, so the base is inverted first: (2*Sqrt2)^-2
                // becomes Sqrt2/4, then 2/16 = 1/8.
                factor_inverse(m);
            }
            raise(m, static_cast<int>(r.numerator < 0 ? -r.numerator : r.numerator));
            break;
        }
        default: return refuse(parse_unexpected_operation);
        }
        return keep(std::move(m));
    }

private:
    // A deque, because ParseValue points at its elements and they must not move as more are added.
    std::deque<FactorMonomial> values_;

    ParseValue keep(FactorMonomial m) { return &values_.emplace_back(std::move(m)); }
    static const FactorMonomial& value(ParseValue v) { return *static_cast<const FactorMonomial*>(v); }
    // The actions dereference their operands unchecked, so this null must never be passed back to
    // them.
    static ParseValue refuse(int code) {
        symbolic.parse.code = code;
        return nullptr;
    }
};

}  // namespace

bool factor_of_text(std::string_view text, FactorMonomial& result) {
    FactorReader reader;
    ParseValue value = parse_expression(
        text, [&](char op, ParseValue a, ParseValue b) { return reader.binary(op, a, b); },
        [&](std::string_view name, ParseValue x) { return reader.unary(name, x); },
        [&](const std::string& token) { return reader.leaf(token); });
    if (symbolic.parse.code != parse_ok) return false;
    // Copied out here because the value belongs to reader and dies with it. On a refusal result
    // keeps its old contents.
    result = *static_cast<const FactorMonomial*>(value);
    return true;
}

FactorMonomial factor_of(const Vertex& vertex) {
    FactorMonomial m;
    if (!factor_of_text(vertex.factor, m)) internal_error("factor_of", "the factor of a checked vertex does not parse");
    return m;
}

void factor_product(FactorMonomial& a, const FactorMonomial& b) {
    // The copy can be cancelled freely, and it lets a and b be the same object.
    FactorMonomial other = b;
    // Cancelling crosswise before multiplying keeps the products small: 2**62/3 times 3/2**62
    // becomes 1, where 3 * 2**62 would overflow.
    cancel_symbols(a.numerator_symbols, other.denominator_symbols);
    cancel_coefficients(a.numerator, other.denominator);
    cancel_symbols(other.numerator_symbols, a.denominator_symbols);
    cancel_coefficients(other.numerator, a.denominator);
    a.numerator = checked_product(a.numerator, other.numerator);
    merge_symbols(a.numerator_symbols, other.numerator_symbols);
    a.denominator = checked_product(a.denominator, other.denominator);
    merge_symbols(a.denominator_symbols, other.denominator_symbols);
    normalise(a.numerator, a.numerator_symbols);
    normalise(a.denominator, a.denominator_symbols);
    // Normalising can bring in new common divisors: Sqrt2/2 times Sqrt2 reaches 2/2 here and
    // becomes 1.
    reduce(a);
}

void factor_inverse(FactorMonomial& a) {
    if (is_zero(a)) internal_error("factor_inverse", "inverse of zero");
    std::swap(a.numerator, a.denominator);
    std::swap(a.numerator_symbols, a.denominator_symbols);
    // 1/i**k = (-1)**k i**k and 1/Sqrt2**k = Sqrt2**k / 2**k keep i and
    // Sqrt2 out of the denominator.
    if (int k = take_symbol(a.denominator_symbols, "i")) {
        // 1/i becomes -i. An even k needs no sign here, as normalise turns the moved i**2 into -1.
        if (k % 2) a.numerator = -a.numerator;
        merge_symbols(a.numerator_symbols, {{"i", k}});
    }
    if (int k = take_symbol(a.denominator_symbols, "Sqrt2")) {
        merge_symbols(a.numerator_symbols, {{"Sqrt2", k}});
        // 1/Sqrt2**3 becomes Sqrt2**3/8, which normalise and reduce bring to Sqrt2/4.
        a.denominator = checked_product(a.denominator, checked_power(2, k));
    }
    normalise(a.numerator, a.numerator_symbols);
    // Also moves the sign back up: the inverse of -3 is 1/-3 after the swap and -1/3 after this.
    reduce(a);
}

std::string factor_text(std::int64_t coefficient, const std::vector<FactorSymbol>& symbols) {
    // Only 1 is left out; -1 is written, as in "-1*e".
    std::string text = coefficient == 1 ? std::string() : std::to_string(coefficient);
    for (const FactorSymbol& s : symbols) {
        if (!text.empty()) text += '*';
        text += s.name;
        if (s.power > 1) text += "**" + std::to_string(s.power);
    }
    return text.empty() ? "1" : text;
}

std::string factor_text(const FactorMonomial& m) {
    std::string denominator = factor_text(m.denominator, m.denominator_symbols);
    std::string numerator = factor_text(m.numerator, m.numerator_symbols);
    // The parentheses keep the whole denominator below the line: 1/(2*SW) without them would read
    // as (1/2)*SW.
    return denominator == "1" ? numerator : numerator + "/(" + denominator + ")";
}
