// The character picture of a squared diagram (see ascii_picture.h).  Each
// half is drawn on a grid of 29 rows by 25 columns: the incoming line of
// particle 1 enters the root vertex from the left edge, every vertex stands
// in a column 5 cells right of its parent, its first branch goes on in the
// vertex's row and each further branch starts in the next free row, joined
// by '|'.  Outgoing lines run to the cut at the right edge; the line of
// incoming particle 2 runs back to the left edge, always as the last branch
// of its vertex, so that it never shares a row with incoming line 1.
#include "diagrams/ascii_picture.h"

#include <algorithm>
#include <array>
#include <vector>

#include "diagrams/process.h"
#include "model/particles.h"

namespace {

constexpr int grid_rows = 29;
constexpr int grid_columns = 25;
constexpr int root_column = 3;
constexpr int vertex_step = 5;
constexpr int picture_width = 63;

char momentum_mark(int number) { return number < 10 ? static_cast<char>('0' + number) : static_cast<char>('A' + number - 10); }

// One half; B is drawn with the same logical columns and mirrored cell by
// cell, with its arrows turned and its names kept readable.
class HalfGrid {
public:
    explicit HalfGrid(bool mirrored) : mirrored_(mirrored) { rows_.fill(std::string(grid_columns, ' ')); }

    void put(int row, int column, char c) {
        if (row < 0 || row >= grid_rows || column < 0 || column >= grid_columns) return;
        if (mirrored_ && (c == '<' || c == '>')) c = c == '<' ? '>' : '<';
        char& cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(physical(column))];
        // A line drawn over another one meets it.
        cell = (cell != ' ' && cell != c && (c == '-' || c == '=' || c == '|')) ? '+' : c;
        used_ = std::max(used_, row + 1);
    }

    // A line of particle p flowing to the right over the logical columns
    // from..to, its arrow in and its name above the middle of the columns
    // from..label_to.
    void line(int row, int from, int to, int p, int label_to) {
        const Particle& part = particle(p);
        for (int c = from; c <= to; ++c) put(row, c, part.spin % 2 == 0 ? '-' : '=');
        if (part.anti != p) {
            const bool first_listed = part.anti > p;
            put(row, (from + label_to) / 2, first_listed ? '>' : '<');
        }
        label(row - 1, from, label_to, part.name);
    }

    int used() const { return used_; }
    const std::string& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }

private:
    int physical(int column) const { return mirrored_ ? grid_columns - 1 - column : column; }

    void label(int row, int from, int to, const std::string& text) {
        if (row < 0) return;
        int lo = std::min(physical(from), physical(to)), hi = std::max(physical(from), physical(to));
        int length = static_cast<int>(text.size());
        int start = std::clamp(lo + (hi - lo + 1 - length) / 2, 0, std::max(0, grid_columns - length));
        std::string& cells = rows_[static_cast<std::size_t>(row)];
        for (int k = 0; k < length && start + k < grid_columns; ++k)
            if (cells[static_cast<std::size_t>(start + k)] == ' ') cells[static_cast<std::size_t>(start + k)] = text[static_cast<std::size_t>(k)];
        used_ = std::max(used_, row + 1);
    }

    bool mirrored_;
    std::array<std::string, grid_rows> rows_;
    int used_ = 0;
};

// Draws one tree; momentum[pos] is the momentum number of the outgoing leaf
// at entry pos, 0 for the leaf of incoming particle 2.
class TreeDrawing {
public:
    TreeDrawing(HalfGrid& grid, const DiagramTree& tree, const TreeShape& shape, const std::vector<int>& momentum)
        : grid_(grid), tree_(tree), length_(shape.length()), momentum_(momentum) {}

    void draw() {
        const int row = 1;
        grid_.line(row, 0, root_column - 1, -tree_.entries[0], root_column - 1);
        grid_.put(row, root_column, '+');
        vertex(0, row, root_column);
    }

private:
    // The branches of the vertex at (row, column) that the line at entry pos
    // ends in; the next free row.
    int vertex(int pos, int row, int column) {
        std::vector<int> branches = vertex_branches(tree_, pos, length_);
        std::stable_partition(branches.begin(), branches.end(), [&](int b) { return !incoming_leaf(b); });
        int next = row;
        for (std::size_t k = 0; k < branches.size(); ++k) {
            if (k > 0) {
                for (int r = row + 1; r < next; ++r) grid_.put(r, column, '|');
                grid_.put(next, column, '+');
            }
            int start = k > 0 ? next : row;
            next = branch(branches[k], start, column);
        }
        return next;
    }

