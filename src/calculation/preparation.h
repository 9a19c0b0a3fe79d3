// The preparation of one squared diagram for its symbolic calculation:
// the subdiagrams with ghosts, Goldstone bosons and tensor twins, the graph
// analysis (fermion loops, massive vector lines, momenta), and for the
// subdiagram being calculated its Lagrangian vertices with their leg maps
// and the orientation of the fermion lines through them; finally the
// numerator's symbol table, the tensor widths and the scalar-product table
// in the process-wide symbolic state.
//
// Offers PreparedDiagram (owned by the calculation of one diagram),
// AppliedVertex, prepare_diagram, apply_subdiagram, mark_gamma5_loops and
// prepare_tables.
#pragma once

#include <array>
#include <vector>

#include "algebra/sets.h"
#include "calculation/graph_analysis.h"
#include "calculation/subdiagrams.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/squared_diagram.h"
#include "model/factor.h"
#include "model/vertices.h"

// A diagram vertex in the applied subdiagram.
struct AppliedVertex {
    const Vertex* lagrangian = nullptr;
    // The diagram leg that fills each table column 1..4 of the Lagrangian
    // vertex (slot c - 1): p<c> and m<c> of its Lorentz part are that leg's
    // momentum and index.  0 for an empty P4.
    std::array<int, 4> leg_map{};
    // The vertex lies on a fermion line traversed against its arrow: its
    // Dirac matrices are taken transposed (reversed order, G(x) -> -G(x)).
    bool reverse = false;
};

struct PreparedDiagram {
    // The decoded diagram with its own particles; the expansion renumbered
    // its Lorentz indices (two for a line that may be a tensor twin).
    SquaredDiagram diagram;
    TreeShape shape{0, 0};
    std::vector<Subdiagram> subdiagrams;  // empty: the squared diagram vanishes
    GraphAnalysis graph;

    // The applied subdiagram: its particles on every leg (ghosts and
    // Goldstone bosons are scalars and carry no index), the Lagrangian
    // vertex of every vertex, the indices of tensor-twin lines, and the
    // massive vector indices that are not tensor twins.
    SquaredDiagram current;
    std::array<AppliedVertex, SquaredDiagram::max_vertices + 1> vertices{};  // 1-based
    ByteSet tensor_indices;
    ByteSet massive_indices;

    // Set by prepare_tables, over all subdiagrams: P, the largest total
    // degree of the numerator in momenta (the scalar products reach P / 2),
    // and the Levi-Civita flag (two or more loops carry gamma-5).
    int momentum_degree = 0;
    bool levi_civita = false;

    int external_count() const { return shape.incoming + shape.outgoing; }
    const AppliedVertex& vertex(int v) const { return vertices[static_cast<std::size_t>(v)]; }
};

// Expands the subdiagrams of a decoded squared diagram and analyses its
// graph; no subdiagram is applied yet.
PreparedDiagram prepare_diagram(const SquaredDiagram& decoded, const TreeShape& shape);

// Makes subdiagram the current one: substitutes its particles, selects the
// Lagrangian vertex and leg map of every vertex and sets the reverse flags.
// Throws CalculationError when a vertex has no Lagrangian vertex (the
// expansion keeps only subdiagrams whose vertices all exist).
void apply_subdiagram(PreparedDiagram& prepared, const Subdiagram& subdiagram);

// The gamma-5 flags of the loops and the Levi-Civita flag as
// prepare_tables sets them, without the tables: every subdiagram is
// applied in turn (the last stays applied).
void mark_gamma5_loops(PreparedDiagram& prepared);

// Sets up the algebra of the diagram, once for all subdiagrams, each of
// which is applied in turn (the last stays applied):
//  - the numerator symbol table, packed and selected: the parameters of
//    the vertices' Lorentz parts, the masses of internal propagators, the
//    symbols of relative_factors (one monomial per subdiagram, numerator
//    only), the external masses and the scalar products p<i>.p<j> of the
//    independent external momenta 1..n-1, each with its largest degree;
//  - the spinor width Ws from the longest Dirac string of a fermion loop,
//    the index width Wi from the largest index (one word more for a
//    Levi-Civita symbol), the Levi-Civita flag; the loops' gamma-5 flags;
//  - the scalar-product table: p_k.p_k = m_k^2 for external momenta, the
//    symbol p<j>.p<k> for two independent ones, and every other product
//    through the momentum table.
// Metric (+,-,-,-); masses are the model's mass parameters.
void prepare_tables(PreparedDiagram& prepared, const std::vector<FactorMonomial>& relative_factors);
