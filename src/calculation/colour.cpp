// Colour factors: the colour graph of a squared diagram (T2K), removal of
// the deltas, elimination of generators and structure constants on a stack
// of graphs, and the exact sum of the reduced graphs.
#include "calculation/colour.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "algebra/coefficient.h"
#include "base/internal_error.h"
#include "model/particles.h"

namespace {

using namespace colour_vertex;

std::string runtime_message(int code) {
    switch (code) {
    case colour_error::odd_vertex_count: return "T2K: Total coeffecient not even.";
    case colour_error::invalid_vertex: return "CWTarG: Invalid type of vertex.";
    case colour_error::invalid_type: return "TypeV: invalid vertex type";
    case colour_error::unconnected: return "FindL: nonconnected edge";
    case colour_error::graph_full: return "GetV: no free vertex in C-graph";
    case colour_error::edge_not_in_vertex: return "Rev3G: Invalid select edge";
    }
    internal_error("ColourError", "not a run-time error code of the colour reduction");
}

ColourError invalid_leg(int colour) {
    return ColourError(colour_error::invalid_leg, "T2K: Invalid leg number " + std::to_string(colour));
}

// Graph coefficients are small products of 2, 3, 6 and 8; they are kept in
// 64 bits, and anything beyond is reported rather than wrapped.
std::int64_t checked(WideCoefficient value) {
    if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
        throw CoefficientOverflow("colour factor");
    return static_cast<std::int64_t>(value);
}

void scale(ColourGraph& graph, std::int64_t numerator, std::int64_t denominator) {
    graph.numerator = checked(WideCoefficient{graph.numerator} * numerator);
    graph.denominator = checked(WideCoefficient{graph.denominator} * denominator);
}

WideCoefficient greatest_common_divisor(WideCoefficient a, WideCoefficient b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) a = std::exchange(b, a % b);
    return a;
}

struct Fraction {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
};

// Every denominator is a product of 2s and 3s, so cancelling the gcd is
// cancelling the common factors 2 and 3; the sum stays in lowest terms.
void add_value(Fraction& sum, const ColourGraph& graph) {
    WideCoefficient numerator =
        WideCoefficient{sum.numerator} * graph.denominator + WideCoefficient{sum.denominator} * graph.numerator;
    WideCoefficient denominator = WideCoefficient{sum.denominator} * graph.denominator;
    WideCoefficient common = greatest_common_divisor(denominator, numerator);
    sum = {checked(numerator / common), checked(denominator / common)};
}

int leg_colour(const SquaredDiagram& diagram, int vertex, int leg) {
    return particle(diagram.leg(vertex, leg).particle).colour;
}

int first_of_type(const ColourGraph& graph, int type) {
    for (int v = 1; v <= ColourGraph::max_vertices; ++v)
        if (graph.vertex(v).type == type) return v;
    return 0;
}

bool has_live_vertex(const ColourGraph& graph) {
    return std::any_of(graph.vertices.begin() + 1, graph.vertices.end(),
                       [](const ColourVertex& v) { return v.type != unused; });
}

// A line that leaves a T or f vertex and comes straight back: Tr(T^a) = 0
// and f^abb = 0.
bool has_two_equal_slots(const ColourVertex& v) {
    return v.slot(1) == v.slot(2) || v.slot(1) == v.slot(3) || v.slot(2) == v.slot(3);
}

// The graph's value is 0: nothing is left to reduce.
void vanish(ColourGraph& graph) {
    graph.numerator = 0;
    for (ColourVertex& v : graph.vertices) v.type = unused;
}

void set_generator(ColourVertex& v, int gluon, int in, int out) {
    v.type = generator;
    v.slots = {gluon, in, out};
}

void replace_edge(ColourVertex& v, int edge, int by) {
    *std::find(v.slots.begin(), v.slots.end(), edge) = by;
}

// --- Building the graph (T2K) ---------------------------------------------

