// The type rules of vertex expressions as parser actions on descriptors.
#include "model/lorentz_type.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>

#include "algebra/parser.h"
#include "algebra/symbolic_state.h"

namespace {

// Literals, products and integer sums are held to this bound on both sides of zero, so negating a
// value that passed cannot take it out of range.
constexpr long long largest_value = std::numeric_limits<std::int32_t>::max();
constexpr int highest_leg = 4;

bool intersect(SmallSet a, SmallSet b) { return (a.bits & b.bits) != 0; }
SmallSet unite(SmallSet a, SmallSet b) { return SmallSet{a.bits | b.bits}; }

// A product of two values that must stay a 32-bit coefficient (code 7).
int multiply_values(long long a, long long b, long long& product) {
    // 128 bits hold the product of any two long long values, so the comparison cannot overflow.
    // The operands arrive by value, which lets power_rule pass its running product as both input
    // and output.
    __int128 wide = static_cast<__int128>(a) * b;
    if (wide > largest_value || wide < -largest_value) return parse_too_large_number;
    product = static_cast<long long>(wide);
    return parse_ok;
}

// The limits every binary operation must keep (code 12).
int within_range(const LorentzType& t) {
    // Degree 255, 20 matrices and parameter power 127 are the largest that pass. The rules build
    // the whole descriptor first and test it last, so a refused result is already filled but must
    // not be used.
    if (t.degree >= 256 || t.gammas > 20) return parse_range_check;
    for (const auto& [name, power] : t.powers)
        if (power > 127) return parse_range_check;
    return parse_ok;
}

// Momenta, degrees, matrices, gamma-5, indices and powers of a product.
LorentzType combined_product(const LorentzType& a, const LorentzType& b) {
    // Kind and value come from a. The product rule therefore passes the larger kind first, while
    // the dot and division rules set the kind themselves.
    LorentzType r = a;
    r.top_momentum = std::max(a.top_momentum, b.top_momentum);
    r.degree = a.degree + b.degree;
    r.gammas = a.gammas + b.gammas;
    r.gamma5 = a.gamma5 || b.gamma5;
    r.indices = unite(a.indices, b.indices);
    // Powers add for a division too, since it shares this helper: a^2/a is recorded with power 3,
    // not 1. An absent name starts at 0 through operator[].
    for (const auto& [name, power] : b.powers) r.powers[name] += power;
    return r;
}

// Left gets the larger kind, as the product and sum rules want.
std::pair<const LorentzType*, const LorentzType*> ordered(const LorentzType& a, const LorentzType& b) {
    return b.kind > a.kind ? std::pair{&b, &a} : std::pair{&a, &b};
}

// Integers and scalars multiply any kind except a bare index, and the result takes the larger
// kind, so 2*G(p1) is a Dirac structure. A ratio combines only with a ratio, a scalar or an
// integer.
int product_rule(const LorentzType& a, const LorentzType& b, LorentzType& r) {
    auto [left, right] = ordered(a, b);
    if (left->kind == kind_index) return parse_type_mismatch;
    if (right->kind > kind_scalar && right->kind != left->kind) return parse_type_mismatch;
    // p1*p2 would be a vector-valued product of two vectors, which no vertex means.
    if (left->kind == kind_momentum && right->kind == kind_momentum) return parse_type_mismatch;
    // An index may occur only once in a product: m1.m2*m1.m3 is refused because both factors hold
    // m1.
    if (intersect(left->indices, right->indices)) return parse_index_incompatibility;
    r = combined_product(*left, *right);
    if (int code = multiply_values(left->value, right->value, r.value)) return code;
    return within_range(r);
}

// Terms must be of one kind, or the smaller one an integer or scalar: G(p1)+m passes and is a
// Dirac structure, while p1+m is refused.
int sum_rule(const LorentzType& a, const LorentzType& b, LorentzType& r) {
    auto [left, right] = ordered(a, b);
    if (left->kind == kind_index) return parse_type_mismatch;
    if (left->kind == kind_momentum && right->kind != kind_momentum) return parse_type_mismatch;
    if (right->kind > kind_scalar && right->kind != left->kind) return parse_type_mismatch;
    // Each term must leave the same indices free, so m1.m2+1 is refused although the kinds alone
    // would allow it.
    if (!(left->indices == right->indices)) return parse_index_incompatibility;
    r = *left;
    r.top_momentum = std::max(left->top_momentum, right->top_momentum);
    // The term with the most momenta sets the degree: p1.p2+p1.p2*p3.p4 has degree 4, where a
    // product would add the degrees to 6.
    r.degree = std::max(left->degree, right->degree);
    r.gammas = std::max(left->gammas, right->gammas);
    r.gamma5 = left->gamma5 || right->gamma5;
    // A sum of ratios brings both denominators together, so powers add there.
    for (const auto& [name, power] : right->powers) {
        int& mine = r.powers[name];
        // Without a ratio, a^2+a^3 records power 3. If either term is a ratio, it is on the left
        // after ordering and the powers add to 5.
        mine = left->kind == kind_ratio ? mine + power : std::max(mine, power);
    }
    // A left kind of integer means both terms are integers, so the sum is an exact constant. For
    // other kinds the value stays that of the left term.
    if (left->kind == kind_integer) {
        r.value = left->value + right->value;
        if (r.value > largest_value || r.value < -largest_value) return parse_too_large_number;
    }
    return within_range(r);
}

bool is_vector_kind(int kind) { return kind == kind_momentum || kind == kind_index; }

int dot_rule(const LorentzType& a, const LorentzType& b, LorentzType& r) {
    if (!is_vector_kind(a.kind) || !is_vector_kind(b.kind)) return parse_type_mismatch;
    // A bare index holds exactly one member and a momentum none, so equality of non-empty sets
    // catches m1.m1 while p1.p1 passes.
    if (a.indices.bits != 0 && a.indices == b.indices) return parse_index_incompatibility;
    r = combined_product(a, b);
    // p1.p2 becomes a scalar of degree 2; p1.m3 and m1.m2 stay tensors because their indices
    // remain free.
    r.kind = a.kind == kind_momentum && b.kind == kind_momentum ? kind_scalar : kind_tensor;
    if (int code = multiply_values(a.value, b.value, r.value)) return code;
    return within_range(r);
}

int division_rule(const LorentzType& a, const LorentzType& b, LorentzType& r) {
    if (a.kind > kind_ratio || b.kind > kind_ratio) return parse_type_mismatch;
    if (b.kind == kind_integer && b.value == 0) return parse_division_by_zero;
    r = combined_product(a, b);
    // Even 6/3 becomes a ratio, with the numerator's 6 as its value; the quotient is not computed.
    // Such a result can no longer serve as an exponent, which must be an integer.
    r.kind = kind_ratio;
    return within_range(r);
}

int power_rule(const LorentzType& base, const LorentzType& exponent, LorentzType& r) {
    if (exponent.kind != kind_integer || exponent.value < 1 || exponent.value > 255) return parse_range_check;
    // Past this test the base has no matrices and no free indices, so only value, degree and
    // powers need scaling below.
    if (base.kind > kind_ratio) return parse_type_mismatch;
    const int n = static_cast<int>(exponent.value);
    r = base;
    r.value = 1;
    // Each step is checked, so the loop stops at the first overflow: 2^30 passes and 2^31 is
    // refused.
    for (int k = 0; k < n; ++k)
        if (int code = multiply_values(r.value, base.value, r.value)) return code;
    r.degree = base.degree * n;
    for (auto& [name, power] : r.powers) power *= n;
    return within_range(r);
}

// The actions of one check; descriptors live until the check ends.
class TypeChecker {
public:
    TypeChecker(bool sums_allowed, std::vector<std::string>& names) : sums_allowed_(sums_allowed), names_(names) {}

