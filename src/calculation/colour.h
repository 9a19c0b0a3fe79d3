// SU(3) colour factors of squared diagrams, computed exactly as a fraction.
//
// The coloured part of a squared diagram becomes a colour graph of
// generators T, structure constants f and deltas, which is reduced to a
// number by the SU(3) identities (normalisation Tr(T^a T^b) = delta^ab / 2).
// A two-term identity splits a graph in two, so the reduction works on a
// stack of graphs, each with its own rational coefficient.
//
// What the vertices of the graph stand for:
//   T vertex, gluon a, quark entering on line i, leaving on line j: (T^a)_ji;
//   f vertex, octet lines a, b, c in slot order:  -i f^abc.
// The -i is the colour part of the three-gluon vertex once the model's
// vertex (factor times Lorentz part, without the i that the derivative
// coupling brings) is split off; the conjugate half of a squared diagram
// gets the conjugate phase from its reversed momenta, not from here.  So a
// colour factor with two f vertices is minus the plain contraction of real
// f's (q qbar -> g g, s-channel squared: -12), one with four is plus it.
//
// Offers CWTarG (the colour factor of a decoded squared diagram) and the
// graph operations TypeV, GetV, FindL, Rev3G.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "algebra/calculation_error.h"
#include "diagrams/squared_diagram.h"

// An inconsistency met while reducing one diagram's colour graph.  The
// calculation driver catches it as a CalculationError and marks the diagram
// failed; code is one of the codes below.
class ColourError : public CalculationError {
public:
    explicit ColourError(int error_code);
    ColourError(int error_code, const std::string& message) : CalculationError(message), code(error_code) {}
    int code;
};

namespace colour_error {
constexpr int invalid_leg = 0;         // "T2K: Invalid leg number %d", with the leg's colour
constexpr int odd_vertex_count = 250;  // "T2K: Total coeffecient not even."
constexpr int invalid_vertex = 251;    // "CWTarG: Invalid type of vertex."
constexpr int invalid_type = 252;      // "TypeV: invalid vertex type"
constexpr int unconnected = 253;       // "FindL: nonconnected edge"
constexpr int graph_full = 254;        // "GetV: no free vertex in C-graph"
constexpr int edge_not_in_vertex = 255;  // "Rev3G: Invalid select edge"
}  // namespace colour_error

// Vertex types of the colour graph and the slots each one uses.
namespace colour_vertex {
constexpr int unused = 1;       // a free entry (or a colourless diagram vertex)
constexpr int quark_delta = 2;  // slot 2 the entering quark line, slot 3 the leaving one
constexpr int gluon_delta = 3;  // slots 1 and 2
constexpr int generator = 4;    // T: slot 1 the gluon, slot 2 entering quark, slot 3 leaving quark
constexpr int structure = 5;    // f: slots 1, 2, 3 in leg order
}  // namespace colour_vertex

struct ColourVertex {
    int type = colour_vertex::unused;
    std::array<int, 3> slots{};  // edge numbers; 0 in a slot the type does not use

    int& slot(int k) { return slots[static_cast<std::size_t>(k - 1)]; }
    int slot(int k) const { return slots[static_cast<std::size_t>(k - 1)]; }
};

// One graph of the stack.  An edge number names one line; the two vertices
// it joins hold the same number.  Its value is numerator / denominator times
// the contraction of its vertices.
struct ColourGraph {
    static constexpr int max_vertices = 14;
    std::int64_t numerator = 1;
    std::int64_t denominator = 1;
    int edges = 0;  // the last edge number issued
    std::array<ColourVertex, max_vertices + 1> vertices{};  // 1-based

    ColourVertex& vertex(int v) { return vertices[static_cast<std::size_t>(v)]; }
    const ColourVertex& vertex(int v) const { return vertices[static_cast<std::size_t>(v)]; }
};

// Stores the colour factor of the diagram, reduced, in colour_numerator and
// colour_denominator (0/1 when it vanishes, 1/1 without coloured particles).
// The colours are those of the current model's particle list.  Throws
// ColourError for an inconsistent diagram and CoefficientOverflow when an
// intermediate value leaves 64 bits or the result leaves 32.
void CWTarG(SquaredDiagram& diagram);

// The colour-graph type of a diagram vertex, from its present legs: no
// octet and two other coloured legs, a quark delta; no octet otherwise,
// unused; one octet T, two a gluon delta, three f; four octets throw 252
// (a four-gluon vertex must reach the diagram split into three-leg pieces).
int TypeV(const SquaredDiagram& diagram, int vertex);

// Takes the first free vertex of the graph, gives it the type and returns
// its number; a full graph throws 254.
int GetV(ColourGraph& graph, int type);

// The vertex at the other end of the edge in slot `slot` of vertex v: v
// itself when the edge comes back into another slot of v, else the first
// other vertex, not free, that holds the edge.  None throws 253.
int FindL(int slot, int v, const ColourGraph& graph);

// Rotates the three slots cyclically (which leaves T and f unchanged) until
// the edge is in slot 1; an edge in no slot throws 255.
void Rev3G(int edge, ColourVertex& vertex);
