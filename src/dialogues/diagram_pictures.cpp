// Drawing diagram trees in the line graphics and the LaTeX file of the
// pictures of a subprocess.  A tree is laid out in two steps: its leaves
// take the slots from top to bottom in prefix order (the incoming leaf of a
// collision last among its vertex's branches, so that it enters low), and
// every vertex stands at the mean height of its branches, in the column of
// its depth.  Leaves of different subtrees never share a slot, so no two
// vertices of a column meet.
#include "dialogues/diagram_pictures.h"

#include <algorithm>
#include <vector>

#include "base/stage_error.h"
#include "diagrams/process.h"
#include "model/particles.h"
#include "terminal/dialogs.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"

namespace {

constexpr double latex_scale = 1.875;
constexpr int last_column = 3;

TreeShape current_shape() { return {diagrams.process.incoming, diagrams.process.outgoing_count}; }

// A line of particle q flowing from (x1, y1) to (x2, y2), in tree coordinates.
struct Segment {
    int q;
    int x1, y1, x2, y2;
};

struct TreeLayout {
    std::vector<Segment> segments;
    std::vector<int> outgoing_y;  // of the outgoing leaves in prefix order
};

class TreePlacer {
public:
    TreePlacer(const DiagramTree& tree, const TreeShape& shape, const CellGeometry& g, int right_edge)
        : tree_(tree), length_(shape.length()), g_(g), right_edge_(right_edge) {
        slots_ = shape.outgoing + (shape.incoming == 2 ? 1 : 0);
        for (int pos = 0; pos < length_ && shape.incoming == 2; ++pos)
            if (entry(pos) > 0) {
                incoming_leaf_ = pos;
                break;
            }
        const int rows = 2 * std::max(3, shape.outgoing);
        top_ = g.row_y(rows);
        bottom_ = g.row_y(1);
    }

    TreeLayout place() {
        const int root_y = vertex(0, 0);
        layout_.segments.push_back({-entry(0), 0, root_y, g_.column_x(0), root_y});
        std::vector<std::pair<int, int>> leaves(outgoing_.begin(), outgoing_.end());
        std::sort(leaves.begin(), leaves.end());
        for (const auto& [pos, y] : leaves) layout_.outgoing_y.push_back(y);
        return layout_;
    }

private:
    int entry(int pos) const { return tree_.entries[static_cast<std::size_t>(pos)]; }

    int slot_y() {
        const int i = next_slot_++;
        return top_ + (bottom_ - top_) * (2 * i + 1) / (2 * slots_);
    }

    // Places the vertex that the line at pos ends in, in the given column;
    // returns its height.
    int vertex(int pos, int column) {
        std::vector<int> branches = vertex_branches(tree_, pos, length_);
        std::stable_partition(branches.begin(), branches.end(), [&](int b) { return b != incoming_leaf_; });
        const int x = g_.column_x(std::min(column, last_column));
        struct Branch {
            int pos, y;
        };
        std::vector<Branch> placed;
        for (int b : branches) placed.push_back({b, entry(b) > 0 ? slot_y() : vertex(b, column + 1)});
        int sum = 0;
        for (const Branch& b : placed) sum += b.y;
        const int y = sum / static_cast<int>(placed.size());
        for (const Branch& b : placed) {
            const int e = entry(b.pos);
            if (b.pos == incoming_leaf_) {
                // The leaf holds the antiparticle leaving: the incoming particle enters.
                layout_.segments.push_back({particle(e).anti, 0, b.y, x, y});
            } else if (e > 0) {
                layout_.segments.push_back({e, x, y, right_edge_, b.y});
                outgoing_.emplace_back(b.pos, b.y);
            } else {
                layout_.segments.push_back({-e, x, y, g_.column_x(std::min(column + 1, last_column)), b.y});
            }
        }
        return y;
    }

