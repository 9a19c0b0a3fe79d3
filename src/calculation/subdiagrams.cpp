// Expansion of a squared diagram into its subdiagrams: closed ghost loops
// found through a spanning forest of the ghost-capable lines, their
// orientations, the Goldstone and tensor-twin alternatives of single lines,
// and the check of every vertex against the Lagrangian.
#include "calculation/subdiagrams.h"

#include <cstdint>

#include "calculation/vertex_match.h"
#include "model/particles.h"

namespace {

using namespace substitution;

// A line of the squared diagram, taken once: from the lower-numbered vertex.
struct Line {
    VertexLeg from, to;
};

// A set of lines as bits of their positions in the line list (at most 16
// lines: eight vertices of at most four legs).
using LineSet = std::uint32_t;
constexpr LineSet line_bit(std::size_t k) { return LineSet{1} << k; }

constexpr int forest_root_level = 64;
constexpr int marked_level = 1;

std::vector<Line> lines_of(const SquaredDiagram& d) {
    std::vector<Line> lines;
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.far_vertex != no_leg && leg.far_vertex > v) lines.push_back({{v, l}, {leg.far_vertex, leg.far_leg}});
        }
    return lines;
}

bool is_mark(int code) { return code >= goldstone_mark; }

void set_line(Subdiagram& s, const Line& line, int code) {
    s.set_code(line.from.vertex, line.from.leg, code);
    s.set_code(line.to.vertex, line.to.leg, code);
}

// The ghost flow around every loop of a line set, in both orientations.
// The first leg still at 1 starts a loop; the walk leaves each vertex by
// its next leg at 1, writing 2 on the leg it leaves by and 3 on the leg it
// arrives at (the copy gets the reverse flow), until it is back where it
// began.  Each closed loop flips the sign.  At the end 2 becomes 1, the
// ghost leaving the vertex, and 3 becomes 2, the antighost arriving.
class GhostFlow {
public:
    GhostFlow(const SquaredDiagram& d, std::vector<Subdiagram>& out) : d_(d), out_(out) {}

    void orient(Subdiagram s) {
        VertexLeg start = first_unoriented(s);
        if (start.vertex == 0) {
            finish(s);
            return;
        }
        s.sign = -s.sign;
        Subdiagram reversed = s;
        walk(s, reversed, start);
        orient(s);
        orient(reversed);
    }

private:
    const SquaredDiagram& d_;
    std::vector<Subdiagram>& out_;

    VertexLeg first_unoriented(const Subdiagram& s) const {
        for (int v = 1; v <= d_.count; ++v) {
            int l = other_unoriented_leg(s, v);
            if (l != 0) return {v, l};
        }
        return {};
    }
    int other_unoriented_leg(const Subdiagram& s, int v) const {
        for (int l = 1; l <= d_.valence[static_cast<std::size_t>(v)]; ++l)
            if (s.code(v, l) == 1) return l;
        return 0;
    }
    void walk(Subdiagram& s, Subdiagram& reversed, VertexLeg at) const {
        while (at.leg != 0) {
            const Leg& leg = d_.leg(at.vertex, at.leg);
            s.set_code(at.vertex, at.leg, 2);
            s.set_code(leg.far_vertex, leg.far_leg, 3);
            reversed.set_code(at.vertex, at.leg, 3);
            reversed.set_code(leg.far_vertex, leg.far_leg, 2);
            at = {leg.far_vertex, other_unoriented_leg(s, leg.far_vertex)};
        }
    }
    void finish(Subdiagram s) const {
        for (int v = 1; v <= d_.count; ++v)
            for (int l = 1; l <= d_.valence[static_cast<std::size_t>(v)]; ++l)
                if (s.code(v, l) != 0) s.set_code(v, l, s.code(v, l) - 1);
        out_.push_back(s);
    }
};