    int branch(int pos, int row, int column) {
        const int entry = tree_.entries[static_cast<std::size_t>(pos)];
        if (incoming_leaf(pos)) {
            // The leaf holds the antiparticle leaving the vertex: drawn as the
            // incoming particle coming in from the left, named left of every
            // vertex column, where no '|' can stand.
            grid_.line(row, 0, column - 1, particle(entry).anti, root_column - 1);
        } else if (entry > 0) {
            grid_.line(row, column + 1, grid_columns - 1, entry, grid_columns - 1);
            grid_.put(row, grid_columns - 1, momentum_mark(momentum_[static_cast<std::size_t>(pos)]));
        } else {
            const int end = column + vertex_step;
            grid_.line(row, column + 1, end - 1, -entry, end - 1);
            grid_.put(row, end, '+');
            return vertex(pos, row, end);
        }
        return row + 2;
    }

    bool incoming_leaf(int pos) const {
        return tree_.entries[static_cast<std::size_t>(pos)] > 0 && momentum_[static_cast<std::size_t>(pos)] == 0;
    }

    HalfGrid& grid_;
    const DiagramTree& tree_;
    int length_;
    const std::vector<int>& momentum_;
};

// Entry positions of the outgoing leaves of a tree in prefix order.
std::vector<int> outgoing_positions(const DiagramTree& tree, const TreeShape& shape) {
    std::vector<int> positions;
    bool skip_incoming = shape.incoming == 2;
    for (int pos = 0; pos < shape.length(); ++pos) {
        if (tree.entries[static_cast<std::size_t>(pos)] <= 0) continue;
        if (skip_incoming) skip_incoming = false;
        else positions.push_back(pos);
    }
    return positions;
}

// The momentum numbers of A's and B's leaves: nin plus the rank of A's
// outgoing particle among them sorted increasingly (equal ones as met), as
// the decoded diagram numbers them; B's leaves through the leg map.
std::array<std::vector<int>, 2> leaf_momenta(const SquaredRecord& record, const TreeShape& shape) {
    std::array<std::vector<int>, 2> momentum{std::vector<int>(9, 0), std::vector<int>(9, 0)};
    const std::vector<int> a = outgoing_positions(record.a, shape), b = outgoing_positions(record.b, shape);
    std::vector<std::size_t> order(a.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return record.a.entries[static_cast<std::size_t>(a[x])] < record.a.entries[static_cast<std::size_t>(a[y])];
    });
    for (std::size_t r = 0; r < order.size(); ++r) {
        const int number = shape.incoming + static_cast<int>(r) + 1;
        const std::size_t i = order[r];
        momentum[0][static_cast<std::size_t>(a[i])] = number;
        momentum[1][static_cast<std::size_t>(b[static_cast<std::size_t>(record.leg_map[i] - 1)])] = number;
    }
    return momentum;
}

}  // namespace

void ascii_picture(const SquaredRecord& record, char comment, const std::function<void(const std::string&)>& output) {
    const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
    const std::array<std::vector<int>, 2> momentum = leaf_momenta(record, shape);
    HalfGrid a(false), b(true);
    TreeDrawing(a, record.a, shape, momentum[0]).draw();
    TreeDrawing(b, record.b, shape, momentum[1]).draw();
    const int rows = std::max(a.used(), b.used());
    const int margin = (picture_width - 2 * grid_columns - 1) / 2;
    const std::string left(static_cast<std::size_t>(margin), ' ');
    const std::string right(static_cast<std::size_t>(picture_width - 2 * grid_columns - 1 - margin), ' ');
    for (int r = 0; r < rows; ++r) output(std::string(1, comment) + left + a.row(r) + "!" + b.row(r) + right + "\n");
}
