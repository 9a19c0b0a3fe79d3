// The Dirac and Lorentz algebra of one applied subdiagram: the numerators
// of the fermion lines, the trace of every closed fermion loop with the
// vertices attached to it, the blocks (loops and the vertices on none) and
// their contraction, pair by pair, into one scalar.
//
// Offers VertexParts, StageDisplay, OwnedTensor, LoopTrace, Block,
// chirality_sign, fermion_numerator, loop_trace, blocks_of_vertices,
// block_outline, block_links, form_blocks, contract_blocks and
// contract_subdiagram.
//
// Conventions: four dimensions, metric (+,-,-,-), traces normalised to
// Tr(1) = 1 (the factor 4 of each loop belongs to the total factor).  Every
// vector line contributes +g between its two ends: the -1 of its -g is the
// subdiagram's sign.  A massive vector line without gauge (a massive-index
// line: unitary gauge) contributes the numerator M^2 g - p p; its 1/M^2 is
// part of the total factor.  The momenta are the signed leg momenta of the
// squared diagram (a positive number leaves its vertex along the leg).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "algebra/contraction_order.h"
#include "algebra/sets.h"
#include "algebra/tensor.h"
#include "calculation/preparation.h"
#include "diagrams/squared_diagram.h"

// The Lorentz part of every vertex of the applied subdiagram (1-based),
// rendered by the caller with the vertex's leg labels and reverse flag:
// spinor strings for a vertex on a fermion loop, index tables (or a scalar)
// for the others.  Lent: nothing here frees or changes them.
using VertexParts = std::array<TensorPolynomial, SquaredDiagram::max_vertices + 1>;

// Shows the text of the operation being worked on; may be empty.
using StageDisplay = std::function<void(const std::string&)>;

struct TensorFree {
    void operator()(TensorTerm* t) const { tensor_free(t); }
};
// A tensor polynomial with one owner.
using OwnedTensor = std::unique_ptr<TensorTerm, TensorFree>;

// The numerator of the fermion line that leaves vertex along leg (in the
// walk of its loop, against the fermion arrow), with p the momentum of that
// leg: p-slash + m for a massive fermion, p-slash alone for a massless one,
// and p-slash (1 -+ gamma-5) for a massless chiral one (mark L gives
// 1 - gamma-5 on the first member of its pair and 1 + gamma-5 on the
// second, mark R the reverse).  A spinor-string polynomial.
OwnedTensor fermion_numerator(const PreparedDiagram& prepared, int vertex, int leg);
// The sign of gamma-5 in the projector of a massless chiral fermion: -1
// for 1 - gamma-5, +1 for 1 + gamma-5, 0 for a fermion without mark L or R.
int chirality_sign(int particle);

struct LoopTrace {
    OwnedTensor trace;    // index tables: the pairings of the indices that leave the loop
    bool gamma5 = false;  // the string kept gamma-5 terms: a Levi-Civita source
};

// The trace of loop (1-based) with Tr(1) = 1: the product, in walking
// order, of each vertex's Lorentz part followed by the numerator of the
// line by which the walk leaves it.  A vector exchanged inside the loop is
// contracted at its second end; a massive one contributes M^2 g - p p, the
// p p as the slashed momentum at both ends.  Then every attached vertex
// is put into the string, its massive lines again as M^2 g - p p.  Odd
// strings vanish; gamma-5 terms are kept only when the diagram keeps
// Levi-Civita symbols (two or more gamma-5 loops).
LoopTrace loop_trace(const PreparedDiagram& prepared, int loop, const VertexParts& parts);

// An independent piece of the diagram: a fermion loop with its attached
// vertices, or a vertex on no loop and attached to none.
struct Block {
    OwnedTensor value;           // index tables
    ByteSet open_indices;        // the indices of the lines that leave the block
    ByteSet vertices;            // the vertices of the diagram in the block
    std::vector<int> neighbours; // per such line, the block at its far end
    int weight = 0;              // the size estimate of the contraction order
    int levi_civita_sources = 0; // gamma-5 loops contracted into the block
};

// The block (1-based) of every vertex of the applied subdiagram: its loop,
// the loop it is attached to, or, in vertex order, a block of its own
// after the loops.
using VertexBlocks = std::array<int, SquaredDiagram::max_vertices + 1>;
VertexBlocks blocks_of_vertices(const PreparedDiagram& prepared);

// The blocks without their values: open indices, neighbours and weights
// from the vertices of each block (2 for a vertex on a loop, 3 when the
// loop is a Levi-Civita source; 2 for each indexed leg, 3 for a massive
// one).  levi_civita_loops tells, per loop, whether its trace keeps gamma-5
// terms.
std::vector<Block> block_outline(const PreparedDiagram& prepared, const std::vector<bool>& levi_civita_loops);
// The blocks as the contraction order sees them.
std::vector<BlockLinks> block_links(const std::vector<Block>& blocks);

// The blocks: loops 1..L in loop order, then in vertex order every vertex
// on no loop and attached to none (its Lorentz part copied).  traces are
// the loops' traces, taken over.
std::vector<Block> form_blocks(const PreparedDiagram& prepared, const VertexParts& parts,
                               std::vector<LoopTrace> traces);

// Contracts blocks pair.first and pair.second over their common indices;
// the result replaces the lower-numbered block and the other is left
// empty (no value, no open index).  A common massive index contributes
// M^2 g - p p.  While the last two blocks holding Levi-Civita sources are
// contracted, products with a single Levi-Civita symbol are dropped.
// Shows "Indices contraction" with " L<k>" for each common index k up to 15.
void contract_blocks(const PreparedDiagram& prepared, std::vector<Block>& blocks, BlockPair pair,
                     const StageDisplay& show_stage);

// R of the applied subdiagram: every loop traced ("Fermion loops
// calculation"), the blocks formed and contracted in the order of
// contraction_order.  Returns the remaining scalar (index-table layout,
// no open index), which the caller owns; null is 0.
//
// The caller has prepared the tables (symbol table selected, widths,
// Levi-Civita flag, scalar products: prepare_tables), applied the
// subdiagram (apply_subdiagram) and rendered its vertex parts.
TensorPolynomial contract_subdiagram(const PreparedDiagram& prepared, const VertexParts& parts,
                                     const StageDisplay& show_stage);
