// Rendering Lorentz parts as tensor polynomials and as REDUCE text.
#include "model/lorentz.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "algebra/dirac.h"
#include "algebra/index_contraction.h"
#include "algebra/index_table.h"
#include "algebra/parser.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

namespace {

ParseValue refuse(int code) {
    symbolic.parse.code = code;
    return nullptr;
}

// What a leaf token p<k>, m<k>, M<k> (k = 1..4) or G5 stands for.
enum class LegSymbol { none, momentum, index, second_index, gamma5 };

LegSymbol leg_symbol(const std::string& token, int& k) {
    if (token.size() != 2 || token[1] < '1' || token[1] > '9') return LegSymbol::none;
    k = token[1] - '0';
    if (token == "G5") return LegSymbol::gamma5;
    if (token[0] == 'p' || token[0] == 'P') return LegSymbol::momentum;
    if (token[0] == 'm') return LegSymbol::index;
    if (token[0] == 'M') return LegSymbol::second_index;
    return LegSymbol::none;
}

int leg_momentum(const LegLabels& legs, int k, const char* renderer) {
    const int label = legs.momentum[static_cast<std::size_t>(k - 1)];
    if (label == 0) internal_error(renderer, "a momentum of a leg without momentum");
    return label;
}

int leg_index(const LegLabels& legs, int k, bool second, const char* renderer) {
    const int label = legs.index[static_cast<std::size_t>(k - 1)] - (second ? 1 : 0);
    if (label < 1) internal_error(renderer, "an index of a leg without index");
    return label;
}

// --- Tensor polynomials ------------------------------------------------------

// The payload layout of a partial result.  A vector (a momentum, a sum of
// momenta or an index) has one payload byte: -m for momentum m, k for
// index k, as in spinor strings and index tables.
enum class Shape { scalar, vector, dirac, indices };

struct LorentzValue {
    Shape shape = Shape::scalar;
    bool momenta = false;  // a vector made of momenta rather than an index
    TensorPolynomial terms = nullptr;
};

using Payload = std::vector<std::int8_t>;

unsigned width_of(Shape shape) {
    switch (shape) {
    case Shape::scalar: return 0;
    case Shape::vector: return 1;
    case Shape::dirac: return symbolic.spinor_width;
    case Shape::indices: return symbolic.index_width;
    }
    return 0;
}

// Every payload must fit the width its layout is compared with.
void require_room(Shape shape, std::size_t bytes) {
    if (bytes > 4 * width_of(shape)) internal_error("lorentz_polynomial", "payload wider than its layout's width");
}

Payload payload_of(const TensorTerm* term, Shape shape) {
    const std::int8_t* bytes = term->bytes();
    return Payload(bytes, bytes + 4 * width_of(shape));
}

// What combining two terms gives besides their coefficients: the payload,
// and for two momenta their scalar product as a further factor.
struct Combined {
    Payload payload;
    bool has_factor = false;
    Polynomial factor = nullptr;  // lent by the scalar-product table; null is 0
};

// (a.re + i a.im)(b.re + i b.im), times the factor of c.
void coefficient_product(const TensorTerm* a, const TensorTerm* b, const Combined& c, Polynomial& re,
                         Polynomial& im) {
    ScratchPolynomial real(poly_mul(a->re, b->re)), imaginary(poly_mul(a->re, b->im));
    ScratchPolynomial im_im(poly_mul(a->im, b->im)), im_re(poly_mul(a->im, b->re));
    poly_scale(im_im.get(), -1);
    poly_add(real.get(), im_im.get());
    poly_add(imaginary.get(), im_re.get());
    if (c.has_factor) {
        ScratchPolynomial real_factor(poly_mul(real.get(), c.factor)), imaginary_factor(poly_mul(imaginary.get(), c.factor));
        re = real_factor.release();
        im = imaginary_factor.release();
        return;
    }
    re = real.release();
    im = imaginary.release();
}

// Adds one new term to a sum kept in its own layout.
void add_term(TensorPolynomial& sum, Polynomial re, Polynomial im, const Payload& payload, Shape shape) {
    TensorPolynomial term = tensor_term(re, im, payload);
    tensor_add(sum, term, width_of(shape));
}

class PolynomialRenderer {
public:
    static constexpr const char* renderer_name = "lorentz_polynomial";

