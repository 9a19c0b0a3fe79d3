// Masses, massive vector lines, fermion loops and the momentum table of a
// squared diagram.
#include "calculation/graph_analysis.h"

#include <algorithm>

#include "algebra/calculation_error.h"
#include "model/particles.h"

namespace {

int valence(const SquaredDiagram& d, int v) { return d.valence[static_cast<std::size_t>(v)]; }

std::vector<std::string> external_masses(const SquaredDiagram& d, int n) {
    std::vector<std::string> masses(static_cast<std::size_t>(n + 1), "0");
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= valence(d, v); ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.momentum > 0 && leg.momentum <= n)
                masses[static_cast<std::size_t>(leg.momentum)] = particle(leg.particle).mass_name;
        }
    return masses;
}

void find_massive_vector_lines(const SquaredDiagram& d, GraphAnalysis& g) {
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= valence(d, v); ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.index == 0 || leg.far_vertex >= v) continue;
            if (is_massless_vector_or_hidden(leg.particle) || is_gauge(leg.particle)) continue;
            g.massive_vector_indices.members.set(static_cast<std::size_t>(leg.index));
            g.index_lines[leg.index] = {{leg.far_vertex, leg.far_leg}, {v, l}};
        }
}

bool is_fermion(int p) { return particle(p).spin % 2 == 1; }
bool is_chiral(int p) { return particle(p).aux == 'L' || particle(p).aux == 'R'; }

// The walk starts at a vertex by its last leg that carries the second
// member of a fermion pair: the leg at which the fermion arrives, so the
// walk runs against the arrow, in the order of the Dirac string.
int loop_start_leg(const SquaredDiagram& d, int v) {
    for (int l = valence(d, v); l >= 1; --l)
        if (is_second_fermion(d.leg(v, l).particle)) return l;
    return 0;
}

int other_fermion_leg(const SquaredDiagram& d, int v, int arrived_by) {
    for (int l = 1; l <= valence(d, v); ++l)
        if (l != arrived_by && is_fermion(d.leg(v, l).particle)) return l;
    throw CalculationError("A fermion line ends inside a vertex");
}

// The last two indexed legs of v whose lines end on a vertex already
// walked on this loop, the last leg first.
std::array<int, 2> same_loop_legs(const SquaredDiagram& d, int v, const std::array<int, SquaredDiagram::max_vertices + 1>& loop_of,
                                  int loop) {
    std::array<int, 2> legs{};
    std::size_t slot = 0, indexed_seen = 0;
    for (int l = valence(d, v); l >= 1 && indexed_seen < 2; --l) {
        const Leg& leg = d.leg(v, l);
        if (leg.index == 0) continue;
        ++indexed_seen;
        if (loop_of[static_cast<std::size_t>(leg.far_vertex)] == loop) legs[slot++] = l;
    }
    return legs;
}

FermionLoop walk_loop(const SquaredDiagram& d, int start, int loop, std::array<int, SquaredDiagram::max_vertices + 1>& loop_of) {
    FermionLoop walked;
    int at = start, leave = loop_start_leg(d, start);
    for (;;) {
        loop_of[static_cast<std::size_t>(at)] = loop;
        walked.vertices.push_back({at, leave, same_loop_legs(d, at, loop_of, loop)});
        if (is_chiral(d.leg(at, leave).particle)) walked.chiral = true;
        const Leg& line = d.leg(at, leave);
        if (loop_of[static_cast<std::size_t>(line.far_vertex)] != 0) break;
        leave = other_fermion_leg(d, line.far_vertex, line.far_leg);
        at = line.far_vertex;
    }
    walked.gamma5 = walked.chiral;
    return walked;
}

void find_fermion_loops(const SquaredDiagram& d, GraphAnalysis& g) {
    for (int v = 1; v <= d.count; ++v) {
        if (g.loop_of[static_cast<std::size_t>(v)] != 0 || loop_start_leg(d, v) == 0) continue;
        g.loops.push_back(walk_loop(d, v, static_cast<int>(g.loops.size()) + 1, g.loop_of));
    }
}

// The loop on which every indexed line of v ends, or 0.
int attaching_loop(const SquaredDiagram& d, const GraphAnalysis& g, int v) {
    int loop = 0;
    for (int l = 1; l <= valence(d, v); ++l) {
        const Leg& leg = d.leg(v, l);
        if (leg.index == 0) continue;
        int far_loop = g.loop_of[static_cast<std::size_t>(leg.far_vertex)];
        if (far_loop == 0 || (loop != 0 && far_loop != loop)) return 0;
        loop = far_loop;
    }
    return loop;
}

void find_attached_vertices(const SquaredDiagram& d, GraphAnalysis& g) {
    for (int v = 1; v <= d.count; ++v) {
        if (g.loop_of[static_cast<std::size_t>(v)] != 0) continue;
        if (int loop = attaching_loop(d, g, v)) g.loops[static_cast<std::size_t>(loop - 1)].attached.push_back(v);
    }
}

std::vector<int> negated(std::vector<int> list) {
    for (int& k : list) k = -k;
    return list;
}

// The external momenta whose sum flows out of v along leg l: an external
// leg carries its own; an internal one carries what flows into v along
// the other legs (each half is a tree, so this ends at external legs).
std::vector<int> outflow(const SquaredDiagram& d, int v, int l, int depth = 0) {
    if (depth > 2 * SquaredDiagram::max_vertices) throw CalculationError("A cycle of internal lines");
    const Leg& leg = d.leg(v, l);
    if (leg.flags != 0) return {leg.momentum};
    std::vector<int> sum;
    for (int other = 1; other <= valence(d, v); ++other) {
        if (other == l) continue;
        const Leg& in = d.leg(v, other);
        std::vector<int> part = outflow(d, in.far_vertex, in.far_leg, depth + 1);
        sum.insert(sum.end(), part.begin(), part.end());
    }
    return sum;
}

std::vector<int> momentum_list(const SquaredDiagram& d, int v, int l, const TreeShape& shape) {
    const int n = shape.incoming + shape.outgoing;
    const Leg& leg = d.leg(v, l);
    if (leg.momentum == n) {
        std::vector<int> list;
        for (int k = 1; k <= shape.incoming; ++k) list.push_back(k);
        for (int k = shape.incoming + 1; k < n; ++k) list.push_back(-k);
        return list;
    }
    if (leg.flags != 0) return {leg.momentum};
    std::vector<int> list = outflow(d, v, l);
    // p_n lies on one side of the line only: take the other side then.
    if (std::find_if(list.begin(), list.end(), [n](int k) { return k == n || k == -n; }) != list.end())
        list = negated(outflow(d, leg.far_vertex, leg.far_leg));
    return list;
}

std::vector<std::vector<int>> momentum_table(const SquaredDiagram& d, const TreeShape& shape) {
    int highest = 0;
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= valence(d, v); ++l) highest = std::max(highest, d.leg(v, l).momentum);
    std::vector<std::vector<int>> table(static_cast<std::size_t>(highest + 1));
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= valence(d, v); ++l)
            if (int k = d.leg(v, l).momentum; k > 0) table[static_cast<std::size_t>(k)] = momentum_list(d, v, l, shape);
    return table;
}

}  // namespace

GraphAnalysis analyse_graph(const SquaredDiagram& diagram, const TreeShape& shape) {
    GraphAnalysis g;
    g.masses = external_masses(diagram, shape.incoming + shape.outgoing);
    find_massive_vector_lines(diagram, g);
    find_fermion_loops(diagram, g);
    find_attached_vertices(diagram, g);
    g.momenta = momentum_table(diagram, shape);
    return g;
}