    // The order of tests matters: numbers leave before the length limit of six characters applies,
    // and G5 and leg names are tried before anything counts as a parameter. p0 or a1 matches no
    // leg name and becomes a parameter.
    ParseValue leaf(const std::string& token) {
        if (token[0] >= '0' && token[0] <= '9') return integer(token);
        if (token.size() >= 7) return refuse(parse_too_long_identifier);
        if (token.size() == 2 && token[1] >= '1' && token[1] <= '9') {
            const char c = token[0];
            const int k = token[1] - '0';
            if (token == "G5") return keep(dirac_gamma5());
            if (c == 'p' || c == 'P' || c == 'm' || c == 'M') {
                // Vertices have four legs; what p5..p9 would mean is not defined.
                if (k > highest_leg) return refuse(parse_range_check);
                return keep(c == 'm' ? index(index_member(k))
                            : c == 'M' ? index(second_index_member(k))
                                       : momentum(k));
            }
        }
        return keep(parameter(token));
    }

    ParseValue unary(std::string_view name, ParseValue operand) {
        const LorentzType& x = *static_cast<LorentzType*>(operand);
        if (name == "-") {
            if (x.kind == kind_index) return refuse(parse_type_mismatch);
            LorentzType r = x;
            r.value = -x.value;
            return keep(r);
        }
        if (name == "G") {
            if (!is_vector_kind(x.kind)) return refuse(parse_type_mismatch);
            // Copying the operand keeps its degree, top momentum and index, so G(p2) has degree 1
            // and G(m2) still has m2 free.
            LorentzType r = x;
            r.kind = kind_dirac;
            r.gammas = 1;
            r.value = 1;
            return keep(r);
        }
        return refuse(parse_negative_sqrt);
    }