// The edge numbers of the diagram's legs, given out when the first end of a
// line is met and recorded for its other end at the same time.
using LegEdges = std::array<std::array<int, 5>, SquaredDiagram::max_vertices + 1>;

int edge_of_leg(ColourGraph& graph, LegEdges& edges, const SquaredDiagram& diagram, int vertex, int leg) {
    int& edge = edges[static_cast<std::size_t>(vertex)][static_cast<std::size_t>(leg)];
    if (edge != 0) return edge;
    edge = ++graph.edges;
    const Leg& end = diagram.leg(vertex, leg);
    if (end.far_vertex >= 1 && end.far_vertex <= diagram.count && end.far_leg >= 1 && end.far_leg <= 4)
        edges[static_cast<std::size_t>(end.far_vertex)][static_cast<std::size_t>(end.far_leg)] = edge;
    return edge;
}

// Deltas and f take their octet lines in leg order; T and the quark delta
// sort the lines by colour: gluon, entering quark (a -3 leaving), leaving quark.
int slot_of_leg(int type, int colour, int& next_slot) {
    const bool in_leg_order = type == gluon_delta || type == structure;
    if (in_leg_order && colour == 8) return next_slot++;
    if (!in_leg_order && colour == 8) return 1;  // only a T has an octet here
    if (!in_leg_order && colour == -3) return 2;
    if (!in_leg_order && colour == 3) return 3;
    throw invalid_leg(colour);
}

ColourGraph build_graph(const SquaredDiagram& diagram) {
    ColourGraph graph;
    LegEdges edges{};
    int generators_and_structures = 0;
    for (int v = 1; v <= diagram.count; ++v) {
        int type = TypeV(diagram, v);
        if (type == unused) continue;
        ColourVertex& vertex = graph.vertex(GetV(graph, type));
        if (type == generator || type == structure) ++generators_and_structures;
        int next_slot = 1;
        for (int leg = 1; leg <= diagram.valence[static_cast<std::size_t>(v)]; ++leg) {
            int colour = leg_colour(diagram, v, leg);
            if (colour == 1) continue;
            int slot = slot_of_leg(type, colour, next_slot);
            if (vertex.slot(slot) != 0) throw invalid_leg(colour);
            vertex.slot(slot) = edge_of_leg(graph, edges, diagram, v, leg);
        }
    }
    // Every gluon line has two ends, and T, f and the gluon delta have one,
    // three and two of them: an odd count means a line leads nowhere.
    if (generators_and_structures % 2 != 0) throw ColourError(colour_error::odd_vertex_count);
    return graph;
}

// --- Deltas ----------------------------------------------------------------

// A delta joins its two lines into one: the vertex at the end of its first
// line takes over the second.  A delta closed on itself is a whole loop:
// delta^aa = 8, delta_ii = 3.
void remove_deltas(ColourGraph& graph) {
    for (;;) {
        int d = first_of_type(graph, quark_delta);
        if (d == 0) d = first_of_type(graph, gluon_delta);
        if (d == 0) return;
        ColourVertex& delta = graph.vertex(d);
        const bool gluon = delta.type == gluon_delta;
        const int first = gluon ? 1 : 2, second = gluon ? 2 : 3;
        delta.type = unused;
        if (delta.slot(first) == delta.slot(second)) {
            scale(graph, gluon ? 8 : 3, 1);
            continue;
        }
        replace_edge(graph.vertex(FindL(first, d, graph)), delta.slot(first), delta.slot(second));
    }
}

// --- Generators ------------------------------------------------------------

using SecondGraph = std::optional<ColourGraph>;

