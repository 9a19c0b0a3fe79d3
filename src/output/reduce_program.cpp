// The REDUCE program and the ghost overview (see reduce_program.h): the
// file of one squared diagram is written section by section through the
// line writer with target 'R', from the calculation's own preparation,
// factors, fermion loops, blocks and contraction order.
#include "output/reduce_program.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/calculation_error.h"
#include "algebra/contraction_order.h"
#include "algebra/parser.h"
#include "algebra/sets.h"
#include "algebra/symbolic_state.h"
#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "calculation/colour.h"
#include "calculation/diagram_factors.h"
#include "calculation/loops.h"
#include "calculation/preparation.h"
#include "diagrams/decode.h"
#include "diagrams/diagram_files.h"
#include "diagrams/diagram_tree.h"
#include "model/factor.h"
#include "model/lorentz.h"
#include "model/particles.h"
#include "output/output_state.h"
#include "output/output_text.h"

namespace {

std::size_t slot(int k) { return static_cast<std::size_t>(k); }

std::string numbered(const char* format, int k) {
    char text[32];
    std::snprintf(text, sizeof text, format, k);
    return text;
}

std::string vrt(int k) { return numbered("Vrt_%d", k); }

// A momentum as it leaves its vertex: "P3", or "(-P3)" against the label's direction.
std::string momentum_text(int label) { return label < 0 ? numbered("(-P%d)", -label) : numbered("P%d", label); }

const std::string& mass_name(int p) { return particle(p).mass_name; }

bool is_fermion(int p) { return particle(p).spin % 2 == 1; }

// --- The diagram and its factors ----------------------------------------------------

// A squared diagram made ready for its file: decoded with its colour factor,
// the subdiagrams expanded, the graph analysed and the loops' gamma-5 flags
// set; with the common factor and each subdiagram's relative factor.
struct ProgramDiagram {
    SquaredRecord record;
    SquaredDiagram decoded;
    std::optional<PreparedDiagram> prepared;  // none when the colour factor vanishes
    FactorMonomial common;
    std::vector<FactorMonomial> relative;
};

ProgramDiagram prepare_program_diagram(const SquaredRecord& record, const TreeShape& shape) {
    ProgramDiagram d;
    d.record = record;
    d.decoded = decode_squared(record, shape);
    CWTarG(d.decoded);
    if (d.decoded.colour_numerator == 0) return d;
    d.prepared = prepare_diagram(d.decoded, shape);
    PreparedDiagram& p = *d.prepared;
    if (p.subdiagrams.empty()) return d;
    mark_gamma5_loops(p);
    std::vector<FactorMonomial> products;
    for (const Subdiagram& sub : p.subdiagrams) {
        apply_subdiagram(p, sub);
        products.push_back(vertex_factors(p));
    }
    d.common = common_factor(products);
    d.relative = relative_factors(products, d.common);
    return d;
}

// The factors block of a file, shared with the overview: the diagram's
// symmetry, polarisation-average, fermion-sign and colour factors.
void write_factors(const SquaredDiagram& d) {
    const IncomingAverage average = incoming_average(d);
    out_printf("%%---------- Factors ---------------\n");
    out_printf(" SymmFact:=%d/%d$    %% Diagram symmerty factor\n", d.interference, d.weight);
    out_printf(" AverFact:=1/%d$       %% Normalization factor of polarization average\n", average.states);
    out_printf(" FermFact:=%s$      %% (-1)**(number of in-fermion particles)\n", average.odd_fermions ? "-1" : "1");
    out_printf(" ColorFact:=%d/%d$    %%  QCD color weight of diagram  \n", d.colour_numerator, d.colour_denominator);
    out_printf("%%\n");
}

// --- The text of a vertex -----------------------------------------------------------

// The Lorentz part of vertex v of the applied subdiagram as REDUCE text; a
// three-gluon vertex with the sign of its leg arrangement.
std::string vertex_text(const PreparedDiagram& p, int v) {
    const AppliedVertex& av = p.vertex(v);
    const std::string text = lorentz_reduce_text(av.lagrangian->lorentz, vertex_labels(p, v), av.reverse);
    if (symbolic.parse.code != parse_ok)
        throw StageFailed("The Lorentz part \"" + av.lagrangian->lorentz + "\" of vertex " + std::to_string(v) +
                          " cannot be written for REDUCE");
    switch (octet_vertex_sign(p, v)) {
    case 1: return "(" + text + ")";
    case -1: return "(-1)*(" + text + ")";
    default: return text;
    }
}

// A text as a factor of a product: a sum in parentheses.
std::string as_factor(const std::string& text) {
    int depth = 0;
    for (std::size_t k = 1; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && (c == '+' || c == '-') && text[k - 1] != '*' && text[k - 1] != '/') return "(" + text + ")";
    }
    return text;
}