class Expansion {
public:
    explicit Expansion(const SquaredDiagram& d) : d_(d), lines_(lines_of(d)) {
        for (int v = 1; v <= d.count; ++v)
            candidates_[static_cast<std::size_t>(v)] = vertices_with_bases(base_key(leaving_particles(d, v)));
    }

    // The plain diagram, then every union of ghost loops in both
    // orientations; lines with Goldstone or tensor alternatives are marked,
    // variants with a vertex the Lagrangian lacks are dropped, and each
    // marked line is chosen in turn.
    std::vector<Subdiagram> variants() const {
        std::vector<Subdiagram> list{Subdiagram{}};
        GhostFlow flow(d_, list);
        for (LineSet loops : ghost_loop_unions()) flow.orient(with_lines_marked(loops));
        write_alternative_marks(list);
        std::erase_if(list, [&](const Subdiagram& s) { return !every_vertex_fits(s); });
        choose_alternatives(list);
        return list;
    }

private:
    const SquaredDiagram& d_;
    std::vector<Line> lines_;
    std::array<std::vector<const Vertex*>, SquaredDiagram::max_vertices + 1> candidates_;

    int particle_at(VertexLeg e) const { return d_.leg(e.vertex, e.leg).particle; }

    bool some_candidate_contains(int v, int p) const {
        for (const Vertex* vertex : candidates_[static_cast<std::size_t>(v)])
            for (int q : vertex->particles)
                if (q == p) return true;
        return false;
    }

    // Whether the records p + from_code and anti p + to_code can stand at
    // the two ends: the vertex at each end must have a Lagrangian vertex
    // (among its candidates) into which that record enters.
    bool ends_admit(const Line& line, int from_code, int to_code) const {
        int from = particle_at(line.from) + from_code;
        int to = particle_at(line.to) + to_code;
        return some_candidate_contains(line.from.vertex, particle(from).anti) &&
               some_candidate_contains(line.to.vertex, particle(to).anti);
    }

    // A gauge line can carry a ghost flowing either way.
    bool ghost_capable(const Line& line) const {
        return is_gauge(particle_at(line.from)) && (ends_admit(line, ghost, antighost) || ends_admit(line, antighost, ghost));
    }

    // The Goldstone companion of a massive gauge boson, on any line; the
    // tensor twin of a coloured vector, on a line inside one half only
    // (it is the contact part of a four-gluon vertex of the amplitude).
    int alternative_marks(const Line& line) const {
        int p = particle_at(line.from);
        int mark = 0;
        if (is_gauge(p) && !is_massless(p) && ends_admit(line, goldstone, goldstone)) mark += goldstone_mark;
        bool inside_one_half = (line.from.vertex <= d_.left) == (line.to.vertex <= d_.left);
        if (inside_one_half && is_vector(p) && particle(p).colour != 1 && ends_admit(line, tensor, tensor))
            mark += tensor_mark;
        return mark;
    }

    // A spanning forest of the ghost-capable lines, grown depth first from
    // each marked vertex not yet reached; a vertex's level is one below the
    // level of the vertex it was reached from.
    struct Forest {
        std::vector<bool> capable, in_forest;
        std::array<int, SquaredDiagram::max_vertices + 1> level{};
        std::array<std::size_t, SquaredDiagram::max_vertices + 1> parent_line{};
    };

    int other_end(std::size_t k, int v) const {
        return lines_[k].from.vertex == v ? lines_[k].to.vertex : lines_[k].from.vertex;
    }

    void grow(Forest& f, int v) const {
        for (int l = 1; l <= d_.valence[static_cast<std::size_t>(v)]; ++l) {
            std::size_t k = line_at(v, l);
            if (k == lines_.size() || !f.capable[k]) continue;
            int w = other_end(k, v);
            if (f.level[static_cast<std::size_t>(w)] != marked_level) continue;
            f.in_forest[k] = true;
            f.level[static_cast<std::size_t>(w)] = f.level[static_cast<std::size_t>(v)] - 1;
            f.parent_line[static_cast<std::size_t>(w)] = k;
            grow(f, w);
        }
    }

