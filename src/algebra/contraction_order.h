// The order in which the blocks of a squared diagram (its fermion loops and
// the vertices on none) are contracted into one scalar: a binary tree made
// by splitting the set of blocks in two again and again, each time where
// the fewest index lines cross, so that the intermediate index tables carry
// few open indices, and among those cuts where the weights balance best.
#pragma once

#include <utility>
#include <vector>

// A block as the choice of the order sees it.
struct BlockLinks {
    int weight = 0;               // the size estimate used to balance the two sides
    std::vector<int> neighbours;  // per index line leaving the block, the block (1-based) at its far end
};

// Block numbers (1-based) of two blocks to contract; the result takes the
// place of the first, the lower-numbered one.
using BlockPair = std::pair<int, int>;

// The pairs to contract, in this order, for blocks 1..n; none for n < 2.
// The tree is built top down: a set of at least two blocks (in increasing
// order) is cut into two sides.  The first block stays on the first side;
// starting with it alone, the other blocks change sides one at a time in
// the order of a reflected Gray code (at most 128 moves), and the cut with
// the fewest crossing lines, then the least difference of total weights,
// is kept (the first one found on a tie).  The cut gives the pair (lowest
// block of each side), and each side is cut in turn, the first side first.
// Contractions run bottom up, the reverse of the order of the cuts.
std::vector<BlockPair> contraction_order(const std::vector<BlockLinks>& blocks);
