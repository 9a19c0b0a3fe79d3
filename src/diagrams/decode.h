// Decoding diagram trees into vertices and legs.
//
// Vertices are numbered in the order their lines appear in the prefix
// encoding; leg 1 of each is the line towards the root.  A leg records the
// particle leaving its vertex along it.  External lines are numbered from
// 1: the root's incoming line, in a collision the first leaf (incoming
// particle 2), then the outgoing leaves in prefix order.
#pragma once

#include <vector>

#include "diagrams/squared_diagram.h"

// One diagram's vertices and legs.
struct DecodedTree {
    int vertices = 0;
    std::array<int, SquaredDiagram::max_vertices + 1> valence{};
    std::array<std::array<Leg, 5>, SquaredDiagram::max_vertices + 1> legs{};
    // For each external line (1-based), its vertex and leg.
    std::vector<std::pair<int, int>> externals{{0, 0}};
};

// incoming: 1 for a decay, 2 for a collision (the first leaf is then incoming).
DecodedTree decode_tree(const DiagramTree& tree, const TreeShape& shape);

// The squared diagram of a record: A's vertices first, then B's with every
// particle replaced by its antiparticle, joined at the external lines, with
// Lorentz indices on vector lines and signed momentum numbers (incoming
// -1, -2; outgoing nin + rank of the particle; internal lines from n + 1).
SquaredDiagram decode_squared(const SquaredRecord& record, const TreeShape& shape);