// Two generators joined by their gluon, by the pieces of quark line they sit on:
//   one closed loop through both:           Tr(T^a T^a) = 8/2
//   a line running from one into the other: (T^a T^a)_ji = C_F delta_ji = 8/6 delta_ji
//   two separate pieces (Fierz identity):
//       T^a_ij T^a_kl = 1/2 delta_il delta_kj - 1/6 delta_ij delta_kl,
//   the crossed reconnection stays in this graph, the uncrossed one is the second.
SecondGraph join_generators(ColourGraph& graph, int t, int a) {
    const ColourVertex tv = graph.vertex(t), av = graph.vertex(a);
    graph.vertex(t).type = unused;
    graph.vertex(a).type = unused;
    const int t_in = tv.slot(2), t_out = tv.slot(3), a_in = av.slot(2), a_out = av.slot(3);
    if (t_in == a_out && t_out == a_in) {
        scale(graph, 8, 2);
        return {};
    }
    if (t_in == a_out) {
        scale(graph, 8, 6);
        graph.vertex(FindL(2, a, graph)).slot(3) = t_out;
        return {};
    }
    if (t_out == a_in) {
        scale(graph, 8, 6);
        graph.vertex(FindL(2, t, graph)).slot(3) = a_out;
        return {};
    }
    const int x = FindL(2, t, graph), y = FindL(2, a, graph);
    ColourGraph uncrossed = graph;
    graph.vertex(x).slot(3) = a_out;
    graph.vertex(y).slot(3) = t_out;
    scale(graph, 1, 2);
    uncrossed.vertex(x).slot(3) = t_out;
    uncrossed.vertex(y).slot(3) = a_out;
    scale(uncrossed, -1, 6);
    return uncrossed;
}

// A generator whose gluon e runs into an f with further lines x and y:
//   -i f^exy T^e = T^y T^x - T^x T^y        (from [T^x, T^y] = i f^xye T^e),
// two generators in a row on the quark line, the old gluon edge now joining
// them; the second graph has the gluons exchanged.
SecondGraph commute_through(ColourGraph& graph, int t, int a) {
    const int e = graph.vertex(t).slot(1);
    Rev3G(e, graph.vertex(a));
    const int x = graph.vertex(a).slot(2), y = graph.vertex(a).slot(3);
    const int in = graph.vertex(t).slot(2), out = graph.vertex(t).slot(3);
    ColourGraph exchanged = graph;
    set_generator(graph.vertex(t), x, in, e);
    set_generator(graph.vertex(a), y, e, out);
    set_generator(exchanged.vertex(t), y, in, e);
    set_generator(exchanged.vertex(a), x, e, out);
    scale(exchanged, -1, 1);
    return exchanged;
}

SecondGraph eliminate_generator(ColourGraph& graph, int t) {
    const int a = FindL(1, t, graph);
    if (has_two_equal_slots(graph.vertex(t)) || has_two_equal_slots(graph.vertex(a))) {
        vanish(graph);
        return {};
    }
    if (graph.vertex(a).type == generator) return join_generators(graph, t, a);
    if (graph.vertex(a).type == structure) return commute_through(graph, t, a);
    throw ColourError(colour_error::invalid_vertex);
}

// --- Structure constants ---------------------------------------------------

// With no generator left, an f with lines a, b, c becomes a quark loop:
//   -i f^abc = -2 Tr(T^a T^b T^c) + 2 Tr(T^a T^c T^b)
// (from Tr(T^a [T^b, T^c]) = i/2 f^abc): three generators u, v, w on new
// edges, run one way in this graph and the other way in the second.
SecondGraph eliminate_structure(ColourGraph& graph, int v) {
    const int b = FindL(1, v, graph);
    if (has_two_equal_slots(graph.vertex(v)) || has_two_equal_slots(graph.vertex(b))) {
        vanish(graph);
        return {};
    }
    const auto [ga, gb, gc] = graph.vertex(v).slots;
    const int e1 = ++graph.edges, e2 = ++graph.edges, e3 = ++graph.edges;
    const int u = GetV(graph, generator), w = GetV(graph, generator);
    ColourGraph reversed = graph;
    // u -> v -> w -> u: (T^ga)_e2e1 (T^gc)_e3e2 (T^gb)_e1e3 = Tr(T^ga T^gb T^gc)
    set_generator(graph.vertex(u), ga, e1, e2);
    set_generator(graph.vertex(v), gc, e2, e3);
    set_generator(graph.vertex(w), gb, e3, e1);
    scale(graph, -2, 1);
    // u -> w -> v -> u: Tr(T^ga T^gc T^gb)
    set_generator(reversed.vertex(u), ga, e2, e1);
    set_generator(reversed.vertex(v), gc, e3, e2);
    set_generator(reversed.vertex(w), gb, e1, e3);
    scale(reversed, 2, 1);
    return reversed;
}