// The numerator of the fermion line by which a loop's walk leaves the
// vertex: p-slash, with the mass, or with the chirality projector.
std::string fermion_line_text(const PreparedDiagram& p, int v, int leg) {
    const Leg& line = p.current.leg(v, leg);
    const std::string slash = "G(ln," + momentum_text(line.momentum) + ")";
    if (mass_name(line.particle) != "0") return "(" + slash + "+" + mass_name(line.particle) + ")";
    switch (chirality_sign(line.particle)) {
    case -1: return slash + "*(1-G(ln,A))/2";
    case 1: return slash + "*(1+G(ln,A))/2";
    default: return slash;
    }
}

// --- Contraction ---------------------------------------------------------------------

// One side of a contraction: its variable and the vertices it holds.
struct Side {
    int number = 0;
    std::vector<int> vertices;
    bool holds(int v) const { return std::find(vertices.begin(), vertices.end(), v) != vertices.end(); }
};

std::vector<int> members(const ByteSet& set) {
    std::vector<int> list;
    for (int k = 1; k < 256; ++k)
        if (in_setofb(k, set)) list.push_back(k);
    return list;
}

// " Index m.. $ target:=left*right$", one more Index line and assignment
// for every further index, then " RemInd" of them all.
void product_step(const std::string& target, const std::string& left, const std::string& right,
                  const std::vector<int>& indices) {
    if (!indices.empty()) out_printf(" Index m%d$\n", indices.front());
    out_printf(" %s:=%s*%s$\n", target.c_str(), left.c_str(), right.c_str());
    for (std::size_t k = 1; k < indices.size(); ++k) {
        out_printf(" Index m%d$\n", indices[k]);
        out_printf(" %s:=%s$\n", target.c_str(), target.c_str());
    }
    if (indices.empty()) return;
    out_printf(" RemInd  ");
    for (std::size_t k = 0; k < indices.size(); ++k) out_printf(k ? ",m%d" : "m%d", indices[k]);
    out_printf("$\n");
}

class ContractionWriter {
public:
    explicit ContractionWriter(const PreparedDiagram& prepared) : p_(prepared) {}

