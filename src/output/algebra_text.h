// Renderings shared by the REDUCE, MATHEMATICA and FORM writers: the
// momentum-conservation and mass-shell rules, a stored polynomial as a sum
// of monomials, the momentum of a denominator and the definition of a
// dependent parameter.  All write through out_printf with output.target.
#pragma once

#include <string>

#include "calculation/archive.h"
#include "model/parameters.h"
#include "output/result_walk.h"

// With s(i) = +1 for incoming and -1 for outgoing particles and n of them:
// the last momentum through the others, the mass shell of momenta 1..n-1,
// and the product of momenta n-2 and n-1 through the other products.
void write_momentum_rules(const SubprocessParticles& particles);

// Each monomial as one piece: "%+d" coefficient (left out for +-1 before
// symbols), "*name" and "^power" for every symbol in table order; no
// leading "+"; "0" for the empty polynomial.
void write_polynomial_text(const StoredPolynomial& polynomial, const SymbolTable& table);

// "-p1-p2+p3...": minus before incoming momenta, plus before the others but the first.
std::string denominator_momentum(const Denominator& d, const SubprocessParticles& particles);

// The output name of the mass of a particle (its parameter, or "0").
std::string mass_name(int particle_number);

// The expression text of a dependent parameter up to its first "|", trimmed.
std::string parameter_definition(const Parameter& p);
