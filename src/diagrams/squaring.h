// Squaring: every ordered pair (A, B) of kept diagrams of a subprocess,
// A times B conjugated, joined along the outgoing lines, is one term of the
// squared matrix element.  Each unordered pair is written once, off-diagonal
// pairs with interference factor 2.  With identical outgoing particles a
// pair is written once for each essentially different way of joining the
// identical lines (a double class of the two diagrams' symmetries), with a
// symmetry weight, so that summing the records counts every joining once.
#pragma once

#include <vector>

#include "diagrams/diagram_tree.h"

// A permutation of outgoing positions 1..nout; element i - 1 is the image of i.
using Permutation = std::vector<int>;

// The symmetries of one diagram: generators (swaps of equal branches at a
// vertex) in the diagram's own leaf numbering, and the symmetry factor (2 for
// each vertex with one pair of equal branches, 6 for three equal branches).
struct DiagramSymmetry {
    std::vector<Permutation> generators;
    int factor = 1;
};
DiagramSymmetry diagram_symmetry(const DiagramTree& tree, const TreeShape& shape);

// Every permutation that maps each reference position to one holding the same
// particle, in increasing lexicographic order (the identity first).
std::vector<Permutation> permutation_list(const std::vector<int>& reference);

// The squared records of one subprocess (subprocess numbers left 0).
std::vector<SquaredRecord> square_subprocess(const std::vector<DiagramTree>& kept, const TreeShape& shape);

// Squares every subprocess of menup.ch/proces.tp into menuq.ch/csproces.tp,
// with the progress box and the continue question; false when no squared
// diagram was written (said in a box).
bool square_diagrams();