    Forest ghost_forest() const {
        Forest f{std::vector<bool>(lines_.size()), std::vector<bool>(lines_.size()), {}, {}};
        for (std::size_t k = 0; k < lines_.size(); ++k) {
            f.capable[k] = ghost_capable(lines_[k]);
            if (!f.capable[k]) continue;
            f.level[static_cast<std::size_t>(lines_[k].from.vertex)] = marked_level;
            f.level[static_cast<std::size_t>(lines_[k].to.vertex)] = marked_level;
        }
        for (int v = 1; v <= d_.count; ++v)
            if (f.level[static_cast<std::size_t>(v)] == marked_level) {
                f.level[static_cast<std::size_t>(v)] = forest_root_level;
                grow(f, v);
            }
        return f;
    }

    // The loop that line k closes in the forest: both ends walk up, the
    // deeper first, until they meet.
    LineSet closed_loop(const Forest& f, std::size_t k) const {
        LineSet loop = line_bit(k);
        int a = lines_[k].from.vertex, b = lines_[k].to.vertex;
        while (a != b) {
            int& deeper = f.level[static_cast<std::size_t>(a)] <= f.level[static_cast<std::size_t>(b)] ? a : b;
            std::size_t up = f.parent_line[static_cast<std::size_t>(deeper)];
            loop |= line_bit(up);
            deeper = other_end(up, deeper);
        }
        return loop;
    }

    // The fundamental loops of the ghost-capable lines: one for every
    // capable line outside the forest.
    std::vector<LineSet> fundamental_ghost_loops() const {
        const Forest f = ghost_forest();
        std::vector<LineSet> loops;
        for (std::size_t k = 0; k < lines_.size(); ++k)
            if (f.capable[k] && !f.in_forest[k]) loops.push_back(closed_loop(f, k));
        return loops;
    }

    // Every union of ghost loops: the symmetric differences of all
    // non-empty subsets of the fundamental loops.
    std::vector<LineSet> ghost_loop_unions() const {
        std::vector<LineSet> fundamental = fundamental_ghost_loops();
        std::vector<LineSet> unions;
        for (std::uint32_t subset = 1; subset < (std::uint32_t{1} << fundamental.size()); ++subset) {
            LineSet lines = 0;
            for (std::size_t g = 0; g < fundamental.size(); ++g)
                if (subset & (std::uint32_t{1} << g)) lines ^= fundamental[g];
            unions.push_back(lines);
        }
        return unions;
    }

    std::size_t line_at(int v, int l) const {
        for (std::size_t k = 0; k < lines_.size(); ++k) {
            const Line& line = lines_[k];
            if ((line.from.vertex == v && line.from.leg == l) || (line.to.vertex == v && line.to.leg == l)) return k;
        }
        return lines_.size();
    }

    Subdiagram with_lines_marked(LineSet lines) const {
        Subdiagram s;
        for (std::size_t k = 0; k < lines_.size(); ++k)
            if (lines & line_bit(k)) set_line(s, lines_[k], 1);
        return s;
    }

    void write_alternative_marks(std::vector<Subdiagram>& list) const {
        for (const Line& line : lines_) {
            int mark = alternative_marks(line);
            if (mark == 0) continue;
            for (Subdiagram& s : list)
                if (s.code(line.from.vertex, line.from.leg) == plain) set_line(s, line, mark);
        }
    }

    LegParticles substituted(const Subdiagram& s, int v) const {
        LegParticles leaving = leaving_particles(d_, v);
        for (int l = 1; l <= d_.valence[static_cast<std::size_t>(v)]; ++l) leaving[static_cast<std::size_t>(l - 1)] += s.code(v, l);
        return leaving;
    }
    bool has_mark(const Subdiagram& s, int v) const {
        for (int l = 1; l <= d_.valence[static_cast<std::size_t>(v)]; ++l)
            if (is_mark(s.code(v, l))) return true;
        return false;
    }
    bool vertex_exists(const Subdiagram& s, int v) const {
        return find_lagrangian_vertex(entering_key(substituted(s, v))) != nullptr;
    }
    // A vertex with a line still to be chosen is judged when its last
    // marked line is chosen.
    bool vertex_fits(const Subdiagram& s, int v) const { return has_mark(s, v) || vertex_exists(s, v); }