    PolynomialRenderer(const LegLabels& legs, bool reverse) : legs_(legs), reverse_(reverse) {}
    ~PolynomialRenderer() {
        for (LorentzValue& v : values_) tensor_free(v.terms);
    }

    TensorPolynomial release(ParseValue v) {
        LorentzValue& value = *static_cast<LorentzValue*>(v);
        if (value.shape == Shape::vector) internal_error("lorentz_polynomial", "a bare momentum or index");
        TensorPolynomial t = value.terms;
        value.terms = nullptr;
        return t;
    }

    ParseValue leaf(const std::string& token) {
        if (token[0] >= '0' && token[0] <= '9') {
            if (token.find('.') != std::string::npos) return refuse(parse_type_mismatch);
            std::int64_t n = 0;
            auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), n);
            if (error != std::errc() || end != token.data() + token.size()) return refuse(parse_too_large_number);
            return scalar(poly_constant(n), nullptr);
        }
        int k = 0;
        const LegSymbol symbol = leg_symbol(token, k);
        if (symbol == LegSymbol::gamma5) return single(Shape::dirac, false, {0, 1}, 1);
        if (symbol != LegSymbol::none) {
            if (k > 4) return refuse(parse_range_check);
            if (symbol == LegSymbol::momentum) {
                const int label = leg_momentum(legs_, k, renderer_name);
                return single(Shape::vector, true, {static_cast<std::int8_t>(label < 0 ? label : -label)},
                              label < 0 ? -1 : 1);
            }
            const int index = leg_index(legs_, k, symbol == LegSymbol::second_index, renderer_name);
            return single(Shape::vector, false, {static_cast<std::int8_t>(index)}, 1);
        }
        if (token == "i") return scalar(nullptr, poly_one());
        return scalar(poly_variable(token), nullptr);
    }

    ParseValue unary(std::string_view name, ParseValue operand) {
        LorentzValue& x = *static_cast<LorentzValue*>(operand);
        if (name == "-") {
            LorentzValue r = take(x);
            tensor_scale(r.terms, -1);
            return keep(r);
        }
        if (name == "G") return gamma(x);
        return refuse(parse_unexpected_operation);
    }

    ParseValue binary(char op, ParseValue left, ParseValue right) {
        LorentzValue& a = *static_cast<LorentzValue*>(left);
        LorentzValue& b = *static_cast<LorentzValue*>(right);
        switch (op) {
        case '+': return sum(a, b);
        case '*': return reverse_ ? product(b, a) : product(a, b);
        case '.': return dot(a, b);
        case '^': return power(a, b);
        case '/': internal_error("lorentz_polynomial", "unexpected division");
        }
        return refuse(parse_unexpected_operation);
    }

