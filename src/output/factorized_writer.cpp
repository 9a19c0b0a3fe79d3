// Grouped polynomials and their factorised C and Fortran text (see
// factorized_writer.h).
#include "output/factorized_writer.h"

#include <algorithm>
#include <climits>

#include "output/output_names.h"
#include "output/output_state.h"
#include "output/output_text.h"

namespace {

// The longest text, in characters, that is kept in one piece; append, sum and expression move
// longer parts into temporaries.
constexpr std::size_t expression_limit = 1290;
// Holds because the constructor enters the integer 1 before anything else and entries are never
// removed or moved.
constexpr int unit_entry = 0;  // the integer 1, the first entry made

bool fortran() { return output.target == target::fortran; }

std::string integer_text(long value) {
    std::string text = std::to_string(value);
    // The largest integer would overflow the integer arithmetic of the compiled code.
    if (value == INT_MAX) text += fortran() ? ".D0" : ".";
    return text;
}

std::string numbered(const char* format, int number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// The runs of equal keys of a group's symbols as (key, power).
std::vector<std::pair<int, int>> runs(const std::vector<int>& keys) {
    // Only neighbouring keys are joined: 7, 7, 3 gives (7,2) and (3,1). Equal keys therefore have
    // to be adjacent, as read_grouped_polynomial leaves them.
    std::vector<std::pair<int, int>> r;
    for (int key : keys)
        if (!r.empty() && r.back().first == key) ++r.back().second;
        else r.push_back({key, 1});
    return r;
}

std::string without_leading_plus(const std::string& text) { return !text.empty() && text[0] == '+' ? text.substr(1) : text; }

}  // namespace

DiagramExpressions::DiagramExpressions() { integer_entry(1); }

// Looks for an equal integer first, so an index identifies a value and the writer can count shared
// coefficients by comparing indices alone.
int DiagramExpressions::integer_entry(long value) {
    for (std::size_t k = 0; k < entries_.size(); ++k)
        if (entries_[k].is_integer && entries_[k].value == value) return static_cast<int>(k);
    entries_.push_back({true, value, {}, integer_text(value)});
    return static_cast<int>(entries_.size()) - 1;
}

int DiagramExpressions::polynomial_entry(std::vector<CoefficientTerm> terms) {
    for (std::size_t k = 0; k < entries_.size(); ++k)
        if (!entries_[k].is_integer && entries_[k].terms == terms) return static_cast<int>(k);
    // The name stays empty until declare_coefficients gives it one. An expression that uses this
    // entry must not be written before that.
    entries_.push_back({false, 0, std::move(terms), ""});
    return static_cast<int>(entries_.size()) - 1;
}

GroupedPolynomial DiagramExpressions::read_grouped_polynomial(const StoredPolynomial& polynomial, const SymbolTable& table,
                                                              int threshold) {
    GroupedPolynomial groups;
    std::vector<std::vector<CoefficientTerm>> coefficients;
    for (const StoredMonomial& m : polynomial) {
        std::vector<int> main, rest;
        for (const Symbol& s : table.symbols) {
            // Several powers are packed into one word: dividing by the weight and taking the
            // remainder by the radix isolates one of them. With weight 8 and radix 4, the word 29
            // gives 29 / 8 = 3, and 3 % 4 = 3.
            const std::uint32_t power = m.words[static_cast<std::size_t>(s.word - 1)] / s.weight % s.radix;
            (s.order_key >= threshold ? main : rest).insert((s.order_key >= threshold ? main : rest).end(), power, s.order_key);
        }
        // Only the previous group is compared, so this relies on monomials with equal main parts
        // being consecutive.
        if (groups.empty() || groups.back().main_keys != main) {
            groups.push_back({'+', unit_entry, main});
            coefficients.emplace_back();
        }
        coefficients.back().push_back({m.coefficient < 0 ? '-' : '+', integer_entry(std::labs(m.coefficient)), rest});
    }
    for (std::size_t k = 0; k < groups.size(); ++k) {
        std::vector<CoefficientTerm>& terms = coefficients[k];
        // The sign of the first term moves to the group. The coefficient -2a+3b becomes 2a-3b in a
        // group with '-', and so shares an entry with a plain 2a-3b elsewhere.
        if (terms.front().sign == '-') {
            for (CoefficientTerm& t : terms) t.sign = t.sign == '-' ? '+' : '-';
            groups[k].sign = '-';
        }
        // A coefficient that is a single integer uses its integer entry directly and takes up no
        // element of the C array.
        groups[k].coefficient = terms.size() == 1 && terms.front().keys.empty() ? terms.front().integer : polynomial_entry(terms);
    }
    return groups;
}

void DiagramExpressions::emit(const std::string& name, const std::string& text) {
    // The texts built here carry a leading sign so that they can be joined; a plus at the start of
    // an assignment is dropped. An empty text, from a polynomial without groups, is written as 0.
    const std::string body = without_leading_plus(text);
    if (fortran()) out_printf("      %s=", name.c_str());
    else out_printf("%s=", name.c_str());
    out_printf(fortran() ? "%s\n" : "%s;\n", body.empty() ? "0" : body.c_str());
}

// Writes the assignment at once, so it stands in the output before the statement that uses the
// returned name. The C names count from tmp[0], the Fortran ones from tmp1.
std::string DiagramExpressions::temporary(const std::string& text) {
    const std::string name = fortran() ? numbered("tmp%d", ++temporaries_) : numbered("tmp[%d]", temporaries_++);
    emit(name, text);
    return name;
}

// The argument is evaluated before emit prints, so temporaries and powers come out first and the
// final assignment last. The temporaries start again for each assignment and are overwritten by
// the next one.
void DiagramExpressions::write_factorized(const std::string& name, const GroupedPolynomial& groups) {
    temporaries_ = 0;
    emit(name, expression(groups));
}

// The first part and the rest of a sum; whichever is longer goes into a
// temporary when both do not fit, and both when even that is not enough.
std::string DiagramExpressions::append(const std::string& text, const std::string& rest) {
    // Both texts are plainly joined, so a rest that isn't empty has to begin with its sign.
    if (text.size() + rest.size() <= expression_limit) return text + rest;
    std::string a = text, b = rest;
    if (a.size() >= b.size()) a = "+" + temporary(a);
    else b = "+" + temporary(b);
    if (a.size() + b.size() <= expression_limit) return a + b;
    if (a.size() > b.size()) a = "+" + temporary(a);
    else b = "+" + temporary(b);
    return a + b;
}

// A power is computed once, at its first use, and later uses of the same key and exponent get the
// same variable. The size of the map after the insertion numbers it, giving S1 or S[0] for the
// first. First powers need no variable.
std::string DiagramExpressions::symbol_power(int key, int power) {
    if (power == 1) return output_name(key);
    auto [at, made] = powers_.try_emplace({key, power});
    if (made) {
        const int number = static_cast<int>(powers_.size());
        at->second = fortran() ? numbered("S%d", number) : numbered("S[%d]", number - 1);
        if (fortran()) out_printf("      %s=%s**%d\n", at->second.c_str(), output_name(key).c_str(), power);
        else out_printf("%s=pow_dl(%s,%d);\n", at->second.c_str(), output_name(key).c_str(), power);
    }
    return at->second;
}

std::string DiagramExpressions::group_text(const Group& g) {
    std::string text(1, g.sign);
    const std::string& coefficient = entries_[static_cast<std::size_t>(g.coefficient)].name;
    const bool symbols = !g.main_keys.empty();
    // A coefficient of 1 is left out before symbols but kept when it stands alone. Sign '-',
    // coefficient 3 and keys x, x give "-3*S1"; sign '+' and coefficient 1 without keys give "+1".
    if (!(coefficient == "1" && symbols)) text += coefficient + (symbols ? "*" : "");
    std::string product;
    for (auto [key, power] : runs(g.main_keys)) product += (product.empty() ? "" : "*") + symbol_power(key, power);
    return text + product;
}

// The groups one after another, a positive one first when there is one.
std::string DiagramExpressions::sum(const GroupedPolynomial& groups) {
    GroupedPolynomial ordered = groups;
    auto positive = std::find_if(ordered.begin(), ordered.end(), [](const Group& g) { return g.sign == '+'; });
    // Rotating instead of sorting moves the first positive group to the front and keeps the order
    // of the others, so the text needs no leading minus when a positive group exists.
    if (positive != ordered.end()) std::rotate(ordered.begin(), positive, positive + 1);
    std::string text;
    for (const Group& g : ordered) {
        const std::string piece = group_text(g);
        // The text so far becomes one temporary and the sum goes on after it, so a very long sum
        // turns into a chain of temporaries.
        if (text.size() + piece.size() > expression_limit) text = "+" + temporary(text);
        text += piece;
    }
    return text;
}

// Takes out the coefficient or the symbol most groups share, as long as one
// is shared by two groups at least:
//   c: the coefficient entry used most (the integer 1 never counts), the
//      first to reach the count in group order;
//   s: the symbol in most groups, on equal counts the one with the larger
//      smallest power, then the first in key order.
// The factor's groups go in brackets ("+factor*(...)"), the rest follows.
std::string DiagramExpressions::expression(const GroupedPolynomial& groups) {
    // The recursion ends here: an empty rest adds nothing to the text in append.
    if (groups.empty()) return "";
    std::map<int, int> uses;
    int c_max = 0, c_entry = 0;
    for (const Group& g : groups)
        if (g.coefficient != unit_entry && ++uses[g.coefficient] > c_max) c_max = uses[g.coefficient], c_entry = g.coefficient;
    std::map<int, std::pair<int, int>> symbols;  // key -> groups containing it, smallest power
    for (const Group& g : groups)
        for (auto [key, power] : runs(g.main_keys)) {
            auto [at, made] = symbols.try_emplace(key, 0, power);
            ++at->second.first;
            at->second.second = std::min(at->second.second, power);
        }
    int s_max = 0, s_key = 0, s_power = 0;
    for (auto [key, count_power] : symbols)
        if (count_power.first > s_max || (count_power.first == s_max && count_power.second > s_power))
            s_max = count_power.first, s_key = key, s_power = count_power.second;
    // Nothing is shared by two groups, so the plain sum is the final form. Otherwise the recursion
    // ends because the bracket loses a coefficient or symbol and the rest has fewer groups.
    if (c_max < 2 && s_max < 2) return sum(groups);
    GroupedPolynomial inside, rest;
    std::string factor;
    // On equal counts the symbol wins. For 2*x*y + 2*x*z + 5*x, x is in three groups and the 2 in
    // two, so x goes out first and the bracket then gives x*(2*(y+z)+5).
    if (s_max < c_max) {
        factor = entries_[static_cast<std::size_t>(c_entry)].name;
        for (Group g : groups) {
            if (g.coefficient != c_entry) { rest.push_back(g); continue; }
            g.coefficient = unit_entry;
            inside.push_back(g);
        }
    } else {
        factor = symbol_power(s_key, s_power);
        for (Group g : groups) {
            auto first = std::find(g.main_keys.begin(), g.main_keys.end(), s_key);
            if (first == g.main_keys.end()) { rest.push_back(g); continue; }
            // Equal keys are adjacent and s_power is the smallest power among the groups that
            // contain the symbol, so this range never reaches past its keys.
            g.main_keys.erase(first, first + s_power);
            inside.push_back(g);
        }
    }
    // The bracket is built before the rest, and both may print temporaries and powers as they go;
    // the text returned here must be used after those lines.
    const std::string bracket = without_leading_plus(expression(inside));
    const std::string product = bracket.size() + 2 > expression_limit ? "+" + factor + "*" + temporary(bracket)
                                                                      : "+" + factor + "*(" + bracket + ")";
    return append(product, expression(rest));
}

int DiagramExpressions::declare_coefficients() {
    int count = 0;
    // Counts down with an unsigned index, tested before it is decremented. Writing adds no
    // entries, and the terms refer to integer entries alone, which already have names, so the
    // polynomials can be written in any order.
    for (std::size_t k = entries_.size(); k-- > 0;) {
        if (entries_[k].is_integer) continue;
        entries_[k].name = fortran() ? numbered("C(%d)", count + 1) : numbered("C[%d]", count);
        ++count;
        GroupedPolynomial groups;
        // The coefficient terms are recast as groups, their keys taking the place of main symbols,
        // so the same factorisation serves for them.
        for (const CoefficientTerm& t : entries_[k].terms) groups.push_back({t.sign, t.integer, t.keys});
        write_factorized(entries_[k].name, groups);
    }
    return count;
}

void DiagramExpressions::reset_powers() { powers_.clear(); }
