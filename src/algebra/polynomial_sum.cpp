// Summing scalar polynomials through the term collector and building the
// canonical list of the sum.
#include "algebra/polynomial_sum.h"

#include <algorithm>
#include <new>

#include "algebra/canonical_form.h"
#include "algebra/node_pool.h"
#include "base/internal_error.h"

// Accumulates terms in a collector keyed by exponent words, and builds a sorted list only when
// take is called. add looks up a term's own words, while add_product goes through
// add_times_monomial once per term of a, which forms each product's words in the shared buffer
// key_. The width is fixed at construction, so every piece must be packed by the table selected
// then.
PolynomialSum::PolynomialSum() : width_(monomial_width()), terms_(width_, 1), key_(width_) {}

void PolynomialSum::add(Polynomial p, std::int64_t k) {
    for (; p; p = p->next) *terms_.coefficients_at(p->words()) += WideCoefficient{p->coefficient} * k;
}

void PolynomialSum::add_times_monomial(Polynomial p, const std::uint32_t* words, WideCoefficient k) {
    for (; p; p = p->next) {
        // Adding packed words adds all exponents at once; there is no check for carries here, and
        // add_product makes its own beforehand in checking builds.
        for (unsigned w = 0; w < width_; ++w) key_[w] = p->words()[w] + words[w];
        *terms_.coefficients_at(key_.data()) += p->coefficient * k;
    }
}

void PolynomialSum::add_product(Polynomial a, Polynomial b, std::int64_t k) {
    for (; a; a = a->next) {
        if constexpr (checking_canonical_form) {
            for (Polynomial y = b; y; y = y->next)
                if (!exponents_fit(*a, *y)) internal_error("PolynomialSum", "exponent digit overflow");
        }
        add_times_monomial(b, a->words(), WideCoefficient{a->coefficient} * k);
    }
}

Polynomial PolynomialSum::take(const char* operation) {
    const std::vector<std::uint32_t> order = terms_.sorted_terms();
    // A first pass over all coefficients, so an overflow throws before a node is made and with the
    // collected terms still in place. It also makes the plain cast below lossless.
    for (std::uint32_t term : order) narrow_coefficient(*terms_.coefficients(term), operation);
    ScratchPolynomial sum;
    Monomial** tail = &sum.get();
    for (std::uint32_t term : order) {
        const WideCoefficient c = *terms_.coefficients(term);
        // Terms that cancelled still have an entry in the collector, but a canonical list may not
        // hold them.
        if (c == 0) continue;
        Monomial* m = new (pool_take()) Monomial{nullptr, static_cast<std::int32_t>(c), 0};
        std::copy_n(terms_.key(term), width_, m->words());
        *tail = m;
        tail = &m->next;
    }
    // Only now may the collector be replaced, as the loop above reads its keys and coefficients.
    terms_ = TermCollector(width_, 1);
    Polynomial result = sum.release();
    expect_canonical([&] { return is_canonical(result); }, operation);
    return result;
}