    bool every_vertex_fits(const Subdiagram& s) const {
        for (int v = 1; v <= d_.count; ++v)
            if (!vertex_fits(s, v)) return false;
        return true;
    }

    // Both ends are judged: the line's code changes the Lagrangian vertex
    // at either end.
    bool line_fits(Subdiagram s, const Line& line, int code) const {
        set_line(s, line, code);
        return vertex_fits(s, line.from.vertex) && vertex_fits(s, line.to.vertex);
    }

    std::vector<int> alternatives(const Subdiagram& s, const Line& line, int mark) const {
        std::vector<int> codes;
        if (line_fits(s, line, plain)) codes.push_back(plain);
        if ((mark & goldstone_mark) && line_fits(s, line, goldstone)) codes.push_back(goldstone);
        if ((mark & tensor_mark) && line_fits(s, line, tensor)) codes.push_back(tensor);
        return codes;
    }

    // Chooses every marked line of subdiagram i: copies placed right after
    // it take the earlier alternatives, it keeps the last.  False when a
    // line has no alternative, so that the subdiagram vanishes.
    bool resolve_marks(std::vector<Subdiagram>& list, std::size_t i) const {
        for (const Line& line : lines_) {
            int mark = list[i].code(line.from.vertex, line.from.leg);
            if (!is_mark(mark)) continue;
            std::vector<int> codes = alternatives(list[i], line, mark);
            if (codes.empty()) return false;
            for (std::size_t k = 0; k + 1 < codes.size(); ++k) {
                Subdiagram copy = list[i];
                set_line(copy, line, codes[k]);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1 + k), copy);
            }
            set_line(list[i], line, codes.back());
        }
        return true;
    }

    void choose_alternatives(std::vector<Subdiagram>& list) const {
        for (std::size_t i = 0; i < list.size();) {
            if (resolve_marks(list, i)) ++i;
            else list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
};

bool uses_tensor_twin(const std::vector<Subdiagram>& list, const Line& line) {
    for (const Subdiagram& s : list)
        if (s.code(line.from.vertex, line.from.leg) == tensor) return true;
    return false;
}

void number_lorentz_indices(SquaredDiagram& d, const std::vector<Line>& lines, const std::vector<Subdiagram>& list) {
    int next = 0;
    for (const Line& line : lines) {
        if (!is_vector(d.leg(line.from.vertex, line.from.leg).particle)) continue;
        next += uses_tensor_twin(list, line) ? 2 : 1;
        d.leg(line.from.vertex, line.from.leg).index = next;
        d.leg(line.to.vertex, line.to.leg).index = next;
    }
}

// The -1 of the -g in the propagator or polarisation sum of every line
// that stays a vector.
int vector_line_sign(const SquaredDiagram& d, const std::vector<Line>& lines, const Subdiagram& s) {
    int sign = 1;
    for (const Line& line : lines)
        if (is_vector(d.leg(line.from.vertex, line.from.leg).particle) && s.code(line.from.vertex, line.from.leg) == plain)
            sign = -sign;
    return sign;
}

}  // namespace

std::vector<Subdiagram> expand_subdiagrams(SquaredDiagram& diagram) {
    std::vector<Subdiagram> list = Expansion(diagram).variants();
    const std::vector<Line> lines = lines_of(diagram);
    number_lorentz_indices(diagram, lines, list);
    int number = 0;
    for (Subdiagram& s : list) {
        s.sign *= vector_line_sign(diagram, lines, s);
        s.number = ++number;
        s.count = static_cast<int>(list.size());
    }
    return list;
}
