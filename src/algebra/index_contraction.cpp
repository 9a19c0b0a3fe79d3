// Contracting two index tables: the chains of shared indices, the
// rewriting of Levi-Civita arguments along them, and the determinant
// formula for two Levi-Civita symbols.
#include "algebra/index_contraction.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algebra/index_table.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"
#include "algebra/term_sum.h"

namespace {

using Arguments = std::array<std::int8_t, 4>;

bool contains(const Arguments& arguments, int value) {
    return std::find(arguments.begin(), arguments.end(), value) != arguments.end();
}

// Where one side of an index leads in one table: on to another index, or
// to an end of its chain.  The value is that index, the momentum (as a
// negative number), or, for an open side and a Levi-Civita argument, the
// index itself.
enum class Lead { index, open, momentum, levi_civita };

struct Side {
    Lead lead;
    int value;
};

Side side_of(const IndexTable& t, int k) {
    int partner = t.partner(k);
    if (partner > 0) return {Lead::index, partner};
    if (partner < 0) return {Lead::momentum, partner};
    if (t.has_levi_civita() && contains(t.levi_civita, k)) return {Lead::levi_civita, k};
    return {Lead::open, k};
}

// What the chains of two tables leave: the pairings of the product, the
// rewritten Levi-Civita arguments of each table, and the factor 4 of every
// closed loop.  The scalar products of momenta go to a list the caller
// lends, which keeps its storage from pair to pair.
struct Chains {
    IndexTable table;
    std::array<Arguments, 2> levi_civita;
    std::int64_t weight = 1;
};

// The sides of the indices of a table, by index; [0] unused.
using IndexSides = std::array<Side, IndexTable::most_indices + 1>;

// The sides of every index 1..capacity of a table, read once per term
// rather than once per pair of terms.
struct TableSides {
    IndexTable table;
    IndexSides sides;

    explicit TableSides(IndexTable t) : table(std::move(t)) {
        for (int k = 1; k <= table.capacity(); ++k) sides[static_cast<std::size_t>(k)] = side_of(table, k);
    }
};

class ChainWalk {
public:
    ChainWalk(const TableSides& a, const TableSides& b, MomentumPairs& products)
        : tables_{&a.table, &b.table}, sides_{&a.sides, &b.sides}, products_(products) {
        chains_.table = empty_index_table();
        chains_.levi_civita = {a.table.levi_civita, b.table.levi_civita};
        products_.clear();
    }

    Chains walk() {
        const int capacity = tables_[0]->capacity();
        for (int k = 1; k <= capacity; ++k) {
            const Lead a = side(0, k).lead, b = side(1, k).lead;
            if ((a != Lead::open || b != Lead::open) && !visited_[k] && (a != Lead::index || b != Lead::index))
                walk_from(k);
        }
        for (int k = 1; k <= capacity; ++k)
            if (!visited_[k] && present(k)) close_loop(k);
        return std::move(chains_);
    }

private:
    struct End {
        Lead lead;
        int owner;
        int value;
    };

    Side side(int owner, int k) const { return (*sides_[static_cast<std::size_t>(owner)])[static_cast<std::size_t>(k)]; }
    bool present(int k) const { return side(0, k).lead != Lead::open || side(1, k).lead != Lead::open; }

    // k has a side that ends the chain; the walk leaves by the other side.
    void walk_from(int k) {
        int along = side(0, k).lead != Lead::index ? 1 : 0;
        Side start = side(1 - along, k);
        End first{start.lead, 1 - along, start.value};
        int current = k;
        visited_[current] = true;
        for (;;) {
            Side next = side(along, current);
            if (next.lead != Lead::index) return join(first, {next.lead, along, next.value});
            current = next.value;
            visited_[current] = true;
            along = 1 - along;
        }
    }

    void close_loop(int k) {
        int current = k, along = 0;
        do {
            visited_[current] = true;
            current = side(along, current).value;
            along = 1 - along;
        } while (current != k);
        chains_.weight *= 4;
    }

    void join(const End& first, const End& second) {
        if (second.lead == Lead::levi_civita) return rewrite(second, first);
        if (first.lead == Lead::levi_civita) return rewrite(first, second);
        if (first.lead == Lead::momentum && second.lead == Lead::momentum)
            products_.emplace_back(first.value, second.value);
        else if (first.lead == Lead::open)
            chains_.table.pair(first.value, second.value);
        else
            chains_.table.pair(second.value, first.value);
    }

