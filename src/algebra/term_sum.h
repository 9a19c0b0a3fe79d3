// Building tensor polynomials from terms produced in any order: complex
// coefficients (ComplexScratch) and a sum keyed by payload (TermSum) that is
// handed back in canonical form.  The Dirac-string products, the traces and
// the index contractions all produce their results through these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "algebra/tensor.h"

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

// A copy of a term's coefficient, and of a coefficient.
ComplexScratch coefficient_of(const TensorTerm& t);
ComplexScratch copy_of(const ComplexScratch& c);
// (a.re + i a.im)(b.re + i b.im) of two terms' coefficients.
ComplexScratch coefficient_product(const TensorTerm& a, const TensorTerm& b);
// c := c * p for a real polynomial p (zero makes c zero).
void multiply_by(ComplexScratch& c, Polynomial p);
inline bool is_zero(const ComplexScratch& c) { return !c.re && !c.im; }

// Sums of coefficients per payload.  Payloads are given as bytes of at
// most `width` words (missing bytes are 0).
class TermSum {
public:
    explicit TermSum(unsigned width) : width_(width) {}
    TermSum(const TermSum&) = delete;
    TermSum& operator=(const TermSum&) = delete;
    ~TermSum();

    // Adds k * c to the term with this payload; c is untouched.
    void add(std::span<const std::int8_t> payload, const ComplexScratch& c, std::int64_t k);
    // Adds re + i im, both taken over.
    void add(std::span<const std::int8_t> payload, Polynomial re, Polynomial im);

    // The canonical sum: decreasing payload words, zero sums left out.  The
    // collected terms are given away; the sum is empty afterwards.
    TensorPolynomial take();

private:
    struct Parts {
        Polynomial re = nullptr;
        Polynomial im = nullptr;
    };
    using Key = std::vector<std::uint32_t>;
    Parts& entry(std::span<const std::int8_t> payload);

    unsigned width_;
    std::map<Key, Parts, std::greater<Key>> sums_;
};
