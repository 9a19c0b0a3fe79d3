// Applying a subdiagram and setting up the numerator's symbol table, the
// tensor widths and the scalar-product table of a squared diagram.
#include "calculation/preparation.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>

#include "algebra/calculation_error.h"
#include "algebra/polynomial.h"
#include "algebra/scalar_products.h"
#include "algebra/symbol_table.h"
#include "algebra/symbolic_state.h"
#include "algebra/tensor.h"
#include "calculation/vertex_match.h"
#include "model/lorentz_type.h"
#include "model/parameters.h"
#include "model/particles.h"

namespace {

int valence(const SquaredDiagram& d, int v) { return d.valence[static_cast<std::size_t>(v)]; }

void substitute_particles(PreparedDiagram& p, const Subdiagram& s) {
    p.current = p.diagram;
    p.tensor_indices = {};
    for (int v = 1; v <= p.current.count; ++v)
        for (int l = 1; l <= valence(p.current, v); ++l) {
            int code = s.code(v, l);
            if (code == substitution::plain) continue;
            if (code > substitution::goldstone) throw CalculationError("A subdiagram with an unchosen line");
            Leg& leg = p.current.leg(v, l);
            leg.particle += code;
            if (code == substitution::tensor) p.tensor_indices.members.set(static_cast<std::size_t>(leg.index));
            else leg.index = 0;  // ghosts and Goldstone bosons are scalars
        }
    p.massive_indices = setofb_difference(p.graph.massive_vector_indices, p.tensor_indices);
}

void select_lagrangian_vertices(PreparedDiagram& p) {
    for (int v = 1; v <= p.current.count; ++v) {
        LegParticles leaving = leaving_particles(p.current, v);
        const Vertex* lagrangian = find_lagrangian_vertex(entering_key(leaving));
        if (!lagrangian) throw CalculationError("Vertex " + std::to_string(v) + " of a subdiagram is not in the Lagrangian");
        p.vertices[static_cast<std::size_t>(v)] = {lagrangian, leg_map(leaving, *lagrangian), false};
    }
}

// The table column (1..4) that diagram leg l fills.
int column_of(const AppliedVertex& vertex, int l) {
    auto at = std::find(vertex.leg_map.begin(), vertex.leg_map.end(), l);
    return static_cast<int>(at - vertex.leg_map.begin()) + 1;
}

// A vertex is passed against the arrow of its fermion line when the walk
// leaves it by a column before the one it arrives by: the Lagrangian
// vertex lists the outgoing fermion (psi-bar) before the incoming one.
void set_reverse_flags(PreparedDiagram& p) {
    for (const FermionLoop& loop : p.graph.loops) {
        const std::size_t k = loop.vertices.size();
        for (std::size_t j = 0; j < k; ++j) {
            const LoopVertex& here = loop.vertices[j];
            const LoopVertex& before = loop.vertices[(j + k - 1) % k];
            int arrived_by = p.current.leg(before.vertex, before.leaving_leg).far_leg;
            AppliedVertex& vertex = p.vertices[static_cast<std::size_t>(here.vertex)];
            vertex.reverse = column_of(vertex, here.leaving_leg) < column_of(vertex, arrived_by);
        }
    }
}

// What one subdiagram asks of the tables.
struct SubdiagramNeeds {
    SymbolTable symbols;
    int momentum_degree = 0;
    int longest_string = 0;
    std::array<int, SquaredDiagram::max_vertices + 1> dirac_length{};
};

// The type of a text depends on the text alone, and every subdiagram of
// every diagram asks again for the few Lorentz parts of its model: each
// thread checks each text once.  The bound keeps a long session of many
// models from hoarding them.
const TypedText& vertex_type(const PreparedDiagram& p, int v) {
    constexpr std::size_t most_texts = 1024;
    thread_local std::unordered_map<std::string, TypedText> known;
    const std::string& text = p.vertex(v).lagrangian->lorentz;
    symbolic.parse = {};
    if (auto at = known.find(text); at != known.end()) return at->second;
    TypedText typed;
    if (check_lorentz_type(text, true, typed) != 0)
        throw CalculationError("The Lorentz part of a vertex does not pass its type check");
    if (known.size() >= most_texts) known.clear();
    return known.emplace(text, std::move(typed)).first->second;
}

// A vertex whose Lorentz part holds gamma-5 makes its loop carry gamma-5.
void mark_gamma5_loop(PreparedDiagram& p, int v, const TypedText& typed) {
    if (int loop = p.graph.loop_of[static_cast<std::size_t>(v)]; loop != 0 && typed.type.gamma5)
        p.graph.loops[static_cast<std::size_t>(loop - 1)].gamma5 = true;
}

// The type rules of the Lorentz parts: parameter powers, momentum degree,
// Dirac matrices per vertex, gamma-5 on the vertex's loop.
void collect_vertex_types(PreparedDiagram& p, SubdiagramNeeds& needs) {
    for (int v = 1; v <= p.current.count; ++v) {
        const TypedText& typed = vertex_type(p, v);
        needs.momentum_degree += typed.type.degree;
        for (const auto& [name, power] : typed.type.powers)
            collect_symbol(needs.symbols, name, static_cast<unsigned>(power));
        needs.dirac_length[static_cast<std::size_t>(v)] = typed.type.gammas;
        mark_gamma5_loop(p, v, typed);
    }
}

bool is_external_mass(const PreparedDiagram& p, const std::string& mass) {
    return std::find(p.graph.masses.begin() + 1, p.graph.masses.end(), mass) != p.graph.masses.end();
}

// Numerators of propagators and polarisation sums: p-slash + m for a
// fermion; M^2 g - p p for a massive vector without gauge (-g alone for
// the others); a tensor twin brings M^2 - p^2, with one more M^2 when
// its line is a massive vector.  Masses of external particles are left to
// the external masses, which take the whole momentum degree.
void collect_propagator_terms(const PreparedDiagram& p, SubdiagramNeeds& needs) {
    const int n = p.external_count();
    for (int v = 1; v <= p.current.count; ++v)
        for (int l = 1; l <= valence(p.current, v); ++l) {
            const Leg& leg = p.current.leg(v, l);
            if (leg.momentum <= 0) continue;
            int t = particle(leg.particle).spin;
            if (t == 2 && !in_setofb(leg.index, p.massive_indices)) t = 0;
            if (t == 4 && !in_setofb(leg.index, p.graph.massive_vector_indices)) t = 2;
            needs.momentum_degree += std::min(t, 2);
            const std::string& mass = particle(leg.particle).mass_name;
            if (leg.momentum <= n || mass == "0" || is_external_mass(p, mass)) continue;
            collect_symbol(needs.symbols, mass, static_cast<unsigned>(t));
            if (t == 4) collect_symbol(needs.symbols, mass, 2);
        }
}

void collect_relative_factor(const FactorMonomial& factor, SubdiagramNeeds& needs) {
    if (factor.denominator != 1 || !factor.denominator_symbols.empty())
        throw CalculationError("A relative factor of a subdiagram with a denominator");
    for (const FactorSymbol& symbol : factor.numerator_symbols)
        collect_symbol(needs.symbols, symbol.name, static_cast<unsigned>(symbol.power));
}

// The longest Dirac string met while a loop is multiplied up vertex by
// vertex: each vertex adds its matrices and the slashed momentum of its
// fermion line; a vector exchanged inside the loop (index not massive) is
// contracted as soon as its second end is multiplied in, two matrices less.
void measure_loop_strings(const PreparedDiagram& p, SubdiagramNeeds& needs) {
    for (const FermionLoop& loop : p.graph.loops) {
        int running = 0;
        for (const LoopVertex& at : loop.vertices) {
            running += needs.dirac_length[static_cast<std::size_t>(at.vertex)] + 1;
            needs.longest_string = std::max(needs.longest_string, running);
            for (int l : at.same_loop_legs) {
                if (l == 0) continue;
                int index = p.current.leg(at.vertex, l).index;
                if (index != 0 && !in_setofb(index, p.massive_indices)) running -= 2;
            }
        }
    }
}

// The same name in both tables keeps the larger radix.
void merge_symbols(SymbolTable& into, const SymbolTable& from) {
    for (const Symbol& symbol : from.symbols) {
        auto known = std::find_if(into.symbols.begin(), into.symbols.end(),
                                  [&](const Symbol& s) { return std::string_view(s.name) == symbol.name; });
        if (known == into.symbols.end()) into.symbols.push_back(symbol);
        else known->radix = std::max(known->radix, symbol.radix);
    }
}

int largest_index(const SquaredDiagram& d) {
    int largest = 1;
    for (int v = 1; v <= d.count; ++v)
        for (int l = 1; l <= valence(d, v); ++l) largest = std::max(largest, d.leg(v, l).index);
    return largest;
}

bool two_gamma5_loops(const GraphAnalysis& g) {
    return std::count_if(g.loops.begin(), g.loops.end(), [](const FermionLoop& loop) { return loop.gamma5; }) >= 2;
}

// The independent external momenta 1..n-1: those written as themselves.
std::vector<int> named_momenta(const GraphAnalysis& g) {
    std::vector<int> named;
    for (int k = 1; k <= g.momentum_count(); ++k)
        if (g.momenta[static_cast<std::size_t>(k)].size() == 1) named.push_back(k);
    return named;
}

// Masses and scalar products of the external momenta.  Every momentum
// pair of the numerator turns into a scalar product or a mass squared, so
// both reach the numerator's momentum degree P (P / 2 for the products).
// The table holds m^2 and p<j>.p<k> whether or not the numerator uses
// them, so their radices must admit those powers even for P < 2.
void collect_external_symbols(const PreparedDiagram& p, SymbolTable& table) {
    const unsigned degree = static_cast<unsigned>(std::max(p.momentum_degree, 2));
    std::set<std::string> collected{"0"};
    for (std::size_t k = 1; k < p.graph.masses.size(); ++k)
        if (collected.insert(p.graph.masses[k]).second) collect_symbol(table, p.graph.masses[k], degree);
    std::vector<int> named = named_momenta(p.graph);
    for (std::size_t a = 0; a < named.size(); ++a)
        for (std::size_t b = a + 1; b < named.size(); ++b)
            collect_symbol(table, scalar_product_name(named[a], named[b]), degree / 2);
}

// p_k . p_j as the sum over the members of both momentum lists.
Polynomial product_through_lists(const std::vector<int>& k_list, const std::vector<int>& j_list) {
    ScratchPolynomial sum;
    for (int a : k_list)
        for (int b : j_list) {
            ScratchPolynomial term(poly_copy(sp_get(std::abs(a), std::abs(b))));
            if ((a < 0) != (b < 0)) poly_scale(term.get(), -1);
            poly_add(sum.get(), term.get());
        }
    return sum.release();
}

void fill_scalar_products(const PreparedDiagram& p) {
    const GraphAnalysis& g = p.graph;
    const int n = p.external_count();
    sp_start(g.momentum_count());
    for (int j = 1; j <= n; ++j) {
        const std::string& mass = g.masses[static_cast<std::size_t>(j)];
        if (mass != "0") sp_set(j, j, poly_variable(mass, 2));
    }
    std::vector<int> named = named_momenta(g);
    for (std::size_t a = 0; a < named.size(); ++a)
        for (std::size_t b = a + 1; b < named.size(); ++b)
            sp_set(named[a], named[b], poly_variable(scalar_product_name(named[a], named[b])));
    for (int j = static_cast<int>(named.size()) + 1; j <= g.momentum_count(); ++j) {
        const std::vector<int>& j_list = g.momenta[static_cast<std::size_t>(j)];
        if (j_list.empty()) continue;
        for (int k = 1; k <= j; ++k) {
            const std::vector<int>& k_list = g.momenta[static_cast<std::size_t>(k)];
            if (k_list.empty() || (k == j && j <= n)) continue;
            sp_set(k, j, product_through_lists(k_list, j_list));
        }
    }
}

}  // namespace