    // The argument at one end takes the other end's value: a momentum, a
    // free index, or the label of the argument at the other end, so that
    // two arguments joined by the chain become one common index.
    void rewrite(const End& argument, const End& other) {
        const Arguments& original = tables_[argument.owner]->levi_civita;
        auto at = std::find(original.begin(), original.end(), argument.value) - original.begin();
        chains_.levi_civita[static_cast<std::size_t>(argument.owner)][static_cast<std::size_t>(at)] =
            static_cast<std::int8_t>(other.value);
    }

    std::array<const IndexTable*, 2> tables_;
    std::array<const IndexSides*, 2> sides_;
    std::array<bool, IndexTable::most_indices + 1> visited_{};
    Chains chains_;
    MomentumPairs& products_;
};

// One term of the product: its table, further scalar products (at most
// the four of two Levi-Civita symbols, kept in place: variants are made
// for every pair of terms) and factor.
struct Variant {
    IndexTable table;
    std::array<std::pair<int, int>, 4> products{};
    std::size_t product_count = 0;
    std::int64_t weight = 1;
};

// The positions 0..3 of four arguments in some order.
struct ArgumentOrder {
    std::array<std::size_t, 4> at{};
    std::size_t size = 0;
};

int inversion_sign(std::span<const std::size_t> order) {
    int sign = 1;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j)
            if (order[i] > order[j]) sign = -sign;
    return sign;
}

// The arguments other than the common ones, and the sign of moving the
// common ones (kept in decreasing order) to the front.
struct RestOfArguments {
    Arguments rest{};
    std::size_t size = 0;
    int sign = 1;
};

RestOfArguments common_in_front(const Arguments& arguments, const Arguments& other) {
    ArgumentOrder order;
    RestOfArguments result;
    for (std::size_t k = 0; k < 4; ++k)
        if (arguments[k] > 0 && contains(other, arguments[k])) order.at[order.size++] = k;
    const std::size_t common = order.size;
    for (std::size_t k = 0; k < 4; ++k)
        if (std::find(order.at.begin(), order.at.begin() + static_cast<std::ptrdiff_t>(common), k) ==
            order.at.begin() + static_cast<std::ptrdiff_t>(common)) {
            order.at[order.size++] = k;
            result.rest[result.size++] = arguments[k];
        }
    result.sign = inversion_sign(std::span(order.at.data(), order.size));
    return result;
}

void pair_arguments(Variant& v, int x, int y) {
    if (x < 0 && y < 0)
        v.products[v.product_count++] = {x, y};
    else if (x > 0)
        v.table.pair(x, y);
    else
        v.table.pair(y, x);
}

// eps(c..., x...) eps(c..., y...) = -c! sum over permutations s of the
// remaining d arguments of sign(s) prod xi.y(s(i)), into variants.
void contract_levi_civita(const IndexTable& table, const Arguments& x, const Arguments& y,
                          std::vector<Variant>& variants) {
    const RestOfArguments rest_x = common_in_front(x, y);
    const RestOfArguments rest_y = common_in_front(y, x);
    const std::size_t d = rest_x.size;
    std::int64_t common_factorial = 1;
    for (std::size_t k = 2; k <= 4 - d; ++k) common_factorial *= static_cast<std::int64_t>(k);

    std::array<std::size_t, 4> s{};
    std::iota(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(d), 0);
    do {
        Variant& v = variants.emplace_back();
        v.table = table;
        v.weight = -common_factorial * rest_x.sign * rest_y.sign * inversion_sign(std::span(s.data(), d));
        for (std::size_t i = 0; i < d; ++i) pair_arguments(v, rest_x.rest[i], rest_y.rest[s[i]]);
    } while (std::next_permutation(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(d)));
}

// The product of two table terms: scalar products and a factor common to
// all its terms, and the terms (none when the product vanishes).
struct TableProduct {
    MomentumPairs products;
    std::int64_t weight = 1;
    std::vector<Variant> variants;
};

// Fills product for the pair; product is reused from pair to pair, so that
// its lists keep their storage.
void product_of(const TableSides& sides_a, const TableSides& sides_b, TableProduct& product) {
    const IndexTable& a = sides_a.table;
    const IndexTable& b = sides_b.table;
    Chains chains = ChainWalk(sides_a, sides_b, product.products).walk();
    product.weight = chains.weight;
    product.variants.clear();
    int sign = 1;
    if (a.has_levi_civita()) sign *= sort_levi_civita(chains.levi_civita[0]);
    if (b.has_levi_civita()) sign *= sort_levi_civita(chains.levi_civita[1]);
    if (sign == 0) return;
    product.weight *= sign;
    if (a.has_levi_civita() && b.has_levi_civita()) {
        contract_levi_civita(chains.table, chains.levi_civita[0], chains.levi_civita[1], product.variants);
        return;
    }
    Variant& v = product.variants.emplace_back();
    v.table = chains.table;
    if (a.has_levi_civita()) v.table.levi_civita = chains.levi_civita[0];
    if (b.has_levi_civita()) v.table.levi_civita = chains.levi_civita[1];
}

}  // namespace