private:
    const LegLabels& legs_;
    bool reverse_;
    std::deque<LorentzValue> values_;

    ParseValue keep(LorentzValue v) { return &values_.emplace_back(v); }
    static LorentzValue take(LorentzValue& v) {
        LorentzValue r = v;
        v.terms = nullptr;
        return r;
    }

    ParseValue scalar(Polynomial re, Polynomial im) {
        LorentzValue v;
        v.terms = tensor_term(re, im, {});
        return keep(v);
    }

    ParseValue single(Shape shape, bool momenta, const Payload& payload, int sign) {
        require_room(shape, payload.size());
        LorentzValue v{shape, momenta, nullptr};
        v.terms = tensor_term(poly_constant(sign), nullptr, payload);
        return keep(v);
    }

    // The Dirac matrix of every momentum or index of a vector.
    ParseValue gamma(LorentzValue& x) {
        if (x.shape != Shape::vector) internal_error("lorentz_polynomial", "G of something other than a vector");
        LorentzValue r{Shape::dirac, false, nullptr};
        keep(r);
        LorentzValue& result = values_.back();
        require_room(Shape::dirac, 3);
        for (const TensorTerm* t = x.terms; t; t = t->next) {
            Payload string(4 * symbolic.spinor_width, 0);
            string[0] = 1;
            string[2] = t->bytes()[0];
            add_term(result.terms, poly_copy(t->re), poly_copy(t->im), string, Shape::dirac);
        }
        if (reverse_) tensor_scale(result.terms, -1);
        return &result;
    }

    // A scalar's zero payload is the empty string and the empty table, so
    // it joins a sum in the other operand's layout.
    ParseValue sum(LorentzValue& a, LorentzValue& b) {
        LorentzValue r = take(a), other = take(b);
        if (r.shape == Shape::scalar) std::swap(r, other);
        if (other.shape != Shape::scalar && other.shape != r.shape)
            internal_error("lorentz_polynomial", "a sum of different tensor kinds");
        if (r.shape == Shape::vector && other.shape == Shape::scalar && other.terms)
            internal_error("lorentz_polynomial", "a vector plus a scalar");
        keep(r);
        LorentzValue& result = values_.back();
        tensor_add(result.terms, other.terms, width_of(result.shape));
        return &result;
    }

    // Term by term; combine gives the payload of two terms.
    template <class Combine>
    ParseValue multiply_terms(const LorentzValue& a, const LorentzValue& b, Shape shape, bool momenta,
                              Combine combine) {
        keep(LorentzValue{shape, momenta, nullptr});
        LorentzValue& result = values_.back();
        for (const TensorTerm* s = a.terms; s; s = s->next)
            for (const TensorTerm* t = b.terms; t; t = t->next) {
                const Combined c = combine(s, t);
                Polynomial re = nullptr, im = nullptr;
                coefficient_product(s, t, c, re, im);
                add_term(result.terms, re, im, c.payload, shape);
            }
        return &result;
    }

    ParseValue product(const LorentzValue& a, const LorentzValue& b) {
        if (a.shape == Shape::scalar || b.shape == Shape::scalar) {
            const LorentzValue& shaped = a.shape == Shape::scalar ? b : a;
            const bool shaped_first = &shaped == &a;
            return multiply_terms(a, b, shaped.shape, shaped.momenta, [&](const TensorTerm* s, const TensorTerm* t) {
                return Combined{payload_of(shaped_first ? s : t, shaped.shape)};
            });
        }
        if (a.shape != b.shape || a.shape == Shape::vector)
            internal_error("lorentz_polynomial", "a product of different tensor kinds");
        // The indices of one vertex are all different, so these products
        // only join strings (gamma-5 moved to the front) or tables.
        LorentzValue r{a.shape, false, nullptr};
        r.terms = a.shape == Shape::dirac ? string_product(a.terms, b.terms) : tensor_product(a.terms, b.terms);
        return keep(r);
    }

    // Two momenta give their scalar product, anything with an index a
    // pairing in the index table.
    ParseValue dot(const LorentzValue& a, const LorentzValue& b) {
        if (a.shape != Shape::vector || b.shape != Shape::vector)
            internal_error("lorentz_polynomial", "a dot product of something other than vectors");
        const Shape shape = a.momenta && b.momenta ? Shape::scalar : Shape::indices;
        return multiply_terms(a, b, shape, false, [&](const TensorTerm* s, const TensorTerm* t) {
            const int x = s->bytes()[0], y = t->bytes()[0];
            Combined c;
            if (shape == Shape::scalar) {
                c.has_factor = true;
                c.factor = sp_get(-x, -y);
                return c;
            }
            IndexTable table = empty_index_table();
            if (x > 0) table.pair(x, y);
            else table.pair(y, x);
            c.payload = index_table_payload(table);
            return c;
        });
    }

    // By repeated multiplication; the base is only read.
    ParseValue power(const LorentzValue& base, const LorentzValue& exponent) {
        const int n = integer_value(exponent);
        if (n < 1) internal_error("lorentz_polynomial", "a power that is not a positive integer");
        ParseValue result = keep(LorentzValue{Shape::scalar, false, tensor_term(poly_one(), nullptr, {})});
        for (int k = 0; k < n; ++k) result = product(*static_cast<LorentzValue*>(result), base);
        return result;
    }

    // The exponent as an integer: a constant scalar.
    static int integer_value(const LorentzValue& v) {
        const TensorTerm* t = v.terms;
        if (v.shape != Shape::scalar || !t || t->next || t->im || !t->re || t->re->next)
            internal_error("lorentz_polynomial", "an exponent that is not an integer");
        for (unsigned w = 0; w < monomial_width(); ++w)
            if (t->re->words()[w] != 0) internal_error("lorentz_polynomial", "an exponent that is not an integer");
        return t->re->coefficient;
    }
};