    // The contraction step: Vrt_a * Vrt_b over the indices into the
    // lower-numbered variable, the other cleared.  A massive line among
    // them enters as g - q q / M^2: for every non-empty subset of those
    // lines both sides have the lines' indices replaced by the momentum
    // over the mass, seen from each side (so their product is -q q / M^2).
    void contract(Side& a, Side& b, const ByteSet& indices) {
        Side& low = a.number < b.number ? a : b;
        Side& high = a.number < b.number ? b : a;
        const std::string target = vrt(low.number);
        const std::vector<int> all = members(indices);
        std::vector<int> massive;
        for (int k : all)
            if (in_setofb(k, p_.massive_indices)) massive.push_back(k);
        if (massive.empty()) {
            product_step(target, vrt(a.number), vrt(b.number), all);
        } else {
            product_step("Vrt_0", vrt(a.number), vrt(b.number), all);
            for (unsigned subset = 1; subset < 1u << massive.size(); ++subset) {
                out_printf(" Vrt_L:=%s$   Vrt_R:=%s$\n", vrt(a.number).c_str(), vrt(b.number).c_str());
                std::vector<int> rest = all;
                for (std::size_t m = 0; m < massive.size(); ++m) {
                    if ((subset >> m & 1u) == 0) continue;
                    out_printf(" Vrt_L:=(Vrt_L where %s)$\n", replacement(massive[m], a).c_str());
                    out_printf(" Vrt_R:=(Vrt_R where %s)$\n", replacement(massive[m], b).c_str());
                    rest.erase(std::find(rest.begin(), rest.end(), massive[m]));
                }
                product_step("Vrt_0", "Vrt_0 + Vrt_L", "Vrt_R", rest);
                out_printf(" Clear Vrt_L $    Clear Vrt_R $\n");
            }
            out_printf(" %s:=Vrt_0 $    Clear Vrt_0 $\n", target.c_str());
        }
        out_printf(" Clear %s$\n", vrt(high.number).c_str());
        low.vertices.insert(low.vertices.end(), high.vertices.begin(), high.vertices.end());
        high.vertices.clear();
    }

private:
    // "m3=>(q)/M": the index of a massive line replaced by the momentum
    // that enters the side's end of the line, over the line's mass.  At a
    // vertex with a fermion leg that momentum is written as the sum of the
    // momenta leaving by the vertex's other legs.
    std::string replacement(int index, const Side& side) const {
        const IndexedLine& line = p_.graph.index_lines.at(index);
        const VertexLeg end = side.holds(line.first.vertex) ? line.first : line.second;
        const Leg& leg = p_.current.leg(end.vertex, end.leg);
        std::string momentum;
        if (has_fermion_leg(end.vertex)) {
            for (int l = 1; l <= p_.current.valence[slot(end.vertex)]; ++l)
                if (l != end.leg)
                    momentum += (momentum.empty() ? "" : "+") + momentum_text(p_.current.leg(end.vertex, l).momentum);
        } else {
            momentum = momentum_text(-leg.momentum);
        }
        return numbered("m%d=>(", index) + momentum + ")/" + mass_name(leg.particle);
    }

    bool has_fermion_leg(int v) const {
        for (int l = 1; l <= p_.current.valence[slot(v)]; ++l)
            if (is_fermion(p_.current.leg(v, l).particle)) return true;
        return false;
    }

    const PreparedDiagram& p_;
};

// The indices of the legs of vertex v in the list (0 for none), a
// tensor-twin line with its second index.
ByteSet leg_indices(const PreparedDiagram& p, int v, const std::vector<int>& legs) {
    ByteSet set;
    for (int l : legs) {
        if (l == 0) continue;
        const int index = p.current.leg(v, l).index;
        if (index == 0) continue;
        set.members.set(slot(index));
        if (in_setofb(index, p.tensor_indices)) set.members.set(slot(index - 1));
    }
    return set;
}

std::vector<int> all_legs(const PreparedDiagram& p, int v) {
    std::vector<int> legs;
    for (int l = 1; l <= p.current.valence[slot(v)]; ++l) legs.push_back(l);
    return legs;
}

// --- One subdiagram -------------------------------------------------------------------

// Writes the vertices, loops and contractions of the applied subdiagram,
// which leave its value in Vrt_1.
class SubdiagramWriter {
public:
    explicit SubdiagramWriter(const PreparedDiagram& prepared) : p_(prepared), contraction_(prepared) {
        for (int v = 1; v <= p_.current.count; ++v) texts_[slot(v)] = vertex_text(p_, v);
    }

    void write() {
        const int loops = static_cast<int>(p_.graph.loops.size());
        for (int i = 1; i <= loops; ++i) write_loop(i);
        out_printf("%%\n");
        write_blocks();
        write_tensor_lines();
        out_printf("%%\n");
    }

private:
    int gamma5_loops() const {
        return static_cast<int>(std::count_if(p_.graph.loops.begin(), p_.graph.loops.end(),
                                              [](const FermionLoop& loop) { return loop.gamma5; }));
    }

