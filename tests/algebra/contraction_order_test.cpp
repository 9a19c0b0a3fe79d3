// The contraction order of blocks: hand-worked diagrams, and for random
// diagrams a check of every cut of the tree against all cuts of its set.
#include "algebra/contraction_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "algebra/calculation_error.h"

namespace {

// Blocks from their weights and the lines between them (each line once).
std::vector<BlockLinks> diagram(const std::vector<int>& weights, const std::vector<std::pair<int, int>>& lines) {
    std::vector<BlockLinks> blocks;
    for (int w : weights) blocks.push_back({w, {}});
    for (auto [x, y] : lines) {
        blocks[static_cast<std::size_t>(x - 1)].neighbours.push_back(y);
        blocks[static_cast<std::size_t>(y - 1)].neighbours.push_back(x);
    }
    return blocks;
}

TEST(ContractionOrder, HandWorkedDiagrams) {
    struct Case {
        const char* what;
        std::vector<int> weights;
        std::vector<std::pair<int, int>> lines;
        std::vector<BlockPair> expected;
    };
    const std::vector<Case> cases = {
        {"a single block needs no contraction", {3}, {}, {}},
        // Regression: the Gray code passes the "cut" with every block on the
        // first side; it crosses no line but must never be chosen.
        {"two blocks", {2, 5}, {{1, 2}, {1, 2}}, {{1, 2}}},
        // One line crosses every cut of a chain; the middle one balances.
        {"chain of four equal blocks", {1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}}, {{3, 4}, {1, 2}, {1, 3}}},
        // The heavy end block is cut off first.
        {"chain with a heavy end", {6, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}}, {{3, 4}, {2, 3}, {1, 2}}},
        // Two loops joined by one line, each with two lines to a vertex of its own.
        {"two clusters", {4, 4, 2, 2}, {{1, 3}, {1, 3}, {2, 4}, {2, 4}, {1, 2}}, {{2, 4}, {1, 3}, {1, 2}}},
        // All cuts equal: the first one found, the first block alone.
        {"unconnected equal blocks", {1, 1, 1}, {}, {{2, 3}, {1, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(contraction_order(diagram(c.weights, c.lines)), c.expected) << c.what;
}

TEST(ContractionOrder, NeighboursOutsideTheDiagramFailIt) {
    EXPECT_THROW(contraction_order({{1, {2}}, {1, {3}}}), CalculationError);
}

// The cost of a cut, counted independently: lines with one end on each
// side, and the difference of the weights.
std::pair<int, int> cut_cost(const std::vector<BlockLinks>& blocks, const std::set<int>& one,
                             const std::set<int>& other) {
    int crossings = 0, balance = 0;
    for (int b : one) {
        balance += blocks[static_cast<std::size_t>(b - 1)].weight;
        for (int n : blocks[static_cast<std::size_t>(b - 1)].neighbours) crossings += other.count(n) ? 1 : 0;
    }
    for (int b : other) balance -= blocks[static_cast<std::size_t>(b - 1)].weight;
    return {crossings, std::abs(balance)};
}

std::pair<int, int> best_cut_cost(const std::vector<BlockLinks>& blocks, const std::set<int>& set) {
    std::vector<int> members(set.begin(), set.end());
    std::pair<int, int> best{1 << 30, 1 << 30};
    for (unsigned mask = 1; mask + 1 < (1u << members.size()); ++mask) {
        std::set<int> one, other;
        for (std::size_t k = 0; k < members.size(); ++k) (mask >> k & 1 ? one : other).insert(members[k]);
        best = std::min(best, cut_cost(blocks, one, other));
    }
    return best;
}

// Replaying the contractions: every pair joins two groups named by their
// lowest blocks into one, until one group is left.  For up to 8 blocks
// every search is complete, so each join undoes a best cut of its group.
TEST(ContractionOrder, EveryCutOfRandomDiagramsIsABestCut) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 2 + trial % 9;
        std::vector<int> weights;
        for (int k = 0; k < n; ++k) weights.push_back(std::uniform_int_distribution<int>(1, 9)(random));
        std::vector<std::pair<int, int>> lines;
        const int line_count = std::uniform_int_distribution<int>(0, 2 * n)(random);
        std::uniform_int_distribution<int> any(1, n);
        for (int k = 0; k < line_count; ++k) {
            int x = any(random), y = any(random);
            if (x != y) lines.emplace_back(x, y);
        }
        const std::vector<BlockLinks> blocks = diagram(weights, lines);
        const std::vector<BlockPair> order = contraction_order(blocks);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(n - 1));

        std::map<int, std::set<int>> groups;
        for (int k = 1; k <= n; ++k) groups[k] = {k};
        for (auto [x, y] : order) {
            ASSERT_TRUE(groups.count(x) && groups.count(y) && x < y) << "trial " << trial;
            if (n <= 8) {
                std::set<int> joined = groups[x];
                joined.insert(groups[y].begin(), groups[y].end());
                EXPECT_EQ(cut_cost(blocks, groups[x], groups[y]), best_cut_cost(blocks, joined)) << "trial " << trial;
            }
            groups[x].insert(groups[y].begin(), groups[y].end());
            groups.erase(y);
        }
        EXPECT_EQ(groups.size(), 1u);
    }
}

}  // namespace
