// Contracting two index tables: the chains of shared indices, the
// rewriting of Levi-Civita arguments along them, and the determinant
// formula for two Levi-Civita symbols.
#include "algebra/index_contraction.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "algebra/index_table.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"
#include "algebra/term_sum.h"

namespace {

using Arguments = std::array<std::int8_t, 4>;
using MomentumPairs = std::vector<std::pair<int, int>>;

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
// rewritten Levi-Civita arguments of each table, the scalar products of
// momenta, and the factor 4 of every closed loop.
struct Chains {
    IndexTable table;
    std::array<Arguments, 2> levi_civita;
    MomentumPairs products;
    std::int64_t weight = 1;
};

class ChainWalk {
public:
    ChainWalk(const IndexTable& a, const IndexTable& b) : tables_{&a, &b}, visited_(a.partners.size() + 1, false) {
        chains_.table = empty_index_table();
        chains_.levi_civita = {a.levi_civita, b.levi_civita};
    }

    Chains walk() {
        const int capacity = tables_[0]->capacity();
        for (int k = 1; k <= capacity; ++k)
            if (present(k) && !visited_[k] && (side(0, k).lead != Lead::index || side(1, k).lead != Lead::index))
                walk_from(k);
        for (int k = 1; k <= capacity; ++k)
            if (present(k) && !visited_[k]) close_loop(k);
        return std::move(chains_);
    }

private:
    struct End {
        Lead lead;
        int owner;
        int value;
    };

    Side side(int owner, int k) const { return side_of(*tables_[owner], k); }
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
            chains_.products.emplace_back(first.value, second.value);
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
    std::vector<bool> visited_;
    Chains chains_;
};

// One term of the product: its table, further scalar products and factor.
struct Variant {
    IndexTable table;
    MomentumPairs products;
    std::int64_t weight;
};

int inversion_sign(const std::vector<std::size_t>& order) {
    int sign = 1;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j)
            if (order[i] > order[j]) sign = -sign;
    return sign;
}

// The arguments other than the common ones, and the sign of moving the
// common ones (kept in decreasing order) to the front.
std::pair<std::vector<std::int8_t>, int> common_in_front(const Arguments& arguments, const Arguments& other) {
    std::vector<std::size_t> order;
    std::vector<std::int8_t> rest;
    for (std::size_t k = 0; k < 4; ++k)
        if (arguments[k] > 0 && contains(other, arguments[k])) order.push_back(k);
    for (std::size_t k = 0; k < 4; ++k)
        if (std::find(order.begin(), order.end(), k) == order.end()) {
            order.push_back(k);
            rest.push_back(arguments[k]);
        }
    return {rest, inversion_sign(order)};
}

void pair_arguments(Variant& v, int x, int y) {
    if (x < 0 && y < 0)
        v.products.emplace_back(x, y);
    else if (x > 0)
        v.table.pair(x, y);
    else
        v.table.pair(y, x);
}

// eps(c..., x...) eps(c..., y...) = -c! sum over permutations s of the
// remaining d arguments of sign(s) prod xi.y(s(i)).
std::vector<Variant> contract_levi_civita(const IndexTable& table, const Arguments& x, const Arguments& y) {
    auto [rest_x, sign_x] = common_in_front(x, y);
    auto [rest_y, sign_y] = common_in_front(y, x);
    const std::size_t d = rest_x.size();
    std::int64_t common_factorial = 1;
    for (std::size_t k = 2; k <= 4 - d; ++k) common_factorial *= static_cast<std::int64_t>(k);

    std::vector<std::size_t> s(d);
    std::iota(s.begin(), s.end(), 0);
    std::vector<Variant> variants;
    do {
        Variant v{table, {}, -common_factorial * sign_x * sign_y * inversion_sign(s)};
        for (std::size_t i = 0; i < d; ++i) pair_arguments(v, rest_x[i], rest_y[s[i]]);
        variants.push_back(std::move(v));
    } while (std::next_permutation(s.begin(), s.end()));
    return variants;
}

// The product of two table terms: scalar products and a factor common to
// all its terms, and the terms (none when the product vanishes).
struct TableProduct {
    MomentumPairs products;
    std::int64_t weight = 1;
    std::vector<Variant> variants;
};

TableProduct product_of(const IndexTable& a, const IndexTable& b) {
    Chains chains = ChainWalk(a, b).walk();
    TableProduct product{std::move(chains.products), chains.weight, {}};
    int sign = 1;
    if (a.has_levi_civita()) sign *= sort_levi_civita(chains.levi_civita[0]);
    if (b.has_levi_civita()) sign *= sort_levi_civita(chains.levi_civita[1]);
    if (sign == 0) return product;
    product.weight *= sign;
    if (a.has_levi_civita() && b.has_levi_civita()) {
        product.variants = contract_levi_civita(chains.table, chains.levi_civita[0], chains.levi_civita[1]);
        return product;
    }
    Variant v{std::move(chains.table), {}, 1};
    if (a.has_levi_civita()) v.table.levi_civita = chains.levi_civita[0];
    if (b.has_levi_civita()) v.table.levi_civita = chains.levi_civita[1];
    product.variants.push_back(std::move(v));
    return product;
}

// c times the scalar products; false when one of them is 0.
bool multiply_by_products(ComplexScratch& c, const MomentumPairs& products) {
    for (auto [p, q] : products) multiply_by(c, sp_get(p, q));
    return !is_zero(c);
}

}  // namespace

TensorPolynomial tensor_product(TensorPolynomial a, TensorPolynomial b, SingleLeviCivita single) {
    std::vector<IndexTable> right;
    for (const TensorTerm* y = b; y; y = y->next) right.push_back(read_index_table(*y));
    TermSum sum(symbolic.index_width);
    for (const TensorTerm* x = a; x; x = x->next) {
        IndexTable left = read_index_table(*x);
        const TensorTerm* y = b;
        for (const IndexTable& r : right) {
            const TensorTerm& term = *y;
            y = y->next;
            if (single == SingleLeviCivita::drop && left.has_levi_civita() != r.has_levi_civita()) continue;
            TableProduct product = product_of(left, r);
            if (product.variants.empty()) continue;
            ComplexScratch c = coefficient_product(*x, term);
            if (!multiply_by_products(c, product.products)) continue;
            for (const Variant& v : product.variants) {
                ComplexScratch cv = copy_of(c);
                if (multiply_by_products(cv, v.products))
                    sum.add(index_table_payload(v.table), cv, product.weight * v.weight);
            }
        }
    }
    return sum.take();
}