    // Loop i: its vertices multiplied up in walking order (each with the
    // numerator of the line leaving it), the lines exchanged inside the
    // loop contracted as their second end comes in, then the attached
    // vertices, and the trace.
    void write_loop(int i) {
        const FermionLoop& loop = p_.graph.loops[slot(i - 1)];
        out_printf("%%------- Fermion loop calculation ------- \n");
        out_printf(" NoSpur ln$\n");
        for (std::size_t j = 0; j < loop.vertices.size(); ++j) {
            const LoopVertex& at = loop.vertices[j];
            if (p_.vertex(at.vertex).reverse) out_printf("%% reversed vertex\n");
            out_printf(" Vrt_%d:=%s*%s$\n", i + static_cast<int>(j), as_factor(texts_[slot(at.vertex)]).c_str(),
                       fermion_line_text(p_, at.vertex, at.leaving_leg).c_str());
        }
        Side first{i, {loop.vertices.front().vertex}};
        for (std::size_t j = 1; j < loop.vertices.size(); ++j) {
            const LoopVertex& at = loop.vertices[j];
            Side next{i + static_cast<int>(j), {at.vertex}};
            contraction_.contract(first, next, leg_indices(p_, at.vertex, {at.same_loop_legs[0], at.same_loop_legs[1]}));
        }
        if (gamma5_loops() == 1 && loop.gamma5) out_printf(" Vrt_%d:=Sub(A=0*A,Vrt_%d)$\n", i, i);
        for (int v : loop.attached) {
            out_printf("Vrt_%d:=%s$\n", i + 1, texts_[slot(v)].c_str());
            Side attached{i + 1, {v}};
            contraction_.contract(first, attached, leg_indices(p_, v, all_legs(p_, v)));
        }
        out_printf(" Spur ln $\n");
        out_printf(" Vrt_%d:=-4*Vrt_%d$\n", i, i);
        out_printf("%%\n");
        out_printf(" Fl%d:=Vrt_%d$\n", i, i);
        out_printf("%%\n");
        loop_vertices_.push_back(first.vertices);
    }

    // The loops and the vertices on none as blocks, contracted pair by pair
    // in the calculation's order.
    void write_blocks() {
        const int loops = static_cast<int>(p_.graph.loops.size());
        for (int i = 1; i <= loops; ++i) {
            const std::string k = std::to_string(i);
            out_printf(" Vrt_%s:=Fl%s$", k.c_str(), k.c_str());
            out_printf(" Clear Fl%s$\n", k.c_str());
        }
        std::vector<bool> levi_civita_loops;
        for (const FermionLoop& loop : p_.graph.loops) levi_civita_loops.push_back(p_.levi_civita && loop.gamma5);
        std::vector<Block> blocks = block_outline(p_, levi_civita_loops);
        std::vector<Side> sides(blocks.size());
        const VertexBlocks block_of = blocks_of_vertices(p_);
        for (std::size_t b = 0; b < blocks.size(); ++b) sides[b].number = static_cast<int>(b) + 1;
        for (int i = 0; i < loops; ++i) sides[slot(i)].vertices = loop_vertices_[slot(i)];
        for (int v = 1; v <= p_.current.count; ++v)
            if (block_of[slot(v)] > loops) {
                sides[slot(block_of[slot(v)] - 1)].vertices.push_back(v);
                out_printf(" Vrt_%d:=%s$\n", block_of[slot(v)], texts_[slot(v)].c_str());
            }
        int sources = 0;
        for (const Block& b : blocks) sources += b.levi_civita_sources;
        bool split_done = false;
        for (const BlockPair& pair : contraction_order(block_links(blocks))) {
            Block& a = blocks[slot(pair.first - 1)];
            Block& b = blocks[slot(pair.second - 1)];
            const ByteSet common = setofb_intersection(a.open_indices, b.open_indices);
            Side& sa = sides[slot(pair.first - 1)];
            Side& sb = sides[slot(pair.second - 1)];
            if (!split_done && sources > 0 && a.levi_civita_sources + b.levi_civita_sources == sources) {
                contract_in_parts(sa, sb, common);
                split_done = true;
            } else {
                contraction_.contract(sa, sb, common);
            }
            Block& low = pair.first < pair.second ? a : b;
            Block& high = pair.first < pair.second ? b : a;
            low.open_indices = setofb_difference(setofb_union(a.open_indices, b.open_indices), common);
            low.levi_civita_sources = a.levi_civita_sources + b.levi_civita_sources;
            high = Block{};
        }
    }

