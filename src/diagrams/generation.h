// Diagram generation: every tree-level Feynman diagram of every subprocess of
// the process entered.  Trees grow from incoming particle 1 through the
// vertex partner lists; a collision crosses incoming particle 2 into the
// final state as its antiparticle and moves that leaf to the front of each
// tree afterwards.  A composite beam gives a subprocess per parton
// combination, X particles one per choice of the particles playing them.
// Writes tmp/proces.tp and tmp/menup.ch.
#pragma once

#include <vector>

#include "diagrams/diagram_tree.h"

// 0 when diagrams exist, -1 (said in a box) when the process has none.
int generate_diagrams();

// The complete trees for root particle a with the process's outgoing list
// (the crossed incoming particle included), without the screen and files:
// what the generator finds before grouping.
std::vector<DiagramTree> complete_trees(int a, int crossed);
