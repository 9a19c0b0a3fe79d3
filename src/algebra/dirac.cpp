// Products, index contractions, vector substitution and traces of Dirac
// strings.  Each works on one string at a time as a plain record and
// collects the resulting terms in a TermSum.
#include "algebra/dirac.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "algebra/calculation_error.h"
#include "algebra/index_table.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"
#include "algebra/term_sum.h"

namespace {

// The matrices of a string: k > 0 is gamma_k, -m the slashed momentum m.
using Matrices = std::vector<std::int8_t>;

struct DiracString {
    bool gamma5 = false;
    Matrices matrices;
};

// A string with the integer factor the identities gave it.
struct WeightedString {
    std::int64_t weight = 1;
    DiracString string;
};
using Strings = std::vector<WeightedString>;

std::size_t spinor_bytes() { return 4 * std::size_t{symbolic.spinor_width}; }

void require_room(std::size_t length) {
    if (length + 2 > spinor_bytes()) throw CalculationError("Dirac string longer than the spinor width");
}

DiracString read_string(const TensorTerm& term) {
    const std::int8_t* bytes = term.bytes();
    std::size_t length = static_cast<std::uint8_t>(bytes[0]);
    require_room(length);
    return {bytes[1] != 0, Matrices(bytes + 2, bytes + 2 + length)};
}

std::vector<DiracString> read_strings(TensorPolynomial s) {
    std::vector<DiracString> strings;
    for (; s; s = s->next) strings.push_back(read_string(*s));
    return strings;
}

std::vector<std::int8_t> string_payload(const DiracString& s) {
    require_room(s.matrices.size());
    std::vector<std::int8_t> payload(spinor_bytes(), 0);
    payload[0] = static_cast<std::int8_t>(static_cast<std::uint8_t>(s.matrices.size()));
    payload[1] = s.gamma5 ? 1 : 0;
    std::copy(s.matrices.begin(), s.matrices.end(), payload.begin() + 2);
    return payload;
}

Matrices reversed(Matrices m) {
    std::reverse(m.begin(), m.end());
    return m;
}

Matrices joined(Matrices a, const Matrices& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// gamma_c X gamma^c in four dimensions, as (factor, replacement of X).
std::vector<std::pair<int, Matrices>> sandwich_identity(const Matrices& x) {
    if (x.empty()) return {{4, {}}};
    if (x.size() % 2 == 1) return {{-2, reversed(x)}};
    Matrices rest(x.begin(), x.end() - 1);
    Matrices last{x.back()};
    return {{2, joined(reversed(rest), last)}, {2, joined(last, rest)}};
}

std::vector<std::size_t> positions_of(const Matrices& m, int index) {
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < m.size(); ++k)
        if (m[k] == index) found.push_back(k);
    return found;
}

[[noreturn]] void unpaired_index(int index, const char* what) {
    throw CalculationError("Lorentz index " + std::to_string(index) + " " + what + " in a Dirac string");
}

// The string with the two gammas of index contracted.
Strings contract_repeated(const WeightedString& w, int index) {
    const Matrices& m = w.string.matrices;
    std::vector<std::size_t> at = positions_of(m, index);
    if (at.size() != 2) unpaired_index(index, "does not occur twice");
    Matrices before(m.begin(), m.begin() + static_cast<long>(at[0]));
    Matrices between(m.begin() + static_cast<long>(at[0]) + 1, m.begin() + static_cast<long>(at[1]));
    Matrices after(m.begin() + static_cast<long>(at[1]) + 1, m.end());
    Strings result;
    for (auto& [factor, middle] : sandwich_identity(between))
        result.push_back({w.weight * factor, {w.string.gamma5, joined(joined(before, middle), after)}});
    return result;
}

Strings contract_each(Strings strings, const std::vector<int>& indices) {
    for (int index : indices) {
        Strings next;
        for (const WeightedString& w : strings) {
            Strings contracted = contract_repeated(w, index);
            next.insert(next.end(), contracted.begin(), contracted.end());
        }
        strings = std::move(next);
    }
    return strings;
}

int first_repeated_index(const Matrices& m) {
    for (std::size_t k = 0; k < m.size(); ++k)
        if (m[k] > 0 && std::find(m.begin() + static_cast<long>(k) + 1, m.end(), m[k]) != m.end()) return m[k];
    return 0;
}

Strings without_repeated_indices(const DiracString& s) {
    Strings done, pending{{1, s}};
    while (!pending.empty()) {
        WeightedString w = std::move(pending.back());
        pending.pop_back();
        int index = first_repeated_index(w.string.matrices);
        if (index == 0) {
            done.push_back(std::move(w));
            continue;
        }
        Strings contracted = contract_repeated(w, index);
        pending.insert(pending.end(), contracted.begin(), contracted.end());
    }
    return done;
}

// c times the squares of the momenta; false when one of them is 0.
bool multiply_by_squares(ComplexScratch& c, const std::vector<int>& momenta) {
    for (int m : momenta) multiply_by(c, sp_get(m, m));
    return !is_zero(c);
}

void add_strings(TermSum& sum, const Strings& strings, const ComplexScratch& c, int sign) {
    for (const WeightedString& w : strings) sum.add(string_payload(w.string), c, sign * w.weight);
}

// --- Products of strings -------------------------------------------------

// What the product of two strings leaves before the common indices are
// contracted: the string, its sign, the momenta squared at the junctions
// and the common indices.
struct JoinedStrings {
    DiracString string;
    int sign = 1;
    std::vector<int> squared;
    std::vector<int> common;
};

bool same_momentum(std::int8_t x, std::int8_t y) { return x < 0 && x == y; }

std::optional<JoinedStrings> join(const DiracString& a, const DiracString& b, LoopEnd end) {
    const bool closed = end == LoopEnd::closed;
    JoinedStrings j;
    j.string.gamma5 = a.gamma5 != b.gamma5;
    j.sign = b.gamma5 && a.matrices.size() % 2 == 1 ? -1 : 1;
    if (closed && (a.matrices.size() + b.matrices.size()) % 2 == 1) return std::nullopt;
    if (closed && j.string.gamma5 && !symbolic.levi_civita) return std::nullopt;

    Matrices head = a.matrices, tail = b.matrices;
    if (!head.empty() && !tail.empty() && same_momentum(head.back(), tail.front())) {
        j.squared.push_back(-head.back());
        head.pop_back();
        tail.erase(tail.begin());
    }
    if (closed && !head.empty() && !tail.empty() && same_momentum(head.front(), tail.back())) {
        j.squared.push_back(-head.front());
        head.erase(head.begin());
        tail.pop_back();
        if (j.string.gamma5) j.sign = -j.sign;
    }
    for (std::int8_t x : head)
        if (x > 0 && std::find(tail.begin(), tail.end(), x) != tail.end()) j.common.push_back(x);
    if (closed && j.string.gamma5 && head.size() + tail.size() - 2 * j.common.size() < 4) return std::nullopt;
    j.string.matrices = joined(std::move(head), tail);
    return j;
}

// --- Substitution of vectors ----------------------------------------------

std::size_t only_position(const Matrices& m, int index) {
    std::vector<std::size_t> at = positions_of(m, index);
    if (at.size() != 1) unpaired_index(index, "of a substituted vector does not occur once");
    return at[0];
}

// Equal neighbouring momenta, also those that meet once a pair between
// them has gone, become their squares.
void square_neighbours(Matrices& m, std::vector<int>& squared) {
    Matrices kept;
    for (std::int8_t x : m) {
        if (!kept.empty() && same_momentum(kept.back(), x)) {
            squared.push_back(-x);
            kept.pop_back();
        } else {
            kept.push_back(x);
        }
    }
    m = std::move(kept);
}

// The string with the vectors of one table put in; the indices paired in
// the table with each other are renamed to one of them, to be contracted.
struct Substituted {
    DiracString string;
    std::vector<int> squared;
    std::vector<int> contracted;
};

Substituted substitute(DiracString s, const IndexTable& v) {
    Substituted r;
    for (int k = 1; k <= v.capacity(); ++k) {
        int partner = v.partner(k);
        if (partner < 0) {
            s.matrices[only_position(s.matrices, k)] = static_cast<std::int8_t>(partner);
        } else if (partner > k) {
            only_position(s.matrices, k);
            s.matrices[only_position(s.matrices, partner)] = static_cast<std::int8_t>(k);
            r.contracted.push_back(k);
        }
    }
    square_neighbours(s.matrices, r.squared);
    r.string = std::move(s);
    return r;
}

// --- Traces ----------------------------------------------------------------

Matrices without(const Matrices& m, std::initializer_list<std::size_t> positions) {
    Matrices rest;
    for (std::size_t k = 0; k < m.size(); ++k)
        if (std::find(positions.begin(), positions.end(), k) == positions.end()) rest.push_back(m[k]);
    return rest;
}

void record_pairing(IndexTable& table, std::int8_t x, std::int8_t y) {
    if (x > 0)
        table.pair(x, y);
    else
        table.pair(y, x);
}

// The terms of the traces of one term's strings before their scalar
// products are multiplied out: an integer weight, real and imaginary, for
// every pair of the product of scalar products and the pairings, so that
// the many ways of pairing a string that leave the same term cost one
// polynomial product between them.
class TraceTerms {
public:
    void add(MomentumPairs products, const IndexTable& table, std::int64_t weight, bool imaginary) {
        sort_products(products);
        auto& sums = weights_[{std::move(products), index_table_payload(table)}];
        sums[imaginary ? 1 : 0] += weight;
    }

