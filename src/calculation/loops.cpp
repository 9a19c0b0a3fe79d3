// Fermion-line numerators, loop traces with attached vertices, and the
// contraction of the blocks of a subdiagram.
#include "calculation/loops.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <string>

#include "algebra/calculation_error.h"
#include "algebra/dirac.h"
#include "algebra/index_contraction.h"
#include "algebra/index_table.h"
#include "algebra/symbolic_state.h"
#include "algebra/term_sum.h"
#include "model/lorentz.h"
#include "model/particles.h"

namespace {

std::size_t slot(int k) { return static_cast<std::size_t>(k); }

const Leg& leg_at(const PreparedDiagram& p, int vertex, int leg) { return p.current.leg(vertex, leg); }

bool is_massive_index(const PreparedDiagram& p, int index) {
    return index != 0 && in_setofb(index, p.massive_indices);
}

OwnedTensor copy_strings(TensorPolynomial s) { return OwnedTensor(tensor_copy(s, symbolic.spinor_width)); }
OwnedTensor copy_tables(TensorPolynomial t) { return OwnedTensor(tensor_copy(t, symbolic.index_width)); }

// ---- Massive vector lines -------------------------------------------------

// One end of a massive vector line as seen from the vertex being worked
// on: the line's index, the momentum leaving this end and the one leaving
// the far end (its negative).
struct MassiveLine {
    int index;
    int here;
    int far;
};

// One end of the massive line that carries index.
const VertexLeg& end_of_line(const PreparedDiagram& p, int index) {
    auto line = p.graph.index_lines.find(index);
    if (line == p.graph.index_lines.end()) throw CalculationError("A massive index without its line");
    return line->second.first;
}

// M^2 of the line that carries index.
Polynomial mass_squared(const PreparedDiagram& p, int index) {
    const VertexLeg& end = end_of_line(p, index);
    return poly_variable(particle(leg_at(p, end.vertex, end.leg).particle).mass_name, 2);
}

// The momentum vector p^index as an index table: index paired with |m|,
// the sign of m in the coefficient.
OwnedTensor momentum_vector(int index, int momentum) {
    IndexTable table = empty_index_table();
    table.pair(index, -std::abs(momentum));
    return OwnedTensor(tensor_term(poly_constant(momentum < 0 ? -1 : 1), nullptr, index_table_payload(table)));
}

MassiveLine massive_line(const PreparedDiagram& p, int vertex, int leg) {
    const Leg& here = leg_at(p, vertex, leg);
    return {here.index, here.momentum, leg_at(p, here.far_vertex, here.far_leg).momentum};
}

// A massive line expands into its M^2 g part (the line stays an index
// line) and its -p p part (the momentum at both ends).  One variant per
// subset of the lines: the lines in the subset carry their momenta.
bool in_subset(unsigned subset, std::size_t line) { return (subset >> line & 1u) != 0; }
unsigned subset_count(std::size_t lines) { return 1u << lines; }

// The product of M^2 over the lines outside the subset.
Polynomial metric_factor(const PreparedDiagram& p, const std::vector<MassiveLine>& lines, unsigned subset) {
    ScratchPolynomial factor(poly_one());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (in_subset(subset, k)) continue;
        ScratchPolynomial m2(mass_squared(p, lines[k].index));
        ScratchPolynomial product(poly_mul(factor.get(), m2.get()));
        std::swap(factor.get(), product.get());
    }
    return factor.release();
}

// Strings in which the gamma of each line of the subset is the slashed
// momentum leaving that end (far: the far end's momentum).
OwnedTensor strings_with_momenta(TensorPolynomial s, const std::vector<MassiveLine>& lines, unsigned subset,
                                 bool far) {
    OwnedTensor result = copy_strings(s);
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (in_subset(subset, k)) {
            OwnedTensor p = momentum_vector(lines[k].index, far ? lines[k].far : lines[k].here);
            result.reset(substitute_vector(result.get(), p.get()));
        }
    return result;
}

