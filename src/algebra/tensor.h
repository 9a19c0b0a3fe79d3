// Tensor polynomials: sums of terms that each carry a Dirac-matrix string or
// a table of Lorentz-index pairings, with a complex coefficient made of two
// scalar polynomials (real and imaginary part).
//
// Canonical form, kept by every operation (checked in debug builds): terms
// in strictly decreasing order of their first `width` payload words
// (unsigned), no two with equal payload, none whose real and imaginary
// parts are both zero, and both parts canonical polynomials.
#pragma once

#include <cstdint>
#include <span>

#include "algebra/polynomial.h"

// The payload of a term is read as bytes in one of two layouts.
//
// Spinor string (Ws words): byte 0 the number n of Dirac matrices, byte 1
// the gamma-5 flag (1: gamma-5 stands in front of the string), bytes
// 2..n+1 the matrices as signed bytes: k > 0 is gamma with Lorentz index k,
// -m is the slashed momentum m.
//
// Index table (Wi words): byte k-1 holds the partner of Lorentz index k
// (k = 1..K): another index (positive), a momentum (negative) or 0 when
// free.  With the diagram's Levi-Civita flag, the four bytes after the
// table hold the arguments of one Levi-Civita symbol (index or negative
// momentum, 0 when absent) in decreasing order.
struct TensorTerm {
    TensorTerm* next;
    Polynomial re;
    Polynomial im;
    std::uint32_t* words() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    const std::uint32_t* words() const { return reinterpret_cast<const std::uint32_t*>(this + 1); }
    std::int8_t* bytes() { return reinterpret_cast<std::int8_t*>(this + 1); }
    const std::int8_t* bytes() const { return reinterpret_cast<const std::int8_t*>(this + 1); }
};

// The head of a canonical list of tensor terms; null is zero.
using TensorPolynomial = TensorTerm*;

// Ws: words for the longest string L of the diagram (L + 2 bytes).
unsigned spinor_width(unsigned longest_string);
// Wi: words for the largest index number K (K bytes, 4 more with the
// Levi-Civita flag), at least 1.
unsigned index_width(unsigned largest_index, bool levi_civita);
// Records Ws and Wi for the diagram and widens the pool's nodes to them.
void set_tensor_widths(unsigned spinor, unsigned index);

// A new term with the given parts (taken over) and payload bytes (the rest
// of the payload is 0); null when both parts are zero.
TensorPolynomial tensor_term(Polynomial re, Polynomial im, std::span<const std::int8_t> payload);

// a := a + b, b consumed: equal payloads add real to real and imaginary to
// imaginary; a term whose parts both vanish is removed.
void tensor_add(TensorPolynomial& a, TensorPolynomial& b, unsigned width);
TensorPolynomial tensor_copy(TensorPolynomial t, unsigned width);
// Frees the terms and their coefficient polynomials.
void tensor_free(TensorPolynomial t);

// Both parts of every term times k; k = 0 frees t.
void tensor_scale(TensorPolynomial& t, std::int64_t k);
// Both parts of every term times p (untouched); a zero p frees t.
void tensor_mul_poly(TensorPolynomial& t, Polynomial p);
// Every coefficient (a + i b) becomes (a + i b)(re + i im)
//   = (a re - b im) + i (a im + b re);
// re and im are untouched; terms that cancel are removed; both zero frees t.
void tensor_mul_complex(TensorPolynomial& t, Polynomial re, Polynomial im);
// Frees every imaginary part and removes the terms left without real part.
void tensor_real_part(TensorPolynomial& t);

bool is_canonical_tensor(TensorPolynomial t, unsigned width);
