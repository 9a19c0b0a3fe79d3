// Records of the diagram files and walks over tree diagrams.
#include "diagrams/diagram_tree.h"

#include <algorithm>
#include <cstdlib>

#include "base/internal_error.h"
#include "model/particles.h"

namespace {

// Nine two-byte entries take 18 bytes from at, so the status of a DiagramRecord can sit at byte 18
// and the second tree of a SquaredRecord starts there.
void put_tree(Bytes& r, std::size_t at, const DiagramTree& tree) {
    for (int i = 0; i < 9; ++i) put_int16(r, at + 2 * i, tree.entries[i]);
}

DiagramTree get_tree(const Bytes& r, std::size_t at) {
    DiagramTree tree;
    for (int i = 0; i < 9; ++i) tree.entries[i] = get_int16(r, at + 2 * i);
    return tree;
}

// A particle a tree may carry: a base record of the model's list (no ghost,
// tensor or Goldstone-companion record).
bool tree_particle(int p) {
    if (p < 1 || p > particle_count()) return false;
    const char aux = particle(p).aux;
    return aux != 't' && aux != 'c' && aux != 'C' && aux != 'f';
}

int checked_vertex(const DiagramTree& tree, int pos, int length, int& leaves);

// The index just past the branch at pos, or -1 when it is not a branch.
int checked_branch(const DiagramTree& tree, int pos, int length, int& leaves) {
    // The bound is tested before the entry is read, as a damaged tree may promise more branches
    // than its length holds.
    if (pos >= length) return -1;
    const int e = tree.entries[static_cast<std::size_t>(pos)];
    if (e == 0 || !tree_particle(std::abs(e))) return -1;
    if (e > 0) {
        ++leaves;
        return pos + 1;
    }
    return checked_vertex(tree, pos, length, leaves);
}

// The index just past the branches of the vertex that the line at pos ends
// in, or -1.
int checked_vertex(const DiagramTree& tree, int pos, int length, int& leaves) {
    // For {-1, 2, 0, 3, 4} with length 5 the first branch ends at 2, the 0 there announces a
    // middle branch at 3, and the last one at 4 returns 5. A four-particle vertex takes as many
    // entries as two three-particle ones with the same leaves, its 0 standing in for the inner
    // line.
    int next = checked_branch(tree, pos + 1, length, leaves);
    if (next < 0) return -1;
    if (next < length && tree.entries[static_cast<std::size_t>(next)] == 0) {
        next = checked_branch(tree, next + 1, length, leaves);
        if (next < 0) return -1;
    }
    return checked_branch(tree, next, length, leaves);
}

bool shape_fits(const TreeShape& shape) {
    // A length of at most 9 means at most five leaves: four outgoing particles in a collision,
    // five in a decay. It also keeps the offset that tree_fits forms from the length inside the
    // entries.
    return (shape.incoming == 1 || shape.incoming == 2) && shape.leaves() >= 2 && shape.length() <= 9 &&
           shape.outgoing >= 1;
}

}  // namespace

bool tree_fits(const DiagramTree& tree, const TreeShape& shape) {
    if (!shape_fits(shape) || tree.entries[0] >= 0 || !tree_particle(-tree.entries[0])) return false;
    // The entries past the tree's length are written as zeros.
    if (std::any_of(tree.entries.begin() + shape.length(), tree.entries.end(), [](auto e) { return e != 0; }))
        return false;
    int leaves = 0;
    return checked_vertex(tree, 0, shape.length(), leaves) == shape.length() && leaves == shape.leaves();
}

bool diagram_record_fits(const DiagramRecord& record, const TreeShape& shape) {
    return (record.status == diagram_status::kept || record.status == diagram_status::deleted) &&
           tree_fits(record.tree, shape);
}

