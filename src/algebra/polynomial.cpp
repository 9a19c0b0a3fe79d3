// Merging, scaling, multiplication and common factors of scalar
// polynomials on packed exponent words.
#include "algebra/polynomial.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "algebra/canonical_form.h"
#include "algebra/coefficient.h"
#include "algebra/node_pool.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

static_assert(sizeof(Monomial) <= node_header_bytes, "monomial header must fit the node header");

namespace {

// Order of two exponent-word sequences: > 0 when a comes first in a list.
int compare_words(const std::uint32_t* a, const std::uint32_t* b, unsigned width) {
    for (unsigned w = 0; w < width; ++w)
        if (a[w] != b[w]) return a[w] > b[w] ? 1 : -1;
    return 0;
}

Monomial* new_monomial(std::int32_t coefficient) { return new (pool_take()) Monomial{nullptr, coefficient, 0}; }

Monomial* new_monomial(std::int32_t coefficient, const std::uint32_t* words, unsigned width) {
    Monomial* m = new_monomial(coefficient);
    std::memcpy(m->words(), words, width * sizeof(std::uint32_t));
    return m;
}

// In debug builds: the digits of two multiplied monomials must not carry
// into each other, which the radices promise when the degrees were
// collected correctly.
bool digits_fit(const Monomial& a, const Monomial& b) {
    for (const Symbol& symbol : current_symbol_table().symbols)
        if (symbol_exponent(a, symbol) + symbol_exponent(b, symbol) >= symbol.radix) return false;
    return true;
}

void add_words(std::uint32_t* into, const std::uint32_t* a, const std::uint32_t* b, unsigned width) {
    for (unsigned w = 0; w < width; ++w) into[w] = a[w] + b[w];
}

// Appends terms at the end of a list under construction.
class ListBuilder {
public:
    void append(Monomial* m) {
        *tail_ = m;
        tail_ = &m->next;
    }
    Polynomial& list() { return scratch_.get(); }
    Polynomial finish() { return scratch_.release(); }

private:
    ScratchPolynomial scratch_;
    Monomial** tail_ = &scratch_.get();
};

// One row of the product: the terms of the longer operand times one fixed
// term of the shorter, with the exponent words of its current product.
struct ProductRow {
    const Monomial* along;
    const Monomial* by;
};

// Merges all rows through a max-heap keyed by the product words.  Equal
// products leave the heap one after another, so their coefficients are
// summed in the wide accumulator before one node is made for them.
Polynomial merge_rows(Polynomial longer, Polynomial walked, unsigned width) {
    std::vector<ProductRow> rows;
    for (const Monomial* m = walked; m; m = m->next) rows.push_back({longer, m});
    std::vector<std::uint32_t> keys(rows.size() * width);
    auto key = [&](std::size_t row) { return keys.data() + row * width; };
    auto set_key = [&](std::size_t row) {
        if constexpr (checking_canonical_form) {
            if (!digits_fit(*rows[row].along, *rows[row].by)) internal_error("poly_mul", "exponent digit overflow");
        }
        add_words(key(row), rows[row].along->words(), rows[row].by->words(), width);
    };
    auto later = [&](std::size_t a, std::size_t b) { return compare_words(key(a), key(b), width) < 0; };
    std::vector<std::size_t> heap(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        heap[row] = row;
        set_key(row);
    }
    std::make_heap(heap.begin(), heap.end(), later);

    ListBuilder result;
    std::vector<std::uint32_t> pending(width);
    WideCoefficient sum = 0;
    bool have_pending = false;
    auto flush = [&] {
        if (have_pending && sum != 0) result.append(new_monomial(narrow_coefficient(sum, "poly_mul"), pending.data(), width));
    };
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        std::size_t row = heap.back();
        WideCoefficient product = WideCoefficient{rows[row].along->coefficient} * rows[row].by->coefficient;
        if (have_pending && compare_words(key(row), pending.data(), width) == 0) {
            sum += product;
        } else {
            flush();
            std::copy_n(key(row), width, pending.begin());
            sum = product;
            have_pending = true;
        }
        rows[row].along = rows[row].along->next;
        if (rows[row].along) {
            set_key(row);
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
    flush();
    return result.finish();
}

}  // namespace

void select_symbol_table(const SymbolTable& table) {
    symbolic.current_table = &table;
    pool_require_width(table.words);
}

const SymbolTable& current_symbol_table() {
    if (!symbolic.current_table) internal_error("current_symbol_table", "no symbol table selected");
    return *symbolic.current_table;
}

unsigned monomial_width() { return current_symbol_table().words; }

Polynomial poly_one() {
    Monomial* one = new_monomial(1);
    std::fill_n(one->words(), symbolic.pool.payload_words, 0u);
    return one;
}

Polynomial poly_constant(std::int64_t c) {
    if (c == 0) return nullptr;
    std::int32_t coefficient = narrow_coefficient(c, "poly_constant");
    Polynomial p = poly_one();
    p->coefficient = coefficient;
    return p;
}

Polynomial poly_variable(std::string_view name, unsigned power) {
    const Symbol* symbol = find_symbol(current_symbol_table(), name);
    if (!symbol) report_unknown_symbol(name);
    if (power >= symbol->radix) internal_error("poly_variable", "power beyond the symbol's radix");
    Polynomial p = poly_one();
    p->words()[symbol->word - 1] = power * symbol->weight;
    return p;
}

Polynomial poly_copy(Polynomial p) {
    unsigned width = monomial_width();
    ListBuilder copy;
    for (; p; p = p->next) copy.append(new_monomial(p->coefficient, p->words(), width));
    return copy.finish();
}

void poly_free(Polynomial p) { pool_give_back_list(p); }

void poly_add(Polynomial& a, Polynomial& b) {
    unsigned width = monomial_width();
    Monomial** link = &a;
    while (b) {
        Monomial* here = *link;
        int order = here ? compare_words(here->words(), b->words(), width) : -1;
        if (order > 0) {
            link = &here->next;
        } else if (order < 0) {
            Monomial* moved = b;
            b = b->next;
            moved->next = here;
            *link = moved;
            link = &moved->next;
        } else {
            std::int32_t sum = coefficient_sum(here->coefficient, b->coefficient, "poly_add");
            Monomial* merged = b;
            b = b->next;
            pool_give_back(merged);
            if (sum != 0) {
                here->coefficient = sum;
                link = &here->next;
            } else {
                *link = here->next;
                pool_give_back(here);
            }
        }
    }
    expect_canonical([&] { return is_canonical(a); }, "poly_add");
}

void poly_scale(Polynomial& p, std::int64_t k) {
    if (k == 0) {
        poly_free(p);
        p = nullptr;
        return;
    }
    for (Monomial* m = p; m; m = m->next) m->coefficient = coefficient_product(m->coefficient, k, "poly_scale");
    expect_canonical([&] { return is_canonical(p); }, "poly_scale");
}

Polynomial poly_mul_monomial(Polynomial p, const Monomial* m) {
    unsigned width = monomial_width();
    ListBuilder product;
    for (; p; p = p->next) {
        if constexpr (checking_canonical_form) {
            if (!digits_fit(*p, *m)) internal_error("poly_mul_monomial", "exponent digit overflow");
        }
        std::int32_t c = coefficient_product(p->coefficient, m->coefficient, "poly_mul_monomial");
        Monomial* term = new_monomial(c);
        add_words(term->words(), p->words(), m->words(), width);
        product.append(term);
    }
    Polynomial result = product.finish();
    expect_canonical([&] { return is_canonical(result); }, "poly_mul_monomial");
    return result;
}

Polynomial poly_mul(Polynomial a, Polynomial b) {
    if (!a || !b) return nullptr;
    bool walk_a = poly_term_count(a) <= poly_term_count(b);
    Polynomial walked = walk_a ? a : b;
    Polynomial longer = walk_a ? b : a;
    if (!walked->next) return poly_mul_monomial(longer, walked);
    Polynomial result = merge_rows(longer, walked, monomial_width());
    expect_canonical([&] { return is_canonical(result); }, "poly_mul");
    return result;
}

Polynomial poly_common_factor(Polynomial p) {
    ScratchPolynomial factor(poly_one());
    if (!p) return factor.release();
    std::int64_t divisor = 0;
    for (Monomial* m = p; m && divisor != 1; m = m->next)
        divisor = std::gcd(divisor, std::int64_t{m->coefficient});
    if (p->coefficient < 0) divisor = -divisor;
    // Only -2^31 divided by -1 can leave the range; find it before p changes.
    for (Monomial* m = p; m; m = m->next) narrow_coefficient(WideCoefficient{m->coefficient} / divisor, "poly_common_factor");
    factor.get()->coefficient = narrow_coefficient(divisor, "poly_common_factor");

    const SymbolTable& table = current_symbol_table();
    std::uint32_t* g = factor.get()->words();
    for (const Symbol& symbol : table.symbols) {
        if (is_scalar_product(table, symbol)) continue;
        unsigned least = symbol_exponent(*p, symbol);
        for (Monomial* m = p->next; m && least > 0; m = m->next) least = std::min(least, symbol_exponent(*m, symbol));
        g[symbol.word - 1] += least * symbol.weight;
    }
    unsigned width = table.words;
    for (Monomial* m = p; m; m = m->next) {
        m->coefficient = static_cast<std::int32_t>(m->coefficient / divisor);
        for (unsigned w = 0; w < width; ++w) m->words()[w] -= g[w];
    }
    expect_canonical([&] { return is_canonical(p); }, "poly_common_factor");
    return factor.release();
}

unsigned symbol_exponent(const Monomial& m, const Symbol& symbol) {
    return (m.words()[symbol.word - 1] / symbol.weight) % symbol.radix;
}

bool poly_equal(Polynomial a, Polynomial b) {
    unsigned width = monomial_width();
    for (; a && b; a = a->next, b = b->next)
        if (a->coefficient != b->coefficient || compare_words(a->words(), b->words(), width) != 0) return false;
    return !a && !b;
}

bool is_canonical(Polynomial p) {
    unsigned width = monomial_width();
    for (; p; p = p->next) {
        if (p->coefficient == 0) return false;
        if (p->next && compare_words(p->words(), p->next->words(), width) <= 0) return false;
    }
    return true;
}

std::size_t poly_term_count(Polynomial p) {
    std::size_t count = 0;
    for (; p; p = p->next) ++count;
    return count;
}