// --- REDUCE text -------------------------------------------------------------

// Partial results are tagged: "M|" a monomial, "P|" a sum.
bool is_sum(const std::string& tagged) { return tagged[0] == 'P'; }
std::string untagged(const std::string& tagged) { return tagged.substr(2); }
bool negative(const std::string& text) { return !text.empty() && text[0] == '-'; }

class ReduceRenderer {
public:
    static constexpr const char* renderer_name = "lorentz_reduce_text";

    ReduceRenderer(const LegLabels& legs, bool reverse) : legs_(legs), reverse_(reverse) {}

    static std::string release(ParseValue v) { return untagged(*static_cast<std::string*>(v)); }

    ParseValue leaf(const std::string& token) {
        int k = 0;
        const LegSymbol symbol = leg_symbol(token, k);
        if (symbol == LegSymbol::none) return keep("M|" + token);
        if (symbol == LegSymbol::gamma5) return keep("M|G(ln,A)");
        if (k > 4) return refuse(parse_range_check);
        if (symbol == LegSymbol::momentum) {
            const int label = leg_momentum(legs_, k, renderer_name);
            return keep(label < 0 ? "M|-p" + std::to_string(-label) : "M|p" + std::to_string(label));
        }
        return keep("M|m" + std::to_string(leg_index(legs_, k, symbol == LegSymbol::second_index, renderer_name)));
    }

    ParseValue unary(std::string_view name, ParseValue operand) {
        const std::string& x = *static_cast<std::string*>(operand);
        const std::string text = untagged(x);
        if (name == "-") {
            if (is_sum(x)) return keep("M|-(" + text + ")");
            return keep(negative(text) ? "M|" + text.substr(1) : "M|-" + text);
        }
        if (name == "G") return keep((reverse_ ? "M|-G(ln," : "M|G(ln,") + text + ")");
        return refuse(parse_unexpected_operation);
    }

    ParseValue binary(char op, ParseValue left, ParseValue right) {
        const std::string& a = *static_cast<std::string*>(left);
        const std::string& b = *static_cast<std::string*>(right);
        switch (op) {
        case '+': return sum(untagged(a), untagged(b));
        case '*': return reverse_ ? product(b, a) : product(a, b);
        case '.': return dot(a, b);
        case '^': return keep("M|(" + untagged(a) + ")^(" + untagged(b) + ")");
        }
        return refuse(parse_unexpected_operation);
    }

private:
    const LegLabels& legs_;
    bool reverse_;
    std::deque<std::string> values_;

    ParseValue keep(std::string text) { return &values_.emplace_back(std::move(text)); }

    static std::string operand(const std::string& tagged) {
        return is_sum(tagged) ? "(" + untagged(tagged) + ")" : untagged(tagged);
    }
    // The operand without its sign; minus counts the signs taken off.
    static std::string unsigned_operand(const std::string& tagged, int& minus) {
        std::string text = operand(tagged);
        if (!negative(text)) return text;
        ++minus;
        return text.substr(1);
    }

    ParseValue sum(std::string a, std::string b) {
        if (negative(a)) std::swap(a, b);
        return keep("P|" + a + (negative(b) ? "" : "+") + b);
    }

    ParseValue product(const std::string& a, const std::string& b) {
        int minus = 0;
        std::string x = unsigned_operand(a, minus), y = unsigned_operand(b, minus);
        return keep(std::string(minus % 2 ? "M|-" : "M|") + x + "*" + y);
    }

    ParseValue dot(const std::string& a, const std::string& b) {
        int minus = 0;
        std::string x = unsigned_operand(a, minus), y = unsigned_operand(b, minus);
        return keep(std::string(minus % 2 ? "M|-" : "M|") + x + "." + y);
    }
};

// --- Texts parsed once ---------------------------------------------------------