    // Every term times its scalar products into sum.
    void add_to(TermSum& sum) const {
        const MomentumPairs* last = nullptr;
        ScratchPolynomial factor;
        for (const auto& [key, weights] : weights_) {
            if (!last || *last != key.first) {
                poly_free(factor.release());
                factor.get() = sp_product(key.first);
                last = &key.first;
            }
            sum.add(key.second, factor.get(), weights[0], weights[1]);
        }
    }

private:
    std::map<std::pair<MomentumPairs, std::vector<std::int8_t>>, std::array<WideCoefficient, 2>> weights_;
};

// Adds sign * (the products) * Tr(rest) to terms, the pairings of the trace
// completing table and the momenta paired with each other joining products;
// imaginary puts the result into the imaginary part.
void pair_up(const Matrices& rest, const IndexTable& table, MomentumPairs& products, std::int64_t sign,
             TraceTerms& terms, bool imaginary) {
    if (rest.empty()) {
        terms.add(products, table, sign, imaginary);
        return;
    }
    for (std::size_t j = 1; j < rest.size(); ++j) {
        std::int64_t pair_sign = j % 2 == 1 ? sign : -sign;
        Matrices others = without(rest, {0, j});
        if (rest[0] < 0 && rest[j] < 0) {
            products.emplace_back(rest[0], rest[j]);
            pair_up(others, table, products, pair_sign, terms, imaginary);
            products.pop_back();
        } else {
            IndexTable paired = table;
            record_pairing(paired, rest[0], rest[j]);
            pair_up(others, paired, products, pair_sign, terms, imaginary);
        }
    }
}

void trace_without_gamma5(const WeightedString& w, TraceTerms& terms) {
    MomentumPairs products;
    pair_up(w.string.matrices, empty_index_table(), products, w.weight, terms, false);
}

// i times the sum over four positions of the Levi-Civita symbol of their
// matrices and the trace of the others.
void trace_with_gamma5(const WeightedString& w, TraceTerms& terms) {
    if (!symbolic.levi_civita) throw CalculationError("A gamma-5 trace in a diagram without Levi-Civita symbols");
    const Matrices& m = w.string.matrices;
    const std::size_t n = m.size();
    MomentumPairs products;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k)
                for (std::size_t l = k + 1; l < n; ++l) {
                    IndexTable table = empty_index_table();
                    table.levi_civita = {m[i], m[j], m[k], m[l]};
                    int order = sort_levi_civita(table.levi_civita);
                    if (order == 0) continue;
                    std::int64_t sign = (i + j + k + l) % 2 == 0 ? order : -order;
                    pair_up(without(m, {i, j, k, l}), table, products, sign * w.weight, terms, true);
                }
}

