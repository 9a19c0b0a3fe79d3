// Dirac algebra on spinor-string polynomials (tensor.h): products of
// strings with the contraction of repeated Lorentz indices, substitution of
// a vertex's vectors into a string, and the trace, which turns a string
// into index tables (index_table.h).
//
// Conventions: four space-time dimensions, metric (+,-,-,-), so
// gamma_c gamma^c = 4 and p p = p^2 for a slashed momentum p.  Gamma-5 is
// i gamma^0 gamma^1 gamma^2 gamma^3; it anticommutes with every gamma and
// squares to 1, and a string keeps it in front.  Traces are normalised to
// Tr(1) = 1: the factor 4 of every closed fermion loop is part of the
// diagram's total factor, not of these results.  With gamma-5,
// Tr(gamma-5 a b c d) = i eps(a, b, c, d), where eps_{0123} = +1.
//
// Every function returns a new canonical polynomial and leaves its
// arguments untouched (contract_index replaces its argument).  Momenta are
// squared and multiplied through the scalar-product table of the diagram
// (scalar_products.h).  A string longer than the spinor width, an index
// beyond the index-table width, or an index that does not pair up throws
// CalculationError.
#pragma once

#include "algebra/tensor.h"

// Whether a product closes a fermion loop, so that its trace follows.
enum class LoopEnd { open, closed };

// The product A B of two spinor-string polynomials, term by term.  For
// strings a (n_a matrices) and b the rules, in this order:
//  - gamma-5 of b is moved to the front through a: sign (-1)^n_a;
//  - closed loop: a product of odd length vanishes; one with gamma-5 is
//    dropped unless the diagram keeps Levi-Civita symbols (two or more
//    gamma-5 loops, symbolic.levi_civita): a lone gamma-5 loop keeps no
//    Levi-Civita term;
//  - a's last matrix and b's first, the same momentum p: p p = p^2;
//  - closed loop, a's first and b's last the same momentum p: moved
//    together by the cyclic trace, p^2, with the sign -1 when the string
//    carries gamma-5 (p passes gamma-5 on the way);
//  - closed loop with gamma-5 and fewer than four matrices left once the
//    common indices are contracted: the trace vanishes, the term is dropped;
//  - every index of a that also occurs in b is contracted, in a's order,
//    by the identities of contract_index.
TensorPolynomial string_product(TensorPolynomial a, TensorPolynomial b, LoopEnd end = LoopEnd::open);

// Contracts index k, which must occur exactly twice in every string of s:
//   gamma_c gamma^c = 4,
//   gamma_c X gamma^c = -2 X^R            (X of odd length, reversed),
//   gamma_c X s gamma^c = 2 (X^R s + s X)  (X s of even length >= 2).
void contract_index(TensorPolynomial& s, int k);

// Inserts the vectors of an index-table polynomial v (a vertex attached to
// a fermion loop) into the strings of s: an index of v paired with a
// momentum turns the gamma with that index into the slashed momentum, after
// which equal neighbouring momenta are squared; two indices of v paired
// with each other are contracted inside the string.  Every index paired in
// v must occur once in the strings; v carries no Levi-Civita symbol.
TensorPolynomial substitute_vector(TensorPolynomial s, TensorPolynomial v);

// The trace of every string, Tr(1) = 1, as index tables (index_table.h):
//   Tr(a1 ... an) = sum over j >= 2 of (-1)^j (a1.aj) Tr(the rest), where a
//     pairing of two momenta is their scalar product and a pairing with an
//     index is recorded in the table;
//   Tr(gamma-5 a1 ... an) = i sum over positions i < j < k < l of
//     (-1)^(i+j+k+l) eps(ai, aj, ak, al) Tr(the rest), 0 for n < 4;
//     for n >= 4 it needs the diagram's Levi-Civita flag.
// An index repeated inside a string is contracted first.
TensorPolynomial trace(TensorPolynomial s);
