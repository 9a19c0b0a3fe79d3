// A scalar polynomial summed from pieces given in any order (scaled
// polynomials, products of two polynomials, a polynomial times a monomial)
// in one TermCollector, with wide coefficients, and handed back once in
// canonical form.  Adding a piece costs time in proportion to its terms,
// however long the sum has grown.
#pragma once

#include <cstdint>
#include <vector>

#include "algebra/polynomial.h"
#include "algebra/term_collector.h"

class PolynomialSum {
public:
    // Packed by the current symbol table, which must stay selected.
    PolynomialSum();

    // k p; p is untouched.
    void add(Polynomial p, std::int64_t k = 1);
    // k a b; a and b are untouched.
    void add_product(Polynomial a, Polynomial b, std::int64_t k = 1);
    // k x p for the monomial x given by its exponent words; |k| below 2^64
    // keeps every sum exact.
    void add_times_monomial(Polynomial p, const std::uint32_t* words, WideCoefficient k);

    // The sum in canonical form; the sum is empty afterwards.  Throws
    // CoefficientOverflow (naming operation) when a final coefficient does
    // not fit into 32 bits; partial sums never need to.
    Polynomial take(const char* operation);

private:
    unsigned width_;
    TermCollector terms_;
    std::vector<std::uint32_t> key_;
};