// Adds the collected terms of a trace times the coefficient re + i im of x
// to result, as (a + i b) re + (-b + i a) im for a term's weights a, b:
// the trace's terms are not put in order on the way.
void add_times_coefficient(const TermCollector& traced, const TensorTerm& x, TermSum& result) {
    const unsigned width = symbolic.index_width;
    for (std::uint32_t term = 0; term < traced.size(); ++term) {
        const std::uint32_t* key = traced.key(term);
        const WideCoefficient* c = traced.coefficients(term);
        if (c[0] == 0 && c[1] == 0) continue;
        result.add_monomial_times(key, key + width, c[0], c[1], x.re);
        result.add_monomial_times(key, key + width, -c[1], c[0], x.im);
    }
}

}  // namespace

TensorPolynomial string_product(TensorPolynomial a, TensorPolynomial b, LoopEnd end) {
    std::vector<DiracString> right = read_strings(b);
    TermSum sum(symbolic.spinor_width);
    for (const TensorTerm* x = a; x; x = x->next) {
        DiracString left = read_string(*x);
        const TensorTerm* y = b;
        for (const DiracString& r : right) {
            std::optional<JoinedStrings> j = join(left, r, end);
            if (j) {
                ComplexScratch c = coefficient_product(*x, *y);
                if (multiply_by_squares(c, j->squared))
                    add_strings(sum, contract_each({{1, j->string}}, j->common), c, j->sign);
            }
            y = y->next;
        }
    }
    return sum.take();
}