// Applies one identity to the graph on top of the stack, pushing the second
// graph of a two-term identity; false when the top graph is fully reduced.
bool reduce_step(std::vector<ColourGraph>& stack) {
    ColourGraph& graph = stack.back();
    SecondGraph second;
    if (int t = first_of_type(graph, generator)) {
        second = eliminate_generator(graph, t);
    } else if (int f = first_of_type(graph, structure)) {
        second = eliminate_structure(graph, f);
    } else if (has_live_vertex(graph)) {
        throw ColourError(colour_error::invalid_vertex);
    } else {
        return false;
    }
    if (second) stack.push_back(std::move(*second));
    return true;
}

}  // namespace

ColourError::ColourError(int error_code) : ColourError(error_code, runtime_message(error_code)) {}

void CWTarG(SquaredDiagram& diagram) {
    std::vector<ColourGraph> stack{build_graph(diagram)};
    remove_deltas(stack.back());
    Fraction sum;
    while (!stack.empty()) {
        if (reduce_step(stack)) continue;
        add_value(sum, stack.back());
        stack.pop_back();
    }
    diagram.colour_numerator = narrow_coefficient(sum.numerator, "colour factor");
    diagram.colour_denominator = narrow_coefficient(sum.denominator, "colour factor");
}

int TypeV(const SquaredDiagram& diagram, int vertex) {
    int octets = 0, others = 0;
    for (int leg = 1; leg <= diagram.valence[static_cast<std::size_t>(vertex)]; ++leg) {
        int colour = leg_colour(diagram, vertex, leg);
        if (colour == 8) {
            ++octets;
        } else if (colour != 1) {
            ++others;
        }
    }
    switch (octets) {
    case 0: return others == 2 ? quark_delta : unused;
    case 1: return generator;
    case 2: return gluon_delta;
    case 3: return structure;
    }
    throw ColourError(colour_error::invalid_type);
}

int GetV(ColourGraph& graph, int type) {
    for (int v = 1; v <= ColourGraph::max_vertices; ++v) {
        if (graph.vertex(v).type != unused) continue;
        graph.vertex(v) = ColourVertex{type, {}};
        return v;
    }
    throw ColourError(colour_error::graph_full);
}

int FindL(int slot, int v, const ColourGraph& graph) {
    const ColourVertex& from = graph.vertex(v);
    const int edge = from.slot(slot);
    if (edge != 0) {
        for (int k = 1; k <= 3; ++k)
            if (k != slot && from.slot(k) == edge) return v;
        for (int u = 1; u <= ColourGraph::max_vertices; ++u) {
            const ColourVertex& other = graph.vertex(u);
            if (u == v || other.type == unused) continue;
            if (std::find(other.slots.begin(), other.slots.end(), edge) != other.slots.end()) return u;
        }
    }
    throw ColourError(colour_error::unconnected);
}

void Rev3G(int edge, ColourVertex& vertex) {
    for (int turn = 0; turn < 3; ++turn) {
        if (vertex.slot(1) == edge) return;
        std::rotate(vertex.slots.begin(), vertex.slots.begin() + 1, vertex.slots.end());
    }
    throw ColourError(colour_error::edge_not_in_vertex);
}