// Index tables contracted with the momentum of each line of the subset.
OwnedTensor tables_with_momenta(TensorPolynomial t, const std::vector<MassiveLine>& lines, unsigned subset) {
    OwnedTensor result = copy_tables(t);
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (in_subset(subset, k)) {
            OwnedTensor p = momentum_vector(lines[k].index, lines[k].here);
            result.reset(tensor_product(result.get(), p.get()));
        }
    return result;
}

// ---- Loops -----------------------------------------------------------------

// The projector of a massless chiral line: L is 1 - gamma-5 on the first
// member of its pair, R the reverse.
std::string chirality_text(int p) {
    const int sign = chirality_sign(p);
    if (sign == 0) return "";
    return sign < 0 ? "*(1-G5)" : "*(1+G5)";
}

OwnedTensor rendered(const std::string& text, const LegLabels& labels) {
    TensorPolynomial t = repeated_lorentz_polynomial(text, labels, false);
    if (symbolic.parse.code != parse_ok) throw CalculationError("The numerator \"" + text + "\" of a fermion line does not parse");
    return OwnedTensor(t);
}

// V(w) times the numerator of the line by which the walk leaves w.
OwnedTensor vertex_and_line(const PreparedDiagram& p, const LoopVertex& at, const VertexParts& parts) {
    OwnedTensor numerator = fermion_numerator(p, at.vertex, at.leaving_leg);
    return OwnedTensor(string_product(parts[slot(at.vertex)], numerator.get()));
}

// The massive lines from at to vertices walked before it on its loop.
std::vector<MassiveLine> massive_lines_back(const PreparedDiagram& p, const LoopVertex& at) {
    std::vector<MassiveLine> lines;
    for (int l : at.same_loop_legs)
        if (l != 0 && is_massive_index(p, leg_at(p, at.vertex, l).index)) lines.push_back(massive_line(p, at.vertex, l));
    return lines;
}

// S T, the lines between T's vertex and S contracted: a plain vector as
// g, a massive one as M^2 g - p p, where the far end (in S) and this end
// (in T) carry the momentum leaving each, so their product is -p p.
OwnedTensor join_vertex(const PreparedDiagram& p, const LoopVertex& at, TensorPolynomial s, TensorPolynomial t,
                        LoopEnd end) {
    const std::vector<MassiveLine> lines = massive_lines_back(p, at);
    if (lines.empty()) return OwnedTensor(string_product(s, t, end));
    TermSum sum(symbolic.spinor_width);
    for (unsigned subset = 0; subset < subset_count(lines.size()); ++subset) {
        OwnedTensor before = strings_with_momenta(s, lines, subset, true);
        OwnedTensor here = strings_with_momenta(t, lines, subset, false);
        ScratchPolynomial factor(metric_factor(p, lines, subset));
        OwnedTensor variant(string_product(before.get(), here.get(), end));
        sum.add_times(variant.get(), factor.get(), nullptr);
    }
    return OwnedTensor(sum.take());
}

std::vector<MassiveLine> massive_legs(const PreparedDiagram& p, int vertex) {
    std::vector<MassiveLine> lines;
    for (int l = 1; l <= p.current.valence[slot(vertex)]; ++l)
        if (is_massive_index(p, leg_at(p, vertex, l).index)) lines.push_back(massive_line(p, vertex, l));
    return lines;
}

// The vectors of an attached vertex put into the loop's string: each
// massive line either as M^2 g, or with the vertex contracted with the
// momentum leaving it and the string given the far end's slashed momentum.
OwnedTensor attach_vertex(const PreparedDiagram& p, int vertex, TensorPolynomial s, const VertexParts& parts) {
    const std::vector<MassiveLine> lines = massive_legs(p, vertex);
    if (lines.empty()) return OwnedTensor(substitute_vector(s, parts[slot(vertex)]));
    TermSum sum(symbolic.spinor_width);
    for (unsigned subset = 0; subset < subset_count(lines.size()); ++subset) {
        OwnedTensor vectors = tables_with_momenta(parts[slot(vertex)], lines, subset);
        OwnedTensor strings = strings_with_momenta(s, lines, subset, true);
        ScratchPolynomial factor(metric_factor(p, lines, subset));
        OwnedTensor variant(substitute_vector(strings.get(), vectors.get()));
        sum.add_times(variant.get(), factor.get(), nullptr);
    }
    return OwnedTensor(sum.take());
}