void contract_index(TensorPolynomial& s, int k) {
    TermSum sum(symbolic.spinor_width);
    for (const TensorTerm* x = s; x; x = x->next)
        add_strings(sum, contract_repeated({1, read_string(*x)}, k), coefficient_of(*x), 1);
    TensorPolynomial contracted = sum.take();
    tensor_free(s);
    s = contracted;
}

TensorPolynomial substitute_vector(TensorPolynomial s, TensorPolynomial v) {
    std::vector<DiracString> strings = read_strings(s);
    TermSum sum(symbolic.spinor_width);
    for (const TensorTerm* y = v; y; y = y->next) {
        IndexTable table = read_index_table(*y);
        if (table.has_levi_civita()) throw CalculationError("A substituted vector carries a Levi-Civita symbol");
        const TensorTerm* x = s;
        for (const DiracString& string : strings) {
            Substituted r = substitute(string, table);
            ComplexScratch c = coefficient_product(*x, *y);
            if (multiply_by_squares(c, r.squared)) add_strings(sum, contract_each({{1, r.string}}, r.contracted), c, 1);
            x = x->next;
        }
    }
    return sum.take();
}

TensorPolynomial trace(TensorPolynomial s) {
    TermSum result(symbolic.index_width);
    for (const TensorTerm* x = s; x; x = x->next) {
        TraceTerms terms;
        for (const WeightedString& w : without_repeated_indices(read_string(*x))) {
            if (w.string.matrices.size() % 2 == 1) continue;
            if (!w.string.gamma5)
                trace_without_gamma5(w, terms);
            else if (w.string.matrices.size() >= 4)
                trace_with_gamma5(w, terms);
        }
        TermSum traced(symbolic.index_width);
        terms.add_to(traced);
        add_times_coefficient(traced.collected(), *x, result);
    }
    return result.take();
}
