// Building tensor polynomials from terms produced in any order: complex
// coefficients (ComplexScratch) and a sum keyed by payload (TermSum) that is
// handed back in canonical form.  The Dirac-string products, the traces and
// the index contractions all produce their results through these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "algebra/tensor.h"
#include "algebra/term_collector.h"

// A tensor polynomial owned inside one operation, freed on the way out
// unless released.
class ScratchTensor {
public:
    explicit ScratchTensor(TensorPolynomial t = nullptr) : t_(t) {}
    ScratchTensor(const ScratchTensor&) = delete;
    ScratchTensor& operator=(const ScratchTensor&) = delete;
    ~ScratchTensor() { tensor_free(t_); }
    TensorPolynomial& get() { return t_; }
    TensorPolynomial release() {
        TensorPolynomial t = t_;
        t_ = nullptr;
        return t;
    }

private:
    TensorPolynomial t_;
};

// A complex coefficient re + i im owned inside one operation: an exception
// gives its nodes back to the pool.
struct ComplexScratch {
    Polynomial re = nullptr;
    Polynomial im = nullptr;

    ComplexScratch() = default;
    ComplexScratch(ComplexScratch&& other) noexcept : re(other.re), im(other.im) { other.re = other.im = nullptr; }
    ComplexScratch& operator=(ComplexScratch&&) = delete;
    ~ComplexScratch() {
        poly_free(re);
        poly_free(im);
    }
};

// A complex coefficient lent for reading: a term's, or a ComplexScratch.
struct ComplexView {
    Polynomial re = nullptr;
    Polynomial im = nullptr;
    ComplexView(const TensorTerm& t) : re(t.re), im(t.im) {}
    ComplexView(const ComplexScratch& c) : re(c.re), im(c.im) {}
    ComplexView(Polynomial real, Polynomial imaginary) : re(real), im(imaginary) {}
};

// A copy of a term's coefficient.
ComplexScratch coefficient_of(const TensorTerm& t);
// (a.re + i a.im)(b.re + i b.im) of two coefficients (of terms, say).
ComplexScratch coefficient_product(ComplexView a, ComplexView b);
// c := c * p for a real polynomial p (zero makes c zero).
void multiply_by(ComplexScratch& c, Polynomial p);
inline bool is_zero(const ComplexScratch& c) { return !c.re && !c.im; }

// Sums of complex coefficients per payload, collected in one TermCollector
// keyed by the payload words followed by the exponent words, so that adding
// a piece costs time in proportion to its terms however long the sum is.
// Payloads are given as bytes of at most `width` words (missing bytes are
// 0).  Partial sums are wide; only the final coefficients must fit.
class TermSum {
public:
    explicit TermSum(unsigned width);
    TermSum(const TermSum&) = delete;
    TermSum& operator=(const TermSum&) = delete;

    // Adds k * c to the term with this payload; c is untouched.
    void add(std::span<const std::int8_t> payload, const ComplexScratch& c, std::int64_t k);
    // Adds re + i im, both taken over.
    void add(std::span<const std::int8_t> payload, Polynomial re, Polynomial im);
    // Adds p (a + i b); p is untouched.
    void add(std::span<const std::int8_t> payload, Polynomial p, WideCoefficient a, WideCoefficient b);
    // Adds k (x.re + i x.im)(y.re + i y.im) to the term with this payload
    // without forming the product as a list; x and y are untouched.
    void add_product(std::span<const std::int8_t> payload, ComplexView x, ComplexView y, std::int64_t k);
    // Adds every term of t (payloads of `width` words) times k (a + i b);
    // t, a and b are untouched.
    void add_times(TensorPolynomial t, Polynomial a, Polynomial b, std::int64_t k = 1);
    // Adds (re + i im) x p to the term whose payload is the first `width`
    // of the given words, x the monomial of the exponent words; p untouched.
    void add_monomial_times(const std::uint32_t* payload, const std::uint32_t* exponents, WideCoefficient re,
                            WideCoefficient im, Polynomial p);

    // The terms collected so far, in no particular order and zero sums
    // included: each key holds the `width` payload words, then the exponent
    // words; the coefficients are re, im.
    const TermCollector& collected() const { return terms_; }
    // Room for this many terms at once (see TermCollector::reserve).
    void reserve(std::size_t terms) { terms_.reserve(terms); }

    // The canonical sum: decreasing payload words, zero sums left out.  The
    // sum is empty afterwards.
    TensorPolynomial take();

private:
    enum Part { re = 0, im = 1 };
    void set_payload(std::span<const std::int8_t> payload);
    void add_part(Polynomial p, WideCoefficient k, Part part);
    void add_product(Polynomial x, Polynomial y, std::int64_t k, Part part);
    void add_product(ComplexView x, ComplexView y, std::int64_t k);

    unsigned width_;        // payload words
    unsigned monomial_width_;
    TermCollector terms_;
    std::vector<std::uint32_t> key_;  // the payload, then the exponent words
};