bool has_gamma5(TensorPolynomial s) {
    for (; s; s = s->next)
        if (s->bytes()[1] != 0) return true;
    return false;
}

const FermionLoop& loop_record(const PreparedDiagram& p, int loop) {
    if (loop < 1 || loop > static_cast<int>(p.graph.loops.size())) throw CalculationError("No such fermion loop");
    return p.graph.loops[slot(loop - 1)];
}

// ---- Blocks ----------------------------------------------------------------

// Weight, open indices and neighbours from the vertices of each block: 2
// for a vertex on a loop (3 when the loop keeps gamma-5), 2 for each
// indexed leg (3 for a massive one).  A tensor-twin line carries index - 1
// as well.
void link_blocks(const PreparedDiagram& p, std::vector<Block>& blocks) {
    const auto block = blocks_of_vertices(p);
    for (int v = 1; v <= p.current.count; ++v) {
        Block& b = blocks[slot(block[slot(v)] - 1)];
        b.vertices.members.set(slot(v));
        if (int loop = p.graph.loop_of[slot(v)]; loop != 0) b.weight += blocks[slot(loop - 1)].levi_civita_sources ? 3 : 2;
        for (int l = 1; l <= p.current.valence[slot(v)]; ++l) {
            const Leg& leg = leg_at(p, v, l);
            if (leg.index == 0) continue;
            b.weight += is_massive_index(p, leg.index) ? 3 : 2;
            const int far_block = block[slot(leg.far_vertex)];
            if (far_block == block[slot(v)]) continue;
            b.open_indices.members.set(slot(leg.index));
            if (in_setofb(leg.index, p.tensor_indices)) b.open_indices.members.set(slot(leg.index - 1));
            b.neighbours.push_back(far_block);
        }
    }
}

std::string contraction_text(const ByteSet& common) {
    std::string text = "Indices contraction";
    for (int k = 1; k <= 15; ++k)
        if (in_setofb(k, common)) text += " L" + std::to_string(k);
    return text;
}

void show(const StageDisplay& show_stage, const std::string& text) {
    if (show_stage) show_stage(text);
}

// The size of a tensor polynomial: the monomials of its coefficients.
std::size_t monomial_count(TensorPolynomial t) {
    std::size_t count = 0;
    for (; t; t = t->next) count += poly_term_count(t->re) + poly_term_count(t->im);
    return count;
}

// A massive line between two blocks: its index and, for each block, the
// end of the line in it.
struct CommonLine {
    int index;
    VertexLeg in_a;
    VertexLeg in_b;
};

std::vector<CommonLine> massive_common_lines(const PreparedDiagram& p, const Block& a, const ByteSet& common) {
    std::vector<CommonLine> lines;
    for (int k = 1; k < 256; ++k)
        if (in_setofb(k, common) && is_massive_index(p, k)) {
            const VertexLeg& end = end_of_line(p, k);
            const Leg& leg = leg_at(p, end.vertex, end.leg);
            const VertexLeg far{leg.far_vertex, leg.far_leg};
            if (in_setofb(end.vertex, a.vertices)) lines.push_back({k, end, far});
            else lines.push_back({k, far, end});
        }
    return lines;
}

// A momentum as the sum of the independent external momenta: the
// coefficient of each, 1..n-1.
std::vector<int> external_sum(const PreparedDiagram& p, int momentum) {
    const std::size_t number = slot(std::abs(momentum));
    if (number >= p.graph.momenta.size()) throw CalculationError("A momentum outside the momentum table");
    std::vector<int> sum(static_cast<std::size_t>(p.external_count()), 0);
    for (int k : p.graph.momenta[number]) {
        if (slot(std::abs(k)) >= sum.size()) throw CalculationError("A momentum written through p_n");
        sum[slot(std::abs(k))] += (k < 0) == (momentum < 0) ? 1 : -1;
    }
    return sum;
}