// One call the parser makes on a text: the actions see the same calls in
// the same order whatever they compute, so a text's grammar needs to be
// walked only once.  token is the leaf's token or the unary operation's name.
struct ParseStep {
    enum class Kind { leaf, unary, binary } kind;
    char op = 0;
    std::string token;
};
using ParseSteps = std::vector<ParseStep>;

// The calls of text in order; none when the grammar refuses it.
std::optional<ParseSteps> recorded_steps(std::string_view text) {
    ParseSteps steps;
    parse_expression(
        text,
        [&](char op, ParseValue, ParseValue) {
            steps.push_back({ParseStep::Kind::binary, op, {}});
            return ParseValue{};
        },
        [&](std::string_view name, ParseValue) {
            steps.push_back({ParseStep::Kind::unary, 0, std::string(name)});
            return ParseValue{};
        },
        [&](const std::string& token) {
            steps.push_back({ParseStep::Kind::leaf, 0, token});
            return ParseValue{};
        });
    if (symbolic.parse.code != parse_ok) return std::nullopt;
    return steps;
}

// The steps of every text met on this thread.  A stage meets only the few
// texts of its model over and over; the bound keeps a long session of
// many models from hoarding them.
const std::optional<ParseSteps>& steps_of(std::string_view text) {
    constexpr std::size_t most_texts = 1024;
    thread_local std::unordered_map<std::string, std::optional<ParseSteps>> known;
    std::string key(text);
    if (auto at = known.find(key); at != known.end()) return at->second;
    if (known.size() >= most_texts) known.clear();
    return known.emplace(std::move(key), recorded_steps(text)).first->second;
}

// The steps given to the renderer's actions as the parser would give them;
// null with symbolic.parse.code set when an action refuses.
ParseValue replayed(const ParseSteps& steps, PolynomialRenderer& renderer) {
    symbolic.parse = {};
    std::vector<ParseValue> values;
    values.reserve(steps.size());
    for (const ParseStep& step : steps) {
        ParseValue value = nullptr;
        if (step.kind == ParseStep::Kind::leaf) {
            value = renderer.leaf(step.token);
        } else if (step.kind == ParseStep::Kind::unary) {
            value = renderer.unary(step.token, values.back());
            values.pop_back();
        } else {
            ParseValue right = values.back();
            values.pop_back();
            ParseValue left = values.back();
            values.pop_back();
            value = renderer.binary(step.op, left, right);
        }
        if (symbolic.parse.code != parse_ok) return nullptr;
        values.push_back(value);
    }
    return values.back();
}

}  // namespace

TensorPolynomial lorentz_polynomial(std::string_view text, const LegLabels& legs, bool reverse) {
    PolynomialRenderer renderer(legs, reverse);
    ParseValue value = parse_expression(
        text, [&](char op, ParseValue a, ParseValue b) { return renderer.binary(op, a, b); },
        [&](std::string_view name, ParseValue x) { return renderer.unary(name, x); },
        [&](const std::string& token) { return renderer.leaf(token); });
    if (symbolic.parse.code != parse_ok) return nullptr;
    return renderer.release(value);
}

TensorPolynomial repeated_lorentz_polynomial(std::string_view text, const LegLabels& legs, bool reverse) {
    const std::optional<ParseSteps>& steps = steps_of(text);
    if (steps) {
        PolynomialRenderer renderer(legs, reverse);
        if (ParseValue value = replayed(*steps, renderer); symbolic.parse.code == parse_ok) return renderer.release(value);
    }
    // The refusal's position is known only to the parser itself.
    return lorentz_polynomial(text, legs, reverse);
}

std::string lorentz_reduce_text(std::string_view text, const LegLabels& legs, bool reverse) {
    ReduceRenderer renderer(legs, reverse);
    ParseValue value = parse_expression(
        text, [&](char op, ParseValue a, ParseValue b) { return renderer.binary(op, a, b); },
        [&](std::string_view name, ParseValue x) { return renderer.unary(name, x); },
        [&](const std::string& token) { return renderer.leaf(token); });
    if (symbolic.parse.code != parse_ok) return {};
    return ReduceRenderer::release(value);
}