    // The pair that holds every gamma-5 loop: its real and imaginary parts
    // contracted apart and added, so that the products of one real and one
    // imaginary part (a single Levi-Civita symbol) drop out.
    void contract_in_parts(Side& a, Side& b, const ByteSet& common) {
        const int low = std::min(a.number, b.number);
        const std::vector<int> first_vertices = a.vertices, second_vertices = b.vertices;
        out_printf(" Vrt_1r:=(Vrt_%d where i=>0 )$\n", a.number);
        out_printf("Vrt_%d:=Vrt_%d-Vrt_1r $\n", a.number, a.number);
        out_printf(" Vrt_2r:=(Vrt_%d where i=>0)$\n", b.number);
        out_printf("Vrt_%d:=Vrt_%d-Vrt_2r $\n", b.number, b.number);
        contraction_.contract(a, b, common);
        out_printf("Vrt_Tmp:=Vrt_%d$\n", low);
        out_printf("Vrt_%d:=Vrt_1r $    Clear Vrt_1r $  \n", a.number);
        out_printf("Vrt_%d:=Vrt_2r $    Clear Vrt_2r $  \n", b.number);
        a.vertices = first_vertices;
        b.vertices = second_vertices;
        contraction_.contract(a, b, common);
        out_printf("Vrt_%d:=Vrt_%d+Vrt_Tmp $  Clear Vrt_Tmp $\n", low, low);
    }

    // The auxiliary field of the four-gluon vertex has the propagator 1/M^2
    // in place of 1/(M^2 - p^2).
    void write_tensor_lines() {
        for (int v = 1; v <= p_.current.count; ++v)
            for (int l = 1; l <= p_.current.valence[slot(v)]; ++l) {
                const Leg& leg = p_.current.leg(v, l);
                if (leg.momentum <= 0 || particle(leg.particle).aux != 't') continue;
                const char* mass = mass_name(leg.particle).c_str();
                if (is_hidden(base_particle(leg.particle))) out_printf("Vrt_1:=Vrt_1*(%s**2)$ \n", mass);
                else out_printf("Vrt_1:=Vrt_1*(%s**2-p%d.p%d)$ \n", mass, leg.momentum, leg.momentum);
            }
    }

    const PreparedDiagram& p_;
    ContractionWriter contraction_;
    std::array<std::string, SquaredDiagram::max_vertices + 1> texts_;
    std::vector<std::vector<int>> loop_vertices_;  // the vertices of each loop block, attached ones included
};

// --- One file ---------------------------------------------------------------------------

void write_zero(const char* why) {
    out_printf("%%-------  %s --------\n", why);
    out_printf("totFactor_:=0$\n");
    out_printf("numerator_:=0$\n");
    out_printf("denominator_:=1$\n");
}

void write_variables(const PreparedDiagram& p) {
    out_printf("%% ----------- VARIABLES ------------------ \n");
    out_printf(" vector  A,p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,p11,p12,ZERO_;\n");
    out_printf(" vector  m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16;\n");
    out_printf("%%\n");
    out_printf("%%--------- Mass shell declarations -----------\n");
    for (int i = 1; i <= p.external_count(); ++i)
        out_printf(" MASS  P%d = %s$  MSHELL P%d$\n", i, p.graph.masses[slot(i)].c_str(), i);
    out_printf("%%\n");
    out_printf("operator propDen$\n");
}

// Every momentum written through the independent external ones.
void write_momentum_substitutions(const PreparedDiagram& p) {
    out_printf("%%-------- Moment substitutions --------\n");
    for (int k = 1; k <= std::min(12, p.graph.momentum_count()); ++k) {
        const std::vector<int>& sum = p.graph.momenta[slot(k)];
        if (sum.size() < 2) continue;
        out_printf(" Let  p%d = ", k);
        for (int e : sum) out_printf(e < 0 ? "-p%d" : "+p%d", std::abs(e));
        out_printf("$\n");
    }
    out_printf(" Let Sqrt2=sqrt(2)$\n");
    out_printf("%%\n");
}