// The momenta leaving the other legs of the vertex when they all are
// external lines and their sum is minus the momentum leaving along leg;
// none otherwise.
std::vector<int> external_legs_around(const PreparedDiagram& p, const VertexLeg& end) {
    const int n = p.external_count();
    std::vector<int> momenta;
    std::vector<int> balance = external_sum(p, leg_at(p, end.vertex, end.leg).momentum);
    for (int l = 1; l <= p.current.valence[slot(end.vertex)]; ++l) {
        if (l == end.leg) continue;
        const int m = leg_at(p, end.vertex, l).momentum;
        if (m == 0 || std::abs(m) > n) return {};
        momenta.push_back(m);
        const std::vector<int> part = external_sum(p, m);
        for (std::size_t k = 0; k < balance.size(); ++k) balance[k] += part[k];
    }
    if (std::any_of(balance.begin(), balance.end(), [](int c) { return c != 0; })) return {};
    return momenta;
}

// The momentum leaving a block along a massive line as the vector
// p^index.  At a vertex whose other legs are external lines it is written
// as minus the sum of their momenta, the ones the block's own tables carry:
// a current of massless external fermions contracted with it then cancels
// term by term (p-slash p-slash = p^2 = 0 next to each spinor), so that
// the p p part of the line is never multiplied out.  Both forms are the
// same vector; the scalar products they give differ at most by multiples
// of p_n^2 - m_n^2, which vanish when momentum conservation eliminates
// p(n-2).p(n-1), so the stored results stay the same.
OwnedTensor leaving_momentum(const PreparedDiagram& p, int index, const VertexLeg& end) {
    const std::vector<int> around = external_legs_around(p, end);
    if (around.empty()) return momentum_vector(index, leg_at(p, end.vertex, end.leg).momentum);
    OwnedTensor sum;
    for (int m : around) {
        TensorPolynomial term = momentum_vector(index, -m).release();
        TensorPolynomial total = sum.release();
        tensor_add(total, term, symbolic.index_width);
        sum.reset(total);
    }
    return sum;
}

// A block contracted with the momenta of every subset of the lines (the
// subset's bits), each subset made from the one without its highest line;
// the block itself stands for the empty subset.  The single lines come
// ready; a subset holding a line of `vanishing` stays 0.
class SubsetContractions {
public:
    SubsetContractions(TensorPolynomial block, std::vector<OwnedTensor> single_lines)
        : block_(block), by_subset_(subset_count(single_lines.size())) {
        for (std::size_t k = 0; k < single_lines.size(); ++k) by_subset_[1u << k] = std::move(single_lines[k]);
    }
    void fill(const std::vector<OwnedTensor>& momenta, unsigned vanishing) {
        for (unsigned subset = 1; subset < by_subset_.size(); ++subset) {
            if (subset & vanishing || std::has_single_bit(subset)) continue;
            const unsigned top = std::bit_floor(subset);
            TensorPolynomial rest = by_subset_[subset & ~top].get();
            if (rest) by_subset_[subset].reset(tensor_product(rest, momenta[slot(std::countr_zero(top))].get()));
        }
    }
    TensorPolynomial operator[](unsigned subset) const { return subset == 0 ? block_ : by_subset_[subset].get(); }

private:
    TensorPolynomial block_;
    std::vector<OwnedTensor> by_subset_;
};

