// Tree diagrams and the records of the diagram files.
//
// A DiagramTree holds 9 signed 16-bit entries in prefix order.  Entry 0 is
// -p1, the line of incoming particle 1 by which the diagram starts.  After a
// line that ends in a vertex follow the vertex's branches: two for a
// three-particle vertex; for a four-particle vertex the first branch, a 0,
// then the other two.  A branch is a positive entry p (particle p leaves the
// diagram as an external line) or -p (an internal line carrying p away from
// the root) followed by the branches of the vertex it ends in.  In a
// collision the first leaf is incoming particle 2, written as its antiparticle.
//
// proces.tp holds 24-byte DiagramRecords, csproces.tp 76-byte SquaredRecords,
// little-endian, record after record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/records.h"

struct DiagramTree {
    std::array<std::int16_t, 9> entries{};
    bool operator==(const DiagramTree&) const = default;
};

// Status byte of a diagram record.
namespace diagram_status {
constexpr std::uint8_t kept = 0;        // a Feynman diagram kept, or a squared one not yet calculated
constexpr std::uint8_t calculated = 1;  // calculated, not zero
constexpr std::uint8_t zero = 2;        // calculated, zero
constexpr std::uint8_t failed = 254;    // the calculation failed (memory, coefficient range)
constexpr std::uint8_t deleted = 255;
}  // namespace diagram_status

struct DiagramRecord {
    static constexpr std::size_t size = 24;
    DiagramTree tree;
    std::uint8_t status = diagram_status::kept;
    std::int32_t subprocess = 0;  // 1-based

    Bytes encode() const;
    static DiagramRecord decode(const Bytes& bytes);
};

struct SquaredRecord {
    static constexpr std::size_t size = 76;
    static constexpr std::size_t status_offset = 68;
    DiagramTree a;  // the amplitude
    DiagramTree b;  // taken complex-conjugated
    // For A's outgoing leaf i (prefix order, the incoming leaf of a collision
    // not counted), the 1-based position among B's outgoing leaves joined to it.
    std::array<std::int32_t, 6> leg_map{};
    std::int32_t interference = 1;  // 1 on the diagonal, 2 for a pair counted once for both orders
    std::int32_t weight = 1;        // symmetry weight of identical outgoing particles
    std::uint8_t status = diagram_status::kept;
    std::int32_t subprocess = 0;  // line number in menuq.ch

    Bytes encode() const;
    static SquaredRecord decode(const Bytes& bytes);
};

// The shape of a tree for a process with nin incoming and nout outgoing
// particles: n = nin + nout - 1 leaves in 2n - 1 entries.
struct TreeShape {
    int incoming;
    int outgoing;
    int leaves() const { return incoming + outgoing - 1; }
    int length() const { return 2 * leaves() - 1; }
};

// Whether a tree read from a file is one the generator could have written
// for the shape: the prefix walk ends exactly at the shape's length with its
// number of leaves, a 0 stands only after the first branch of a vertex, and
// every entry names a base particle of the model's list, and the entries
// past the length are zero.
bool tree_fits(const DiagramTree& tree, const TreeShape& shape);
// Whether a record read from proces.tp is one generation could have written
// for the shape (its subprocess number is the caller's to check).
bool diagram_record_fits(const DiagramRecord& record, const TreeShape& shape);
// Whether a record read from csproces.tp is one squaring could have written
// for the shape: both trees fit, they start with the same incoming lines,
// the leg map is a permutation joining equal particles, the factors are in
// range and the status is a known one.
bool squared_record_fits(const SquaredRecord& record, const TreeShape& shape);

// The index just past the branch that starts at entry pos.
int branch_end(const DiagramTree& tree, int pos, int length);
// The start of each branch of the vertex that the line at entry pos ends in (2 or 3).
std::vector<int> vertex_branches(const DiagramTree& tree, int pos, int length);
// The outgoing particles in leaf order (a collision's first leaf skipped).
std::vector<int> outgoing_leaves(const DiagramTree& tree, const TreeShape& shape);