// Internal lines of hidden particles give 1/M^2 to the total factor, the
// others their propagators; a t-channel line of a collision has no width.
void write_denominator(const PreparedDiagram& p) {
    const SquaredDiagram& d = p.diagram;
    std::vector<std::string> factors;
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= d.valence[slot(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.momentum <= 0 || leg.flags != 0) continue;
            const Particle& q = particle(leg.particle);
            if (is_hidden(leg.particle)) {
                out_printf("totFactor_:=totFactor_/%s**2$\n", q.mass_name.c_str());
                continue;
            }
            const bool t_channel = p.shape.incoming == 2 && incoming_behind(d, v, l) == 1;
            factors.push_back("propDen(p" + std::to_string(leg.momentum) + "," + q.mass_name + "," +
                              (t_channel ? std::string("0") : q.width_name) + ")");
        }
    out_printf("denominator_:=");
    if (factors.empty()) out_printf("1");
    for (std::size_t k = 0; k < factors.size(); ++k) out_printf(k ? "*%s" : "%s", factors[k].c_str());
    out_printf("$\n");
}

void write_numerator(ProgramDiagram& d) {
    PreparedDiagram& p = *d.prepared;
    out_printf("numerator_:=0$\n");
    for (std::size_t s = 0; s < p.subdiagrams.size(); ++s) {
        const Subdiagram& sub = p.subdiagrams[s];
        apply_subdiagram(p, sub);
        out_printf("%%  diagram  number =   %d\n", sub.number);
        write_diagram_picture(d.record, '%');
        out_printf("  GhostFact:=%d$\n", subdiagram_sign(p, sub));
        SubdiagramWriter(p).write();
        out_printf(" numerator_:=numerator_ +(%s)*GhostFact*Vrt_1 $\n", factor_text(d.relative[s]).c_str());
        out_printf(" Clear Vrt_1,GhostFact$\n");
        out_printf("%%\n");
    }
}

void write_program_body(ProgramDiagram& d, StageProgress<ReduceProgramReport>& progress,
                        ReduceProgramReport& report) {
    if (d.decoded.colour_numerator == 0) return write_zero("Zero color factor");
    PreparedDiagram& p = *d.prepared;
    if (p.subdiagrams.empty()) return write_zero("non-existent diagram");
    report.subdiagrams = static_cast<int>(p.subdiagrams.size());
    report.changed = ReduceProgramReport::Part::subdiagrams;
    progress.report(report);
    out_printf("%% The total number of diagrams %d\n", report.subdiagrams);
    write_variables(p);
    write_factors(d.decoded);
    out_printf("totFactor_:=%s$\n", factor_text(d.common).c_str());
    out_printf("totFactor_:=totFactor_*SymmFact*AverFact*FermFact*ColorFact$\n");
    write_momentum_substitutions(p);
    write_numerator(d);
    write_denominator(p);
    out_printf(" Clear p%d", p.external_count() + 1);
    for (int k = p.external_count() + 2; k <= 12; ++k) out_printf(",p%d", k);
    out_printf("$\n");
    out_printf("%%\n");
}

// The diagram made ready, a calculation error said as the stage's failure.
ProgramDiagram ready_diagram(const SquaredRecord& record, const TreeShape& shape, const std::string& which) {
    try {
        return prepare_program_diagram(record, shape);
    } catch (const CalculationError& error) {
        throw StageFailed("The REDUCE program of " + which + " cannot be written: " + error.what());
    }
}

std::optional<SquaredRecord> read_record(std::FILE* file, long at) {
    Bytes bytes(SquaredRecord::size);
    if (std::fseek(file, at * static_cast<long>(SquaredRecord::size), SEEK_SET) != 0) return std::nullopt;
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
    return SquaredRecord::decode(bytes);
}

struct ClosedFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, ClosedFile>;

InputFile open_squared_records() {
    const std::string path = tmp_file("csproces.tp");
    InputFile file(open_unlinked(path, "rb"));
    if (!file) throw DamagedFile(path, "it cannot be opened");
    return file;
}