    ParseValue binary(char op, ParseValue left, ParseValue right) {
        const LorentzType& a = *static_cast<LorentzType*>(left);
        const LorentzType& b = *static_cast<LorentzType*>(right);
        LorentzType r;
        int code = parse_unexpected_operation;
        switch (op) {
        case '*': code = product_rule(a, b, r); break;
        case '+': code = sums_allowed_ ? sum_rule(a, b, r) : parse_unexpected_operation; break;
        case '.': code = dot_rule(a, b, r); break;
        case '/': code = division_rule(a, b, r); break;
        case '^': code = power_rule(a, b, r); break;
        }
        return code ? refuse(code) : keep(r);
    }

private:
    bool sums_allowed_;
    std::vector<std::string>& names_;
    // A deque keeps the addresses of its elements when it grows at the end. The parser holds
    // pointers to earlier descriptors, which a growing vector would invalidate.
    std::deque<LorentzType> values_;

    ParseValue keep(const LorentzType& t) { return &values_.emplace_back(t); }
    static ParseValue refuse(int code) {
        symbolic.parse.code = code;
        return nullptr;
    }

    // Decimal fractions are refused: factors are exact rational monomials.
    ParseValue integer(const std::string& token) {
        if (token.find('.') != std::string::npos) return refuse(parse_type_mismatch);
        long long value = 0;
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // A literal too long even for long long comes back from from_chars as an error and gets
        // the same code as 2147483648.
        if (error != std::errc() || value > largest_value) return refuse(parse_too_large_number);
        LorentzType t;
        t.value = value;
        return keep(t);
    }
    static LorentzType momentum(int k) {
        LorentzType t;
        t.kind = kind_momentum;
        // The default value 0 would turn every product containing this leaf into 0; the other
        // non-integer leaves set 1 for the same reason.
        t.value = 1;
        t.top_momentum = k;
        t.degree = 1;
        return t;
    }
    static LorentzType index(int member) {
        LorentzType t;
        t.kind = kind_index;
        t.value = 1;
        t.indices = setof({member});
        return t;
    }
    static LorentzType dirac_gamma5() {
        LorentzType t;
        t.kind = kind_dirac;
        t.value = 1;
        // Gamma-5 is only flagged and leaves gammas at 0, so it does not count towards the limit
        // of 20 matrices.
        t.gamma5 = true;
        return t;
    }
    LorentzType parameter(const std::string& name) {
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
        LorentzType t;
        t.kind = kind_scalar;
        t.value = 1;
        t.powers[name] = 1;
        return t;
    }
};

}  // namespace

// The parser calls leaf for tokens and unary or binary for operations, passing descriptors as
// opaque pointers. The checker writes names straight into typed, so after an error typed.names may
// hold those met so far while typed.type keeps its defaults.
int check_lorentz_type(std::string_view text, bool sums_allowed, TypedText& typed) {
    typed = TypedText{};
    TypeChecker checker(sums_allowed, typed.names);
    ParseValue result = parse_expression(
        text, [&](char op, ParseValue a, ParseValue b) { return checker.binary(op, a, b); },
        [&](std::string_view name, ParseValue x) { return checker.unary(name, x); },
        [&](const std::string& token) { return checker.leaf(token); });
    // The descriptor is copied out because the checker that owns it is destroyed on return.
    if (symbolic.parse.code == parse_ok) typed.type = *static_cast<LorentzType*>(result);
    return symbolic.parse.code;
}
