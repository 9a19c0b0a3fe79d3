// Parameter expressions in C and Fortran (see expression_translation.h).
// Every fragment carries a three-character tag before its text: 'M' (a
// product or an atom, safe as a factor) or 'P' (a sum, bracketed as a
// factor), then 'R' (real) or 'N' (integer literal), then '|'.
#include "output/expression_translation.h"

#include <deque>

#include "algebra/parser.h"
#include "model/parameters.h"
#include "output/output_names.h"
#include "output/output_state.h"

namespace {

// A text of shape 'M' may still begin with a minus sign. The operations below look at the first
// character to merge or move that sign, so a text must never be empty or start with a blank.
struct Fragment {
    char shape = 'M';  // 'M' or 'P'
    char type = 'R';   // 'R' or 'N'
    std::string text;
};

class Translation {
public:
    explicit Translation(bool quadruple) : precision_(quadruple ? 'Q' : 'D') {}

    // The parser hands its values around as untyped pointers; each one here points to a Fragment
    // in fragments_. The result text is copied out, because the fragments go away with this
    // object.
    std::optional<std::string> run(std::string_view text) {
        auto* result = static_cast<Fragment*>(parse_expression(
            text, [this](char op, ParseValue l, ParseValue r) { return binary(op, *as(l), *as(r)); },
            [this](std::string_view name, ParseValue v) { return unary(name, *as(v)); },
            [this](const std::string& token) { return leaf(token); }));
        if (!result) return std::nullopt;
        return result->text;
    }

private:
    static Fragment* as(ParseValue v) { return static_cast<Fragment*>(v); }
    bool fortran() const { return output.target == target::fortran; }

    ParseValue make(char shape, char type, std::string text) {
        fragments_.push_back({shape, type, std::move(text)});
        return &fragments_.back();
    }

    ParseValue leaf(const std::string& token) {
        // The first character decides. A literal that starts with 0, such as 0.5, counts as real
        // and gets no conversion later. Anything that doesn't start with a digit is looked up as a
        // parameter.
        if (token[0] >= '1' && token[0] <= '9') return make('M', 'N', token);
        if (token[0] >= '0' && token[0] <= '9') return make('M', 'R', token);
        return make('M', 'R', output_name(parameter_position(token)));
    }

    ParseValue unary(std::string_view name, const Fragment& v) {
        if (name == "-") {
            // Negating a sum needs brackets, a+b becoming -(a+b), while a product that already has
            // a minus loses it, so two signs never stand side by side.
            if (v.shape == 'P') return make('M', v.type, "-(" + v.text + ")");
            if (v.text[0] == '-') return make('M', v.type, v.text.substr(1));
            return make('M', v.type, "-" + v.text);
        }
        // sqrt: the only function of parameter expressions.
        if (fortran()) {
            // An integer argument is converted first, since the square root functions take reals:
            // sqrt(2) becomes DSQRT(DFLOAT(2)) in Fortran and sqrt((double)(2)) in C.
            std::string argument = v.type == 'N' ? std::string(1, precision_) + "FLOAT(" + v.text + ")" : v.text;
            return make('M', 'R', std::string(1, precision_) + "SQRT(" + argument + ")");
        }
        return make('M', 'R', v.type == 'N' ? "sqrt((double)(" + v.text + "))" : "sqrt(" + v.text + ")");
    }

    static std::string bracketed(const Fragment& f) { return f.shape == 'P' ? "(" + f.text + ")" : f.text; }

    std::string real(const Fragment& f) const {
        if (f.type != 'N') return bracketed(f);
        return fortran() ? std::string(1, precision_) + "FLOAT(" + f.text + ")" : "(double)(" + f.text + ")";
    }

    ParseValue binary(char op, const Fragment& l, const Fragment& r) {
        // A division is real even between two integers, otherwise the compiled code would truncate
        // 1/2 to 0.
        const char type = (l.type == 'R' || r.type == 'R' || op == '/') ? 'R' : 'N';
        switch (op) {
            case '+': return sum(l, r, type);
            case '*': return product(bracketed(l), bracketed(r), type);
            // A real divisor is bracketed even when it is a product: a/(b*c) without brackets
            // would read as (a/b)*c.
            case '/': return make('M', type, real(l) + "/" + (r.type == 'N' ? real(r) : "(" + r.text + ")"));
            default: return power(l, r, type);  // '^': a definition has no dot products
        }
    }

    ParseValue sum(const Fragment& l, const Fragment& r, char type) {
        // A left operand with a leading minus goes second, so -a + b is written b-a. With two
        // negative operands the result is -b-a. The second text brings its own minus or gets a
        // plus.
        const Fragment& first = l.text[0] == '-' ? r : l;
        const Fragment& second = l.text[0] == '-' ? l : r;
        return make('P', type, first.text + (second.text[0] == '-' ? "" : "+") + second.text);
    }

    ParseValue product(std::string a, std::string b, char type) {
        // The signs of both factors are taken off and one is put in front when they differ: -a
        // times b gives -a*b, and -a times -b gives a*b. A bracketed sum starts with its bracket,
        // so a minus inside it is left alone.
        const bool minus_a = a[0] == '-', minus_b = b[0] == '-';
        if (minus_a) a.erase(0, 1);
        if (minus_b) b.erase(0, 1);
        return make('M', type, (minus_a != minus_b ? "-" : "") + a + "*" + b);
    }

    ParseValue power(const Fragment& base, const Fragment& exponent, char type) {
        if (fortran()) return make('M', type, "(" + base.text + ")**(" + exponent.text + ")");
        auto argument = [](const Fragment& f) { return f.text[0] == '-' ? "(" + f.text + ")" : bracketed(f); };
        // The exponent is looked at first: a real one gives pow_dd, then the base separates pow_dl
        // from pow_ll. A real MZ squared becomes pow_dl(MZ,2), and 3^2 becomes pow_ll(3,2).
        const char* function = exponent.type == 'R' ? "pow_dd" : base.type == 'R' ? "pow_dl" : "pow_ll";
        return make('M', type, std::string(function) + "(" + argument(base) + "," + argument(exponent) + ")");
    }

    char precision_;
    std::deque<Fragment> fragments_;  // stable addresses for the parser's values
};

}  // namespace

// The target and the output names are read from the global output state, so both must be set
// before the call.
std::optional<std::string> translate_expression(std::string_view text, bool quadruple) {
    return Translation(quadruple).run(text);
}