// The products of the coefficients of term pairs, grouped by the scalar
// products their contraction leaves: each group is summed first and
// multiplied by its scalar products once.  The groups share one TermSum
// whose payload carries the group's number in a word after the table.
class ContractionSum::Groups {
public:
    explicit Groups(unsigned width)
        : width_(width), grouped_(width + 1), payload_(4 * std::size_t{width} + 4, 0), groups_{{{}, 0}}, lists_(1) {}

    // The payload for the sum (the table's, then the number of the group
    // of these scalar products) and the sum itself.  The products may come
    // in any order and with either direction of their momenta, which a
    // scalar product ignores; the list is put in order on the way.
    std::span<const std::int8_t> payload(MomentumPairs& products, const IndexTable& table) {
        sort_products(products);
        if (products != lists_[last_]) {
            auto [at, added] = groups_.try_emplace(products, static_cast<std::uint32_t>(lists_.size()));
            if (added) lists_.push_back(products);
            last_ = at->second;
        }
        write_index_table_payload(table, payload_);
        std::memcpy(payload_.data() + 4 * std::size_t{width_}, &last_, 4);
        return payload_;
    }
    TermSum& sum() { return grouped_; }

    // Every group times its scalar products, summed in Horner's way: the
    // groups that share a scalar product are summed before it multiplies
    // them, the longest scalar products (those of momenta written through
    // others) outermost, so that they multiply as few terms as possible.
    TensorPolynomial take() {
        const TermCollector& terms = grouped_.collected();
        auto group_of = [&](std::uint32_t term) { return terms.key(term)[width_]; };
        start_.assign(lists_.size() + 1, 0);
        order_.resize(terms.size());
        for (std::uint32_t term = 0; term < terms.size(); ++term) ++start_[group_of(term) + 1];
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (std::uint32_t term = 0; term < terms.size(); ++term) order_[next[group_of(term)]++] = term;

        std::vector<Ranked> ranked;
        ranked.reserve(lists_.size());
        for (std::uint32_t g = 0; g < lists_.size(); ++g) {
            if (start_[g] == start_[g + 1]) continue;
            Ranked& r = ranked.emplace_back();
            r.group = g;
            r.factors.reserve(lists_[g].size());
            for (auto [p, q] : lists_[g])
                r.factors.push_back({-static_cast<int>(poly_term_count(sp_get(p, q))), p, q});
            std::sort(r.factors.begin(), r.factors.end());
        }
        std::sort(ranked.begin(), ranked.end(),
                  [](const Ranked& a, const Ranked& b) { return a.factors < b.factors; });
        ScratchPolynomial one(poly_one());
        one_ = one.get();
        TermSum sum(width_);
        sum.reserve(terms.size());
        horner(ranked, 0, ranked.size(), 0, sum);
        return sum.take();
    }

private:
    // A group's scalar products p.q as (-terms of p.q, p, q), so that in
    // increasing order the longest come first.
    struct Ranked {
        std::vector<std::array<int, 3>> factors;
        std::uint32_t group = 0;
    };

    // Adds the groups ranked[begin, end), which share their first `depth`
    // scalar products, times the rest of their scalar products to into.
    void horner(const std::vector<Ranked>& ranked, std::size_t begin, std::size_t end, std::size_t depth,
                TermSum& into) {
        std::size_t k = begin;
        for (; k < end && ranked[k].factors.size() == depth; ++k) add_group(ranked[k].group, one_, into);
        while (k < end) {
            const std::array<int, 3> shared = ranked[k].factors[depth];
            std::size_t run = k;
            while (run < end && ranked[run].factors[depth] == shared) ++run;
            if (run == k + 1) {
                // A group of its own from here: times the rest of its
                // scalar products at once.
                ScratchPolynomial rest(poly_one());
                for (std::size_t f = depth; f < ranked[k].factors.size(); ++f) {
                    ScratchPolynomial next(poly_mul(rest.get(), sp_get(ranked[k].factors[f][1], ranked[k].factors[f][2])));
                    std::swap(rest.get(), next.get());
                }
                add_group(ranked[k].group, rest.get(), into);
                k = run;
                continue;
            }
            TermSum inner(width_);
            inner.reserve(terms_of(ranked, k, run));
            horner(ranked, k, run, depth + 1, inner);
            const TermCollector& inner_terms = inner.collected();
            const Polynomial factor = sp_get(shared[1], shared[2]);
            for (std::uint32_t term = 0; term < inner_terms.size(); ++term) {
                const std::uint32_t* key = inner_terms.key(term);
                const WideCoefficient* c = inner_terms.coefficients(term);
                if (c[0] != 0 || c[1] != 0) into.add_monomial_times(key, key + width_, c[0], c[1], factor);
            }
            k = run;
        }
    }

