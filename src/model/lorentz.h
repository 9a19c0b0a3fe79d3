// The two renderings of a vertex's Lorentz part for one vertex of a squared
// diagram, in which p1..p4 stand for the momenta and m1..m4 (M1..M4) for
// the Lorentz indices of the diagram lines that fill the vertex's table
// columns 1..4:
//   lorentz_polynomial   a tensor polynomial for the calculation;
//   lorentz_reduce_text  REDUCE text for the REDUCE program.
// The reverse flag is set for a vertex on a fermion line traversed against
// its arrow: products of Dirac matrices are then taken in the opposite order
// and every G(x) changes sign (the charge-conjugated vertex, C G^T C^-1 =
// -G; G5 is unchanged).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "algebra/tensor.h"

// The labels of the lines at table columns k = 1..4 (slot k - 1).
struct LegLabels {
    std::array<int, 4> momentum{};  // signed momentum number: negative when the momentum flows the other way
    std::array<int, 4> index{};     // Lorentz index number; a tensor leg uses index - 1 as well
};

// The Lorentz part (or any checked scalar text, such as a factor) as a
// tensor polynomial whose payload layout follows from the text:
//   scalar (no matrices, no free indices)  one term with payload 0;
//   Dirac structure                        spinor strings, width symbolic.spinor_width,
//                                          gamma-5 written in front;
//   free indices through dot products      index tables, width symbolic.index_width.
// A scalar's zero payload is also the empty string and the empty table, so
// sums such as G(p1)+m need no conversion.  Parameters are the symbols of
// the current symbol table (a name missing there ends the calculation
// through the unknown-symbol hook), "i" is the imaginary unit, p<k>.p<j>
// is the entry of the scalar-product table.  The caller selects the table,
// sets the widths and fills the scalar products first.
// On a parse error: null with symbolic.parse.code set (null with code 0
// is the zero polynomial).  A division ends the program as an internal
// error: checked Lorentz parts never contain one.
TensorPolynomial lorentz_polynomial(std::string_view text, const LegLabels& legs, bool reverse);

// The same result for a text met again and again (a vertex's Lorentz part,
// a propagator's numerator): its grammar is walked once per thread and the
// recorded calls are replayed on every later use.
TensorPolynomial repeated_lorentz_polynomial(std::string_view text, const LegLabels& legs, bool reverse);

// REDUCE text of the Lorentz part, with "G(ln,...)" for Dirac matrices of
// the line ln and "G(ln,A)" for gamma-5, indices "m<number>" and momenta
// "p<number>".  On a parse error: empty, with symbolic.parse.code set.
std::string lorentz_reduce_text(std::string_view text, const LegLabels& legs, bool reverse);
