// The analysis of a squared diagram's graph, made once on the diagram with
// its own particles: the masses of the external momenta, the lines of
// massive vectors that keep the unitary-gauge propagator, the closed
// fermion lines, and every momentum written through the independent
// external momenta.
//
// Offers IndexedLine, LoopVertex, FermionLoop, GraphAnalysis and
// analyse_graph.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "algebra/sets.h"
#include "calculation/vertex_match.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/squared_diagram.h"

// The two ends of an indexed line, the lower-numbered vertex first.
struct IndexedLine {
    VertexLeg first, second;
    bool operator==(const IndexedLine&) const = default;
};

// A vertex of a closed fermion line.
struct LoopVertex {
    int vertex = 0;
    int leaving_leg = 0;  // the leg by which the walk leaves it (the fermion arrives there)
    // Up to two indexed legs (0 = none) whose lines end on a vertex met
    // earlier on the same loop: the vector exchanged inside the trace.
    std::array<int, 2> same_loop_legs{};
};

// A closed fermion line: the trace of its Dirac string.  The walk follows
// the string order, against the fermion arrow.
struct FermionLoop {
    std::vector<LoopVertex> vertices;  // in walking order, at most eight
    bool chiral = false;  // a fermion of the loop is a massless chiral one (mark L or R)
    bool gamma5 = false;  // the trace carries gamma-5: chiral, or a vertex with G5
    // Vertices on no loop whose indexed lines all end on this loop: their
    // vectors are put into the loop's string before the trace is taken.
    std::vector<int> attached;
};

struct GraphAnalysis {
    // The mass name of external momentum k = 1..n ("0" when massless); [0] unused.
    std::vector<std::string> masses;
    // Indices of the lines of massive vectors without gauge (neither massless,
    // nor hidden, nor a gauge boson): their numerator is M^2 g - p p over M^2.
    ByteSet massive_vector_indices;
    std::map<int, IndexedLine> index_lines;  // the ends of each of them
    std::vector<FermionLoop> loops;          // loop k + 1 at position k
    std::array<int, SquaredDiagram::max_vertices + 1> loop_of{};  // loop number of each vertex, 0 for none
    // For momentum number k, the signed external momenta whose sum it is;
    // p_n never occurs: it is p_1 + .. + p_nin - p_(nin+1) - .. - p_(n-1)
    // by momentum conservation.  [0] unused; empty for unused numbers.
    std::vector<std::vector<int>> momenta;

    int momentum_count() const { return static_cast<int>(momenta.size()) - 1; }
};

// Momentum numbers are those of decode_squared: a positive number leaves
// the vertex along the leg; external momenta 1..n, incoming first; every
// line has its positive number at one end and the negative at the other.
GraphAnalysis analyse_graph(const SquaredDiagram& diagram, const TreeShape& shape);
