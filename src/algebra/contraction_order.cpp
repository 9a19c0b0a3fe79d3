// Recursive bipartition of the blocks by a Gray-code search of the cuts.
#include "algebra/contraction_order.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>

#include "algebra/calculation_error.h"

namespace {

// Cap on the Gray-code steps of one cut. Up to step 128 the lowest set bit is at most bit 7, so
// only positions 1 to 8 of the set ever move; in a larger set the later blocks stay on the second
// side.
constexpr unsigned max_moves = 128;

// The quality of a cut: fewer crossing lines first, then better balance.
struct CutCost {
    int crossings;
    int imbalance;
    bool operator<(const CutCost& other) const {
        return crossings != other.crossings ? crossings < other.crossings : imbalance < other.imbalance;
    }
};

class Bipartition {
public:
    Bipartition(const std::vector<BlockLinks>& blocks, std::vector<int> set) : blocks_(blocks), set_(std::move(set)) {}

    // The two sides of the best cut, each in increasing order.
    std::pair<std::vector<int>, std::vector<int>> best_cut() {
        std::vector<bool> first(set_.size(), false);
        // Position 0 stays on the first side throughout, so no cut is also tried as its mirror
        // image. This needs a non-empty set; cut() passes at least two blocks.
        first[0] = true;
        std::vector<bool> best = first;
        CutCost best_cost = cost(first);
        const std::size_t others = set_.size() - 1;
        const unsigned moves = others >= 8 ? max_moves : (1u << others) - 1;
        for (unsigned step = 1; step <= moves; ++step) {
            // Each step flips one block, at the position after the lowest set bit of step. With
            // three blocks the positions are 1, 2, 1, giving the first sides {0,1}, {0,1,2} and
            // {0,2} after the initial {0}.
            std::size_t moved = 1 + static_cast<std::size_t>(std::countr_zero(step));
            first[moved] = !first[moved];
            // An empty second side is no cut, and cut() takes its front(). The flip is kept, since
            // the next step builds on it.
            if (std::all_of(first.begin(), first.end(), [](bool f) { return f; })) continue;
            CutCost c = cost(first);
            // Strictly less, so among equal cuts the earliest found wins.
            if (c < best_cost) {
                best_cost = c;
                best = first;
            }
        }
        return sides(best);
    }

private:
    const BlockLinks& block(int number) const { return blocks_[static_cast<std::size_t>(number - 1)]; }

    // On which side a block of the whole diagram lies: 1 first, 2 second,
    // 0 outside the set being cut.
    std::vector<int> side_of_blocks(const std::vector<bool>& first) const {
        std::vector<int> side(blocks_.size() + 1, 0);
        for (std::size_t k = 0; k < set_.size(); ++k) side[static_cast<std::size_t>(set_[k])] = first[k] ? 1 : 2;
        return side;
    }

    CutCost cost(const std::vector<bool>& first) const {
        std::vector<int> side = side_of_blocks(first);
        int crossings = 0, balance = 0;
        for (std::size_t k = 0; k < set_.size(); ++k) {
            balance += first[k] ? block(set_[k]).weight : -block(set_[k]).weight;
            // Lines are counted from the first side only, so a link listed by both of its blocks
            // counts once.
            if (!first[k]) continue;
            for (int n : block(set_[k]).neighbours)
                if (side[static_cast<std::size_t>(n)] == 2) ++crossings;
        }
        return {crossings, std::abs(balance)};
    }

    std::pair<std::vector<int>, std::vector<int>> sides(const std::vector<bool>& first) const {
        std::pair<std::vector<int>, std::vector<int>> result;
        for (std::size_t k = 0; k < set_.size(); ++k) (first[k] ? result.first : result.second).push_back(set_[k]);
        return result;
    }

    const std::vector<BlockLinks>& blocks_;
    std::vector<int> set_;
};

void cut(const std::vector<BlockLinks>& blocks, std::vector<int> set, std::vector<BlockPair>& cuts) {
    if (set.size() < 2) return;
    auto [first, second] = Bipartition(blocks, std::move(set)).best_cut();
    // The sides are in increasing order, so each is represented by its lowest block number. Both
    // are read before the vectors are moved from below.
    cuts.emplace_back(first.front(), second.front());
    cut(blocks, std::move(first), cuts);
    cut(blocks, std::move(second), cuts);
}

void check_neighbours(const std::vector<BlockLinks>& blocks) {
    const int count = static_cast<int>(blocks.size());
    for (const BlockLinks& b : blocks)
        for (int n : b.neighbours)
            if (n < 1 || n > count) throw CalculationError("Contraction order: a neighbour outside the blocks");
}

}  // namespace

std::vector<BlockPair> contraction_order(const std::vector<BlockLinks>& blocks) {
    // Must come first: cost() indexes by neighbour number without a bounds check.
    check_neighbours(blocks);
    std::vector<int> all(blocks.size());
    std::iota(all.begin(), all.end(), 1);
    std::vector<BlockPair> cuts;
    cut(blocks, std::move(all), cuts);
    // Cuts were recorded outermost first; reversed, the pairs inside a part precede the pair that
    // joins it. A chain 1-2-3-4 of equal weights gives (3,4), (1,2), (1,3). Fewer than two blocks
    // give an empty list.
    std::reverse(cuts.begin(), cuts.end());
    return cuts;
}