// A B over their common indices; a massive line between them as
// M^2 g - p p: both blocks contracted with the momentum leaving their end,
// whose product is -p p.  Where one block contracted with a line's
// momentum is 0, no subset with that line contributes: the smaller block
// is tried first, so that the larger one is contracted only when needed.
OwnedTensor block_product(const PreparedDiagram& p, const Block& a, const Block& b, const ByteSet& common,
                          SingleLeviCivita single) {
    const std::vector<CommonLine> common_lines = massive_common_lines(p, a, common);
    if (common_lines.empty()) return OwnedTensor(tensor_product(a.value.get(), b.value.get(), single));
    const bool a_first = monomial_count(a.value.get()) <= monomial_count(b.value.get());
    std::vector<MassiveLine> lines;
    std::vector<OwnedTensor> at_a, at_b, single_a, single_b;
    unsigned vanishing = 0;
    for (const CommonLine& line : common_lines) {
        lines.push_back(massive_line(p, line.in_a.vertex, line.in_a.leg));
        at_a.push_back(leaving_momentum(p, line.index, line.in_a));
        at_b.push_back(leaving_momentum(p, line.index, line.in_b));
        auto contract_a = [&] { return OwnedTensor(tensor_product(a.value.get(), at_a.back().get())); };
        auto contract_b = [&] { return OwnedTensor(tensor_product(b.value.get(), at_b.back().get())); };
        OwnedTensor first = a_first ? contract_a() : contract_b();
        OwnedTensor second = first ? (a_first ? contract_b() : contract_a()) : OwnedTensor();
        if (!second) {
            vanishing |= 1u << (lines.size() - 1);
            first.reset();
        }
        single_a.push_back(a_first ? std::move(first) : std::move(second));
        single_b.push_back(a_first ? std::move(second) : std::move(first));
    }
    SubsetContractions left(a.value.get(), std::move(single_a)), right(b.value.get(), std::move(single_b));
    left.fill(at_a, vanishing);
    right.fill(at_b, vanishing);
    ContractionSum sum;
    for (unsigned subset = 0; subset < subset_count(lines.size()); ++subset) {
        if (subset & vanishing || !left[subset] || !right[subset]) continue;
        ScratchPolynomial factor(metric_factor(p, lines, subset));
        sum.add(left[subset], right[subset], single, factor.get(), 1);
    }
    return OwnedTensor(sum.take());
}

int levi_civita_sources(const std::vector<Block>& blocks) {
    return std::accumulate(blocks.begin(), blocks.end(), 0,
                           [](int sum, const Block& b) { return sum + b.levi_civita_sources; });
}

}  // namespace

int chirality_sign(int p) {
    const char mark = particle(p).aux;
    if (mark != 'L' && mark != 'R') return 0;
    return (mark == 'L') == is_first_fermion(p) ? -1 : 1;
}

VertexBlocks blocks_of_vertices(const PreparedDiagram& p) {
    VertexBlocks block = p.graph.loop_of;
    for (std::size_t k = 0; k < p.graph.loops.size(); ++k)
        for (int v : p.graph.loops[k].attached) block[slot(v)] = static_cast<int>(k) + 1;
    int next = static_cast<int>(p.graph.loops.size());
    for (int v = 1; v <= p.current.count; ++v)
        if (block[slot(v)] == 0) block[slot(v)] = ++next;
    return block;
}

std::vector<Block> block_outline(const PreparedDiagram& prepared, const std::vector<bool>& levi_civita_loops) {
    if (levi_civita_loops.size() != prepared.graph.loops.size())
        throw CalculationError("Traces and fermion loops differ in number");
    std::vector<Block> blocks(levi_civita_loops.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) blocks[k].levi_civita_sources = levi_civita_loops[k] ? 1 : 0;
    const VertexBlocks block = blocks_of_vertices(prepared);
    for (int v = 1; v <= prepared.current.count; ++v)
        if (block[slot(v)] > static_cast<int>(levi_civita_loops.size())) blocks.emplace_back();
    link_blocks(prepared, blocks);
    return blocks;
}

std::vector<BlockLinks> block_links(const std::vector<Block>& blocks) {
    std::vector<BlockLinks> links;
    for (const Block& b : blocks) links.push_back({b.weight, b.neighbours});
    return links;
}

