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
#include "algebra/polynomial_sum.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"

// Builds and combines sorted term lists whose exponents sit as packed digits in unsigned words, so
// multiplying two terms adds their words and ordering them compares words. Width and digit layout
// come from the table given to select_symbol_table, which must therefore run first. poly_mul
// counts terms and hands the work to poly_mul_monomial, merge_rows or PolynomialSum; the first two
// append finished terms through ListBuilder, whose scratch list returns its nodes to the pool if
// an overflow throws. The assertion matters because words() starts right behind a Monomial, inside
// the pool node.
static_assert(sizeof(Monomial) <= node_header_bytes, "monomial header must fit the node header");

namespace {

// Order of two exponent-word sequences: > 0 when a comes first in a list.
int compare_words(const std::uint32_t* a, const std::uint32_t* b, unsigned width) {
    for (unsigned w = 0; w < width; ++w)
        if (a[w] != b[w]) return a[w] > b[w] ? 1 : -1;
    return 0;
}

// Writes no exponent words, so the caller has to fill in the full width before the term is
// compared or linked into a list.
Monomial* new_monomial(std::int32_t coefficient) { return new (pool_take()) Monomial{nullptr, coefficient, 0}; }

Monomial* new_monomial(std::int32_t coefficient, const std::uint32_t* words, unsigned width) {
    Monomial* m = new_monomial(coefficient);
    std::memcpy(m->words(), words, width * sizeof(std::uint32_t));
    return m;
}

void add_words(std::uint32_t* into, const std::uint32_t* a, const std::uint32_t* b, unsigned width) {
    for (unsigned w = 0; w < width; ++w) into[w] = a[w] + b[w];
}

// Appends terms at the end of a list under construction.
class ListBuilder {
public:
    // m must arrive with a null next, as new_monomial leaves it, because nothing else terminates
    // the list.
    void append(Monomial* m) {
        *tail_ = m;
        tail_ = &m->next;
    }
    Polynomial& list() { return scratch_.get(); }
    // Ends the use of the builder: tail_ is not reset and may still point into the list just
    // handed over.
    Polynomial finish() { return scratch_.release(); }

private:
    // Declared before tail_, whose initialiser takes the address of the pointer held in here.
    ScratchPolynomial scratch_;
    Monomial** tail_ = &scratch_.get();
};

// Order of the products a1 b1 and a2 b2 by their exponent words, formed on
// the fly: > 0 when a1 b1 comes first in a list.
int compare_products(const Monomial* a1, const Monomial* b1, const Monomial* a2, const Monomial* b2, unsigned width) {
    for (unsigned w = 0; w < width; ++w) {
        const std::uint32_t x = a1->words()[w] + b1->words()[w], y = a2->words()[w] + b2->words()[w];
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

// Up to this many terms of the shorter operand, the product is merged from
// its rows (the longer operand times one term each, every row already in
// order) by picking the first of the row heads; longer ones go through a
// PolynomialSum.
constexpr std::size_t most_merged_rows = 4;

// The product by merging its rows; like products are summed in the wide
// accumulator before one node is made for them.
Polynomial merge_rows(Polynomial longer, Polynomial walked, unsigned width) {
    // One cursor per row: along[r] moves down the longer operand while by[r] stays fixed. The
    // caller must ensure that walked has at most most_merged_rows terms, as nothing here checks
    // it.
    const Monomial* along[most_merged_rows];
    const Monomial* by[most_merged_rows];
    std::size_t rows = 0;
    for (const Monomial* m = walked; m; m = m->next, ++rows) {
        along[rows] = longer;
        by[rows] = m;
    }
    ListBuilder result;
    const Monomial *pending_along = nullptr, *pending_by = nullptr;
    WideCoefficient sum = 0;
    // Makes the node for the pending product only once its sum is final, so cancelled terms never
    // take one. For (x+1)(x-1) the products -x and x meet with sum 0, and the list becomes x^2 -
    // 1.
    auto flush = [&] {
        if (!pending_along || sum == 0) return;
        Monomial* term = new_monomial(narrow_coefficient(sum, "poly_mul"));
        add_words(term->words(), pending_along->words(), pending_by->words(), width);
        result.append(term);
    };
    for (;;) {
        // The value rows stands for "no row chosen yet"; if it survives the scan, every row is
        // exhausted.
        std::size_t first = rows;
        for (std::size_t r = 0; r < rows; ++r)
            if (along[r] && (first == rows || compare_products(along[r], by[r], along[first], by[first], width) > 0))
                first = r;
        if (first == rows) break;
        if constexpr (checking_canonical_form) {
            if (!exponents_fit(*along[first], *by[first])) internal_error("poly_mul", "exponent digit overflow");
        }
        const WideCoefficient product = WideCoefficient{along[first]->coefficient} * by[first]->coefficient;
        // Each row is strictly decreasing and the largest head is taken every time, so equal
        // products arrive one after another and comparing with the pending one alone finds them
        // all.
        if (pending_along && compare_products(along[first], by[first], pending_along, pending_by, width) == 0) {
            sum += product;
        } else {
            flush();
            // The pending product is remembered by its two factors; these nodes belong to the
            // operands, which stay unchanged, so flush can still add their words after the cursor
            // has moved on.
            pending_along = along[first];
            pending_by = by[first];
            sum = product;
        }
        along[first] = along[first]->next;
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
    // Clears the payload width of the pool, not that of the current table, so this works without
    // asking for a selected table.
    std::fill_n(one->words(), symbolic.pool.payload_words, 0u);
    return one;
}

Polynomial poly_constant(std::int64_t c) {
    if (c == 0) return nullptr;
    // Narrowed before a node is taken, so an overflow leaves nothing to give back.
    std::int32_t coefficient = narrow_coefficient(c, "poly_constant");
    Polynomial p = poly_one();
    p->coefficient = coefficient;
    return p;
}

Polynomial poly_variable(std::string_view name, unsigned power) {
    const Symbol* symbol = find_symbol(current_symbol_table(), name);
    if (!symbol) report_unknown_symbol(name);
    // A digit holds 0 to radix - 1; a larger power would spill into the digit of another symbol.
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
    // link is the address of the pointer that leads to the current term of a, so inserting or
    // removing at the head needs no special case.
    Monomial** link = &a;
    while (b) {
        Monomial* here = *link;
        // Past the end of a the order counts as -1, which moves the remaining terms of b over one
        // by one.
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
            // Computed before either list changes, so if it throws, a and b are both still
            // well-formed lists and keep ownership of their nodes.
            std::int32_t sum = coefficient_sum(here->coefficient, b->coefficient, "poly_add");
            Monomial* merged = b;
            b = b->next;
            pool_give_back(merged);
            // With a = 3x + 1 and b = -3x + 2, the x terms sum to 0 and both nodes go back to the
            // pool; link stays put and now leads to the constant, which becomes 3.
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
            if (!exponents_fit(*p, *m)) internal_error("poly_mul_monomial", "exponent digit overflow");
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
    // Walking the shorter operand keeps the number of rows small; the product is the same either
    // way.
    bool walk_a = poly_term_count(a) <= poly_term_count(b);
    Polynomial walked = walk_a ? a : b;
    Polynomial longer = walk_a ? b : a;
    if (!walked->next) return poly_mul_monomial(longer, walked);
    Polynomial result;
    if (poly_term_count(walked) <= most_merged_rows) {
        result = merge_rows(longer, walked, monomial_width());
    } else {
        PolynomialSum sum;
        sum.add_product(walked, longer);
        result = sum.take("poly_mul");
    }
    expect_canonical([&] { return is_canonical(result); }, "poly_mul");
    return result;
}

Polynomial poly_common_factor(Polynomial p) {
    ScratchPolynomial factor(poly_one());
    if (!p) return factor.release();
    // Starting from 0 works because gcd(0, c) is |c|; 64 bits are needed since |-2^31| does not
    // fit into 32. For -6x^2y + 4x the gcd is 2, the leading sign makes it -2, the factor is -2x
    // and p becomes 3xy - 2.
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
        // Added, not assigned, because several symbols can keep their digits in the same word.
        g[symbol.word - 1] += least * symbol.weight;
    }
    unsigned width = table.words;
    for (Monomial* m = p; m; m = m->next) {
        m->coefficient = static_cast<std::int32_t>(m->coefficient / divisor);
        // One subtraction lowers all digits of a word at once. No digit borrows from its
        // neighbour, since g holds at most the smallest exponent found for each symbol. Taking
        // equal words from every term also keeps their order.
        for (unsigned w = 0; w < width; ++w) m->words()[w] -= g[w];
    }
    expect_canonical([&] { return is_canonical(p); }, "poly_common_factor");
    return factor.release();
}

bool exponents_fit(const Monomial& a, const Monomial& b) {
    // Tested digit by digit, because a carry can no longer be recognised in the summed words. With
    // radix 4, exponents 2 and 1 fit, while 2 and 2 do not.
    for (const Symbol& symbol : current_symbol_table().symbols)
        if (symbol_exponent(a, symbol) + symbol_exponent(b, symbol) >= symbol.radix) return false;
    return true;
}

unsigned symbol_exponent(const Monomial& m, const Symbol& symbol) {
    // Dividing drops the digits below the symbol's and the remainder drops those above: a word 253
    // with weight 10 and radix 10 gives 25 % 10 = 5. symbol.word counts from 1.
    return (m.words()[symbol.word - 1] / symbol.weight) % symbol.radix;
}

bool poly_equal(Polynomial a, Polynomial b) {
    unsigned width = monomial_width();
    // Walking in step is enough only because canonical lists have a single possible order; both
    // must also end together.
    for (; a && b; a = a->next, b = b->next)
        if (a->coefficient != b->coefficient || compare_words(a->words(), b->words(), width) != 0) return false;
    return !a && !b;
}

bool is_canonical(Polynomial p) {
    unsigned width = monomial_width();
    for (; p; p = p->next) {
        if (p->coefficient == 0) return false;
        // The <= rejects equal neighbours as well as rising ones, so duplicates are caught too.
        if (p->next && compare_words(p->words(), p->next->words(), width) <= 0) return false;
    }
    return true;
}

std::size_t poly_term_count(Polynomial p) {
    std::size_t count = 0;
    for (; p; p = p->next) ++count;
    return count;
}
