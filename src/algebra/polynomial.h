// Scalar polynomials with integer coefficients in the model parameters and
// the scalar products of momenta: sorted lists of monomials whose exponents
// are packed into the words of the current symbol table.
//
// Canonical form, kept by every operation (checked after each one in debug
// builds): terms in strictly decreasing order of their exponent words,
// compared word by word as unsigned numbers; no two terms with equal words;
// no zero coefficient.  The empty list (null) is the zero polynomial.
//
// Coefficients are stored in 32 bits and computed wider; a result that does
// not fit throws CoefficientOverflow (see calculation_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "algebra/symbol_table.h"

// A pool node read as one term c * x1^e1 * ... ; the exponent words follow
// the header (W1 of them, the width of the current symbol table).
struct Monomial {
    Monomial* next;
    std::int32_t coefficient;
    std::uint32_t spare;  // unused by monomials; the node header has three slots
    std::uint32_t* words() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* words() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
};

// The head of a canonical list of monomials; null is zero.
using Polynomial = Monomial*;

// Makes table the one monomial operations use (its width is W1) and makes
// the pool's nodes wide enough for it.  The table must stay in place while
// it is selected (the diagram's tables live in the symbolic state).
void select_symbol_table(const SymbolTable& table);
const SymbolTable& current_symbol_table();
unsigned monomial_width();

// The constant 1 (every payload word 0); the constant c (null for 0).
Polynomial poly_one();
Polynomial poly_constant(std::int64_t c);
// name^power for a symbol of the current table; a name missing from it is
// reported through report_unknown_symbol.
Polynomial poly_variable(std::string_view name, unsigned power = 1);

Polynomial poly_copy(Polynomial p);
void poly_free(Polynomial p);

// a := a + b.  b is consumed and left empty; like terms are added as they
// meet and a sum of 0 removes the term at once.
void poly_add(Polynomial& a, Polynomial& b);

// p := k p; k = 0 frees p.
void poly_scale(Polynomial& p, std::int64_t k);

// A new list: every term of p times the single monomial m (coefficients
// multiplied, exponent words added).  The order of p is kept, since adding
// the same words to every term cannot change their order.
Polynomial poly_mul_monomial(Polynomial p, const Monomial* m);

// A new list a*b; a and b untouched; null when either is empty.  The path
// follows the shorter operand (the first on a tie): one term takes the
// poly_mul_monomial path; a few terms, a merge of the rows (the longer
// times each of them, each row in order); more, one PolynomialSum
// (polynomial_sum.h) of all products of two terms, sorted once.  Like
// products are added in a wide accumulator, so only final coefficients
// must fit.
Polynomial poly_mul(Polynomial a, Polynomial b);

// Divides p in place by its common factor g and returns g as a new monomial:
// the coefficient is the gcd of all coefficients with the sign of the
// leading term (so p's leading coefficient becomes positive); each model
// parameter gets its smallest exponent over all terms; scalar products are
// never taken out.  The zero polynomial gives g = 1.
Polynomial poly_common_factor(Polynomial p);

// Whether the exponents of a and b add up below every symbol's radix, as
// the degrees collected for the table promise: otherwise the digits of
// their product would carry into each other.  Checked in debug builds.
bool exponents_fit(const Monomial& a, const Monomial& b);

// The exponent of symbol (from the current table) in m.
unsigned symbol_exponent(const Monomial& m, const Symbol& symbol);

bool poly_equal(Polynomial a, Polynomial b);
bool is_canonical(Polynomial p);
std::size_t poly_term_count(Polynomial p);

// Owns a temporary polynomial inside one operation, so that an exception
// gives its nodes back to the pool.  Not for anything that outlives the
// arena of the diagram.
class ScratchPolynomial {
public:
    explicit ScratchPolynomial(Polynomial p = nullptr) : p_(p) {}
    ScratchPolynomial(const ScratchPolynomial&) = delete;
    ScratchPolynomial& operator=(const ScratchPolynomial&) = delete;
    ~ScratchPolynomial() { poly_free(p_); }
    Polynomial& get() { return p_; }
    Polynomial release() {
        Polynomial p = p_;
        p_ = nullptr;
        return p;
    }

private:
    Polynomial p_;
};