PreparedDiagram prepare_diagram(const SquaredDiagram& decoded, const TreeShape& shape) {
    PreparedDiagram p;
    p.diagram = decoded;
    p.shape = shape;
    p.subdiagrams = expand_subdiagrams(p.diagram);
    p.graph = analyse_graph(p.diagram, shape);
    p.current = p.diagram;
    return p;
}

void apply_subdiagram(PreparedDiagram& prepared, const Subdiagram& subdiagram) {
    substitute_particles(prepared, subdiagram);
    select_lagrangian_vertices(prepared);
    set_reverse_flags(prepared);
}

void mark_gamma5_loops(PreparedDiagram& prepared) {
    for (const Subdiagram& subdiagram : prepared.subdiagrams) {
        apply_subdiagram(prepared, subdiagram);
        for (int v = 1; v <= prepared.current.count; ++v) mark_gamma5_loop(prepared, v, vertex_type(prepared, v));
    }
    prepared.levi_civita = two_gamma5_loops(prepared.graph);
}

void prepare_tables(PreparedDiagram& prepared, const std::vector<FactorMonomial>& relative_factors) {
    if (relative_factors.size() != prepared.subdiagrams.size())
        throw CalculationError("Relative factors and subdiagrams differ in number");
    SymbolTable table;
    int longest_string = 0;
    prepared.momentum_degree = 0;
    for (std::size_t s = 0; s < prepared.subdiagrams.size(); ++s) {
        apply_subdiagram(prepared, prepared.subdiagrams[s]);
        SubdiagramNeeds needs;
        collect_vertex_types(prepared, needs);
        collect_propagator_terms(prepared, needs);
        collect_relative_factor(relative_factors[s], needs);
        measure_loop_strings(prepared, needs);
        merge_symbols(table, needs.symbols);
        prepared.momentum_degree = std::max(prepared.momentum_degree, needs.momentum_degree);
        longest_string = std::max(longest_string, needs.longest_string);
    }
    prepared.levi_civita = two_gamma5_loops(prepared.graph);
    collect_external_symbols(prepared, table);
    pack_symbol_table(table, model_parameter_numbering());

    symbolic.numerator_table = std::move(table);
    select_symbol_table(symbolic.numerator_table);
    set_tensor_widths(spinor_width(static_cast<unsigned>(longest_string)),
                      index_width(static_cast<unsigned>(largest_index(prepared.diagram)), prepared.levi_civita));
    symbolic.levi_civita = prepared.levi_civita;
    fill_scalar_products(prepared);
}