    // The terms of the groups ranked[begin, end).
    std::size_t terms_of(const std::vector<Ranked>& ranked, std::size_t begin, std::size_t end) const {
        std::size_t terms = 0;
        for (std::size_t k = begin; k < end; ++k) terms += start_[ranked[k].group + 1] - start_[ranked[k].group];
        return terms;
    }

    // Adds the terms of group g times factor to into.
    void add_group(std::uint32_t g, Polynomial factor, TermSum& into) const {
        const TermCollector& terms = grouped_.collected();
        for (std::uint32_t at = start_[g]; at < start_[g + 1]; ++at) {
            const std::uint32_t* key = terms.key(order_[at]);
            const WideCoefficient* c = terms.coefficients(order_[at]);
            into.add_monomial_times(key, key + width_ + 1, c[0], c[1], factor);
        }
    }

    unsigned width_;
    TermSum grouped_;
    std::vector<std::int8_t> payload_;  // the table's payload, then the group number
    struct ListHash {
        std::size_t operator()(const MomentumPairs& products) const {
            std::size_t h = products.size();
            for (auto [p, q] : products) h = (h * 0x9E3779B97F4A7C15ull) ^ static_cast<std::size_t>(p * 4099 + q);
            return h;
        }
    };
    std::unordered_map<MomentumPairs, std::uint32_t, ListHash> groups_;
    std::vector<MomentumPairs> lists_;  // by group number; group 0 has none
    std::uint32_t last_ = 0;           // the group of the latest product
    // While taking: the terms of group g are order_[start_[g], start_[g + 1]).
    std::vector<std::uint32_t> start_, order_;
    Polynomial one_ = nullptr;
};

ContractionSum::ContractionSum() : groups_(std::make_unique<Groups>(symbolic.index_width)) {}
ContractionSum::~ContractionSum() = default;

void ContractionSum::add(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single) {
    add_scaled(a, b, single, nullptr, 1);
}

void ContractionSum::add(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single, Polynomial factor,
                         std::int64_t k) {
    if (factor && k != 0) add_scaled(a, b, single, factor, k);
}

// A null factor stands for 1 here.
void ContractionSum::add_scaled(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single, Polynomial factor,
                                std::int64_t k) {
    std::vector<TableSides> right;
    for (const TensorTerm* y = b; y; y = y->next) right.emplace_back(read_index_table(*y));
    Groups& sum = *groups_;
    MomentumPairs products;
    TableProduct product;
    for (const TensorTerm* x = a; x; x = x->next) {
        const TableSides left(read_index_table(*x));
        ComplexScratch scaled;
        if (factor) {
            scaled.re = poly_mul(x->re, factor);
            scaled.im = poly_mul(x->im, factor);
        }
        const ComplexView coefficient = factor ? ComplexView(scaled) : ComplexView(*x);
        const TensorTerm* y = b;
        for (const TableSides& r : right) {
            const TensorTerm& term = *y;
            y = y->next;
            if (single == SingleLeviCivita::drop && left.table.has_levi_civita() != r.table.has_levi_civita()) continue;
            product_of(left, r, product);
            auto payload = [&](const Variant& v) {
                products.assign(product.products.begin(), product.products.end());
                products.insert(products.end(), v.products.begin(),
                                v.products.begin() + static_cast<std::ptrdiff_t>(v.product_count));
                return sum.payload(products, v.table);
            };
            // The variants of two Levi-Civita symbols share one coefficient
            // product: it is formed once.
            if (product.variants.size() == 1) {
                const Variant& v = product.variants.front();
                sum.sum().add_product(payload(v), coefficient, term, k * product.weight * v.weight);
            } else if (!product.variants.empty()) {
                const ComplexScratch c = coefficient_product(coefficient, term);
                for (const Variant& v : product.variants) sum.sum().add(payload(v), c, k * product.weight * v.weight);
            }
        }
    }
}

TensorPolynomial ContractionSum::take() {
    TensorPolynomial sum = groups_->take();
    groups_ = std::make_unique<Groups>(symbolic.index_width);
    return sum;
}

TensorPolynomial tensor_product(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single) {
    ContractionSum sum;
    sum.add(a, b, single);
    return sum.take();
}