bool squared_record_fits(const SquaredRecord& r, const TreeShape& shape) {
    using namespace diagram_status;
    if (r.status != kept && r.status != calculated && r.status != zero && r.status != failed && r.status != deleted)
        return false;
    if (!tree_fits(r.a, shape) || !tree_fits(r.b, shape) || r.a.entries[0] != r.b.entries[0]) return false;
    if ((r.interference != 1 && r.interference != 2) || r.weight < 1 || r.weight > 720) return false;
    // In a collision the first leaf is the second incoming particle.
    auto first_leaf = [&](const DiagramTree& t) { return *std::find_if(t.entries.begin(), t.entries.end(), [](auto e) { return e > 0; }); };
    // Both trees have passed tree_fits and so hold a leaf; without that the search could return
    // end(), which must not be dereferenced.
    if (shape.incoming == 2 && first_leaf(r.a) != first_leaf(r.b)) return false;
    const std::vector<int> a = outgoing_leaves(r.a, shape), b = outgoing_leaves(r.b, shape);
    // Both trees have equally many outgoing leaves, so mapping each of A's to a different one of
    // B's makes a permutation. With a = {3, 3, 5} and b = {3, 5, 3} the map {1, 3, 2, 0, 0, 0}
    // passes, while {1, 1, 2, 0, 0, 0} fails on its second entry, whose partner is already taken.
    std::vector<bool> joined(b.size(), false);
    for (std::size_t i = 0; i < r.leg_map.size(); ++i) {
        const int to = r.leg_map[i];
        if (i >= a.size()) {
            if (to != 0) return false;
            continue;
        }
        if (to < 1 || to > static_cast<int>(b.size()) || joined[static_cast<std::size_t>(to - 1)] ||
            b[static_cast<std::size_t>(to - 1)] != a[i])
            return false;
        joined[static_cast<std::size_t>(to - 1)] = true;
    }
    return true;
}

Bytes DiagramRecord::encode() const {
    Bytes r(size, 0);
    put_tree(r, 0, tree);
    // Byte 19 belongs to no field and keeps the 0 of the fill, as bytes 69 to 71 do in a
    // SquaredRecord.
    r[18] = status;
    put_int32(r, 20, subprocess);
    return r;
}

DiagramRecord DiagramRecord::decode(const Bytes& r) {
    return {get_tree(r, 0), r[18], get_int32(r, 20)};
}

Bytes SquaredRecord::encode() const {
    Bytes r(size, 0);
    put_tree(r, 0, a);
    put_tree(r, 18, b);
    for (int i = 0; i < 6; ++i) put_int32(r, 36 + 4 * i, leg_map[i]);
    put_int32(r, 60, interference);
    put_int32(r, 64, weight);
    r[status_offset] = status;
    put_int32(r, 72, subprocess);
    return r;
}

SquaredRecord SquaredRecord::decode(const Bytes& r) {
    SquaredRecord s;
    s.a = get_tree(r, 0);
    s.b = get_tree(r, 18);
    for (int i = 0; i < 6; ++i) s.leg_map[i] = get_int32(r, 36 + 4 * i);
    s.interference = get_int32(r, 60);
    s.weight = get_int32(r, 64);
    s.status = r[status_offset];
    s.subprocess = get_int32(r, 72);
    return s;
}

// Expects a tree that fits and a line that ends in a vertex, as it tests neither. It calls
// branch_end to get past a branch, and branch_end calls it for the vertices further down. For {-1,
// 2, 0, 3, 4}, pos 0 and length 5 the starts are {1, 3, 4}.
std::vector<int> vertex_branches(const DiagramTree& tree, int pos, int length) {
    std::vector<int> starts{pos + 1};
    int next = branch_end(tree, pos + 1, length);
    if (next < length && tree.entries[next] == 0) {
        starts.push_back(next + 1);
        next = branch_end(tree, next + 1, length);
    }
    starts.push_back(next);
    return starts;
}

int branch_end(const DiagramTree& tree, int pos, int length) {
    if (pos >= length) internal_error("branch_end", "a diagram tree ends inside a branch");
    if (tree.entries[pos] > 0) return pos + 1;
    std::vector<int> starts = vertex_branches(tree, pos, length);
    return branch_end(tree, starts.back(), length);
}

std::vector<int> outgoing_leaves(const DiagramTree& tree, const TreeShape& shape) {
    std::vector<int> leaves;
    // With two incoming particles the first positive entry is the crossed one: {-1, 2, -3, 4, 5}
    // gives {4, 5}, but for a decay {2, 4, 5}.
    bool skip_incoming = shape.incoming == 2;
    for (int i = 0; i < shape.length(); ++i) {
        if (tree.entries[i] <= 0) continue;
        if (skip_incoming) {
            skip_incoming = false;
            continue;
        }
        leaves.push_back(tree.entries[i]);
    }
    return leaves;
}