    const DiagramTree& tree_;
    int length_;
    const CellGeometry& g_;
    int right_edge_;
    int slots_ = 1, next_slot_ = 0;
    int incoming_leaf_ = -1;
    int top_ = 0, bottom_ = 0;
    TreeLayout layout_;
    std::vector<std::pair<int, int>> outgoing_;
};

// Where a tree's coordinates land: shifted to the picture's corner, and for
// the B half of a squared picture mirrored about the vertical axis.
struct Placement {
    int x0, y0;
    bool mirrored = false;
    int mirror_width = 0;
    int x(int tree_x) const { return mirrored ? x0 + mirror_width - tree_x : x0 + tree_x; }
    int y(int tree_y) const { return y0 + tree_y; }
};

int style_of(int q) {
    switch (particle(q).spin) {
    case 0: return line_style::dotted;
    case 2: return line_style::dashed;
    default: return line_style::solid;
    }
}

// The name written by a line: the first-listed member of a pair names it,
// as the arrow shows that member's flow.
const Particle& named_particle(int q) { return particle(std::min(q, particle(q).anti)); }

// A tilde mark over the text box [left, right] whose top is at top.
void tilde_mark(int left, int right, int top) {
    const int third = std::max(1, (right - left) / 3), y = top - 2;
    line(left, y, left + third, y - 2);
    line(left + third, y - 2, right - third, y);
    line(right - third, y, right, y - 2);
}

void label(int q, int x1, int y1, int x2, int y2, bool mirrored) {
    const Particle& p = named_particle(q);
    const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    int horizontal = 1, vertical = 0, x = mx, y = my - 1;
    if (y1 != y2) {
        // Beside a sloped line, on the side it leans away from.
        const bool rising = (y2 - y1) * (x2 - x1) < 0;
        horizontal = mirrored ? 2 : 0;
        x = mx + (mirrored ? -2 : 2);
        vertical = rising ? 2 : 0;
        y = rising ? my + 1 : my - 1;
    }
    set_text_align(horizontal, vertical);
    if (latex_capturing()) {
        out_text_xy(x, y, p.latex.empty() ? p.name : p.latex);
        return;
    }
    const bool tilde = !p.name.empty() && p.name[0] == '~';
    const std::string text = tilde ? p.name.substr(1) : p.name;
    out_text_xy(x, y, text);
    if (tilde) {
        const int w = text_width(text), h = text_height(text);
        const int left = x - w * horizontal / 2, bottom = y + h * vertical / 2;
        tilde_mark(left, left + w - 1, bottom - h);
    }
}

// One line of particle q flowing from (x1, y1) to (x2, y2), with its style,
// its arrow and its label.
void particle_line(int q, int x1, int y1, int x2, int y2, bool mirrored, bool labelled) {
    const LineStyle saved = get_line_style();
    set_line_style(style_of(q), saved.thickness);
    const int anti = particle(q).anti;
    if (anti == q) line(x1, y1, x2, y2);
    else if (anti > q) arrow_line(x1, y1, x2, y2);
    else arrow_line(x2, y2, x1, y1);
    set_line_style(saved.style, saved.thickness);
    if (labelled) label(q, x1, y1, x2, y2, mirrored);
}

void draw_layout(const TreeLayout& layout, const Placement& at) {
    for (const Segment& s : layout.segments)
        particle_line(s.q, at.x(s.x1), at.y(s.y1), at.x(s.x2), at.y(s.y2), at.mirrored, true);
}

// The outgoing particles of a tree in prefix order, a collision's incoming leaf skipped.
std::vector<int> outgoing_particles(const DiagramTree& tree) { return outgoing_leaves(tree, current_shape()); }

}  // namespace

CellGeometry cell_geometry(int outgoing) {
    CellGeometry g;
    g.w = text_width("H");
    g.h = text_height("H");
    g.b = 14 * g.w / 4;
    g.s = 14 * g.w / 8;
    g.feynman_width = 3 * g.b + 4 * g.w + 8;
    g.squared_width = 8 * g.b + 8 * g.w + 12;
    g.joining_start = 3 * g.b + 4 * g.w + 6;
    g.right_half = g.joining_start + 2 * g.b;
    g.height = std::max(3, outgoing) * 2 * g.s + 2 * g.h + 5;
    return g;
}

void draw_diagram(const DiagramRecord& record, int x, int y) {
    const CellGeometry g = cell_geometry(diagrams.process.outgoing_count);
    draw_layout(TreePlacer(record.tree, current_shape(), g, g.feynman_width).place(), {x, y});
}

void draw_diagram(const SquaredRecord& record, int x, int y) {
    const CellGeometry g = cell_geometry(diagrams.process.outgoing_count);
    const TreeLayout a = TreePlacer(record.a, current_shape(), g, g.joining_start).place();
    const TreeLayout b = TreePlacer(record.b, current_shape(), g, g.joining_start).place();
    draw_layout(a, {x, y});
    draw_layout(b, {x + g.right_half, y, true, g.joining_start});
    const std::vector<int> outgoing = outgoing_particles(record.a);
    for (std::size_t i = 0; i < outgoing.size() && i < a.outgoing_y.size(); ++i) {
        const int joined = record.leg_map[i] - 1;
        if (joined < 0 || static_cast<std::size_t>(joined) >= b.outgoing_y.size()) continue;
        particle_line(outgoing[i], x + g.joining_start, y + a.outgoing_y[i], x + g.right_half,
                      y + b.outgoing_y[static_cast<std::size_t>(joined)], false, false);
    }
}

void write_latex_pictures(const SubprocessPictures& pictures) {
    const std::string file = next_free_name(pictures.squared ? "csd_" : "fd_", "tex");
    try {
        latex_begin(file, "diagrams for process " + pictures.name, "scriptsize");
        const CellGeometry g = cell_geometry(diagrams.process.outgoing_count);
        latex_set_frame(LatexFrame{0, static_cast<double>(g.height), latex_scale, latex_scale});
        const int width = static_cast<int>(g.width(pictures.squared) * latex_scale);
        const int height = static_cast<int>(g.height * latex_scale);
        int written = 0;
        for (int j = 1; j <= pictures.count; ++j) {
            if (pictures.status(j) == diagram_status::deleted) continue;
            latex_printf("{} \\qquad\\allowbreak\n");
            latex_printf("%%  diagram # %d\n", j);
            latex_printf("\\begin{picture}(%d,%d)(0,0)\n", width, height);
            pictures.draw(j, 0, 0);
            latex_printf("\\Text(%d,0)[b] {diagr.%d}\n", width / 2, ++written);
            latex_printf("\\end{picture} \\ \n");
        }
        latex_end();
    } catch (const DiskError&) {
        message_box(10, 10, " Can not write the file$" + file + "$");
        return;
    }
    message_box(20, 14, "LaTeX output is written in file$ " + file + "$");
}