OwnedTensor fermion_numerator(const PreparedDiagram& prepared, int vertex, int leg) {
    const Leg& line = leg_at(prepared, vertex, leg);
    const Particle& fermion = particle(line.particle);
    std::string text = "G(p" + std::to_string(leg) + ")";
    if (fermion.mass_name != "0") text += "+" + fermion.mass_name;
    else text += chirality_text(line.particle);
    LegLabels labels;
    labels.momentum[slot(leg - 1)] = line.momentum;
    return rendered(text, labels);
}

LoopTrace loop_trace(const PreparedDiagram& prepared, int loop, const VertexParts& parts) {
    const FermionLoop& walked = loop_record(prepared, loop);
    if (walked.vertices.empty()) throw CalculationError("A fermion loop without vertices");
    OwnedTensor s = vertex_and_line(prepared, walked.vertices.front(), parts);
    for (std::size_t j = 1; j < walked.vertices.size(); ++j) {
        OwnedTensor t = vertex_and_line(prepared, walked.vertices[j], parts);
        const LoopEnd end = j + 1 == walked.vertices.size() ? LoopEnd::closed : LoopEnd::open;
        s = join_vertex(prepared, walked.vertices[j], s.get(), t.get(), end);
    }
    for (int v : walked.attached) s = attach_vertex(prepared, v, s.get(), parts);
    LoopTrace result;
    result.gamma5 = has_gamma5(s.get());
    result.trace.reset(trace(s.get()));
    return result;
}

std::vector<Block> form_blocks(const PreparedDiagram& prepared, const VertexParts& parts,
                               std::vector<LoopTrace> traces) {
    std::vector<bool> levi_civita_loops;
    for (const LoopTrace& t : traces) levi_civita_loops.push_back(t.gamma5);
    std::vector<Block> blocks = block_outline(prepared, levi_civita_loops);
    for (std::size_t k = 0; k < traces.size(); ++k) blocks[k].value = std::move(traces[k].trace);
    const VertexBlocks block = blocks_of_vertices(prepared);
    for (int v = 1; v <= prepared.current.count; ++v)
        if (block[slot(v)] > static_cast<int>(traces.size()))
            blocks[slot(block[slot(v)] - 1)].value = copy_tables(parts[slot(v)]);
    return blocks;
}

void contract_blocks(const PreparedDiagram& prepared, std::vector<Block>& blocks, BlockPair pair,
                     const StageDisplay& show_stage) {
    const int lower = std::min(pair.first, pair.second), upper = std::max(pair.first, pair.second);
    if (lower < 1 || upper > static_cast<int>(blocks.size()) || lower == upper)
        throw CalculationError("Contraction of blocks that do not exist");
    Block& a = blocks[slot(lower - 1)];
    Block& b = blocks[slot(upper - 1)];
    const ByteSet common = setofb_intersection(a.open_indices, b.open_indices);
    show(show_stage, contraction_text(common));
    const bool last_sources = a.levi_civita_sources + b.levi_civita_sources == levi_civita_sources(blocks);
    const SingleLeviCivita single = prepared.levi_civita && last_sources ? SingleLeviCivita::drop : SingleLeviCivita::keep;
    a.value = block_product(prepared, a, b, common, single);
    a.open_indices = setofb_difference(setofb_union(a.open_indices, b.open_indices), common);
    a.vertices = setofb_union(a.vertices, b.vertices);
    a.levi_civita_sources += b.levi_civita_sources;
    b = Block{};
}

TensorPolynomial contract_subdiagram(const PreparedDiagram& prepared, const VertexParts& parts,
                                     const StageDisplay& show_stage) {
    show(show_stage, "Fermion loops calculation");
    std::vector<LoopTrace> traces;
    for (int loop = 1; loop <= static_cast<int>(prepared.graph.loops.size()); ++loop)
        traces.push_back(loop_trace(prepared, loop, parts));
    std::vector<Block> blocks = form_blocks(prepared, parts, std::move(traces));
    if (blocks.empty()) throw CalculationError("A subdiagram without blocks");
    for (BlockPair pair : contraction_order(block_links(blocks))) contract_blocks(prepared, blocks, pair, show_stage);
    return blocks.front().value.release();
}
