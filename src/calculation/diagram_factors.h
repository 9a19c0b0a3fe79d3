// The factors and signs of a squared diagram that the calculation and the
// REDUCE program both need: the vertex factors of each subdiagram, the
// factor common to them all and what is left of each, the sign of a
// subdiagram, the leg labels and orientation of a vertex, the average over
// the incoming particles and the t-channel rule of the propagator widths.
#pragma once

#include <vector>

#include "calculation/preparation.h"
#include "diagrams/squared_diagram.h"
#include "model/factor.h"
#include "model/lorentz.h"

// The product of the factors of the Lagrangian vertices of the applied subdiagram.
FactorMonomial vertex_factors(const PreparedDiagram& prepared);

// The largest monomial common to every subdiagram's product of vertex
// factors: the gcd of the numerators over the lcm of the denominators.
FactorMonomial common_factor(const std::vector<FactorMonomial>& products);

// Each product divided by the common factor: numerators only.  Throws
// CalculationError when one keeps a denominator.
std::vector<FactorMonomial> relative_factors(const std::vector<FactorMonomial>& products, const FactorMonomial& common);

// The subdiagram's sign (closed ghost loops, the -1 of every -g line) times
// the ghost signs of the Lagrangian vertices of the applied subdiagram.
int subdiagram_sign(const PreparedDiagram& prepared, const Subdiagram& sub);

// The momenta and indices of the diagram legs that fill the table columns
// of vertex v's Lagrangian vertex in the applied subdiagram.
LegLabels vertex_labels(const PreparedDiagram& prepared, int v);

// The three-gluon vertex is antisymmetric: its colour factor was taken in
// the diagram's leg order, its Lorentz part in the table's.  For vertex v
// of the applied subdiagram with three colour octets, the sign of its leg
// map as a permutation (the sign its Lorentz part takes); 0 for any other
// vertex.
int octet_vertex_sign(const PreparedDiagram& prepared, int v);

// The incoming particles of a squared diagram, counted on the amplitude's
// vertices: the product of their spin states (2 for a fermion, 1 with the
// mark L or R; 2 for a massless vector, 3 for a massive one; 1 otherwise)
// and colour multiplicities, by which the result is averaged, and whether
// an odd number of them are fermions (the sign of the crossed fermion
// lines).
struct IncomingAverage {
    int states = 1;
    bool odd_fermions = false;
};
IncomingAverage incoming_average(const SquaredDiagram& d);

// How many incoming particles flow into the line of leg l of vertex v,
// followed away from that end; in a collision a line with exactly one is a
// t-channel propagator, which carries no width.
int incoming_behind(const SquaredDiagram& d, int v, int l);