// A file being written outside results: the output goes to it until it is
// renamed into place or the writing ends with an error.
class ViewOutput {
public:
    explicit ViewOutput(const std::string& path) : file_(path) {
        output.target = target::reduce;
        output.file = file_.file();
        output.current = &file_;
        output.column = 1;
    }
    ViewOutput(const ViewOutput&) = delete;
    ViewOutput& operator=(const ViewOutput&) = delete;
    ~ViewOutput() {
        output.file = nullptr;
        output.current = nullptr;
    }
    void commit() {
        finish_output();
        file_.commit();
    }

private:
    SafeFile file_;
};

// The Lagrangian vertices of the applied subdiagram, by their fields.
void write_vertex_fields(const PreparedDiagram& p) {
    out_printf("  vertices:");
    for (int v = 1; v <= p.current.count; ++v) {
        const Vertex& lagrangian = *p.vertex(v).lagrangian;
        out_printf(" (");
        for (std::size_t k = 0; k < 4 && lagrangian.particles[k] != 0; ++k)
            out_printf(k ? ",%s" : "%s", particle(lagrangian.particles[k]).name.c_str());
        out_printf(")");
    }
    out_printf("\n");
}

}  // namespace

int write_reduce_program(const ProcessData& process, StageProgress<ReduceProgramReport>& progress) {
    const TreeShape shape{process.incoming, process.outgoing_count};
    const std::vector<SubprocessLine> lines = check_squared_files(process);
    InputFile records = open_squared_records();
    ReduceProgramReport report;
    progress.report(report);
    bool stopped = false;
    for (const SubprocessLine& line : lines) {
        for (int k = 1; k <= line.total() && !stopped; ++k) {
            const std::optional<SquaredRecord> record = read_record(records.get(), line.first + k - 1);
            if (!record) throw DamagedFile(tmp_file("csproces.tp"), "a record of its subprocesses is missing");
            if (record->status == diagram_status::deleted) continue;
            report.diagram = k;
            report.changed = ReduceProgramReport::Part::diagram;
            progress.report(report);
            const std::string name = numbered("p%d_", line.number) + std::to_string(k) + ".red";
            ProgramDiagram diagram = ready_diagram(*record, shape, "results/" + name);
            OutputFiles files;
            output.target = target::reduce;
            start_output(files, name);
            write_banner('%');
            out_printf("%%\n");
            write_program_body(diagram, progress, report);
            out_printf("End$\n");
            finish_output();
            files.commit();
            ++report.written;
            report.changed = ReduceProgramReport::Part::written;
            progress.report(report);
            stopped = progress.stop_requested();
        }
        if (stopped) break;
    }
    report.changed = ReduceProgramReport::Part::done;
    progress.report(report);
    return stopped ? 0 : 1;
}

GhostView write_ghost_view(const ProcessData& process, long record_number, const std::string& path) {
    const TreeShape shape{process.incoming, process.outgoing_count};
    InputFile records = open_squared_records();
    const std::optional<SquaredRecord> record = read_record(records.get(), record_number);
    if (!record || !squared_record_fits(*record, shape))
        throw DamagedFile(tmp_file("csproces.tp"), "record " + std::to_string(record_number + 1) + " is not one of squaring");
    ProgramDiagram d = ready_diagram(*record, shape, "the ghost view");
    ViewOutput view(path);
    write_banner('%');
    GhostView outcome = GhostView::written;
    if (d.decoded.colour_numerator == 0) {
        out_printf("Color weight equal zero \n");
        outcome = GhostView::zero_colour;
    } else if (d.prepared->subdiagrams.empty()) {
        out_printf("Diagrams of this type are absent\n");
        outcome = GhostView::absent;
    } else {
        PreparedDiagram& p = *d.prepared;
        write_factors(d.decoded);
        out_printf(" total number diagrams of this type is  %u\n", static_cast<unsigned>(p.subdiagrams.size()));
        for (const Subdiagram& sub : p.subdiagrams) {
            apply_subdiagram(p, sub);
            out_printf("  diagrams number =   %u\n", static_cast<unsigned>(sub.number));
            write_diagram_picture(d.record, ' ');
            write_vertex_fields(p);
            out_printf("  GhostFact:=%d$\n", sub.sign);
        }
    }
    out_printf("End$\n");
    view.commit();
    return outcome;
}
