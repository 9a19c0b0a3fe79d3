// Records of the diagram files and walks over tree diagrams.
#include "diagrams/diagram_tree.h"

#include "base/internal_error.h"

namespace {

void put_tree(Bytes& r, std::size_t at, const DiagramTree& tree) {
    for (int i = 0; i < 9; ++i) put_int16(r, at + 2 * i, tree.entries[i]);
}

DiagramTree get_tree(const Bytes& r, std::size_t at) {
    DiagramTree tree;
    for (int i = 0; i < 9; ++i) tree.entries[i] = get_int16(r, at + 2 * i);
    return tree;
}

}  // namespace

Bytes DiagramRecord::encode() const {
    Bytes r(size, 0);
    put_tree(r, 0, tree);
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
