// Reading and checking the lgrng table; the partner lists of the particles.
#include "model/vertices.h"

#include <algorithm>
#include <map>

#include "algebra/parser.h"
#include "algebra/symbolic_state.h"
#include "base/string_utilities.h"
#include "model/lorentz_type.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/parameters.h"
#include "model/particles.h"

namespace {

const char* const column_names[4] = {"P1", "P2", "P3", "P4"};
const char* const quadruple_field = "P1,P2,P3,P4";
const char* const factor_field = "Factor";
const char* const lorentz_field = "Lorentz part";

const FieldNames lgrng_fields = {"P1", "P2", "P3", "P4", factor_field, lorentz_field};

int fail() {
    model.vertices.clear();
    return 0;
}

int fail(const char* field, const std::string& message) {
    table_error(field, message);
    return fail();
}

// The colour of a vertex must be an invariant of SU(3): singlets only,
// triplet-antitriplet, two octets, triplet-antitriplet-octet or three
// octets.  Coded as the product of the colours with an antitriplet as 5.
bool colour_invariant(const Vertex& v) {
    int product = 1;
    for (int p : v.particles)
        if (p != 0) product *= particle(p).colour == -3 ? 5 : particle(p).colour;
    return product == 1 || product == 15 || product == 64 || product == 120 || product == 512;
}

bool is_fermion(int p) { return p != 0 && particle(p).spin == 1; }

int fermion_count(const Vertex& v) { return static_cast<int>(std::count_if(v.particles.begin(), v.particles.end(), is_fermion)); }

int check_names(const std::vector<std::string>& names, const char* field) {
    for (const std::string& name : names)
        if (!find_parameter_value(name)) return fail(field, "unknown variable '" + name + "'");
    return 1;
}

// The factor is a monomial in the parameters, without momenta.
int check_factor(const Vertex& v) {
    TypedText typed;
    if (check_lorentz_type(v.factor, false, typed)) return fail(factor_field, "*");
    if (typed.type.kind > kind_ratio) return fail(factor_field, "scalar expected");
    if (typed.type.top_momentum > 0)
        return fail(factor_field, format_text("moments p%d are not permitable here", typed.type.top_momentum));
    return check_names(typed.names, factor_field);
}

// Each vector leg carries its index m<k>, each tensor leg m<k> and M<k>,
// every other leg none.
int check_index_balance(const Vertex& v, SmallSet indices) {
    for (int k = 1; k <= 4; ++k) {
        const int spin = v.particles[k - 1] ? particle(v.particles[k - 1]).spin : 0;
        const bool wants_first = spin == 2 || spin == 4, wants_second = spin == 4;
        if (in_setof(index_member(k), indices) != wants_first ||
            in_setof(second_index_member(k), indices) != wants_second)
            return fail(lorentz_field, format_text("index 'm%d'  unbalanced", k));
    }
    return 1;
}

int check_lorentz_part(const Vertex& v) {
    TypedText typed;
    if (check_lorentz_type(v.lorentz, true, typed)) return fail(lorentz_field, "*");
    const LorentzType& t = typed.type;
    const bool fermions = is_fermion(v.particles[0]) || is_fermion(v.particles[1]) || is_fermion(v.particles[2]);
    if (t.kind == kind_ratio) return fail(lorentz_field, "division is not permited here");
    if (t.kind == kind_dirac && !fermions) return fail(lorentz_field, "Dirac's gamma matrix not expected");
    if (t.kind == kind_tensor && fermions)
        return fail(lorentz_field, "structure as m2.m3 is not permited here.$"
                                   " use identity G(m2)*G(m3)+G(m3)*G(m2) = 2*m2.m3 ");
    // A bare momentum or index is no vertex: the whole text must be a
    // scalar, a Dirac structure or a contraction of indices.
    if (t.kind == kind_momentum || t.kind == kind_index) {
        symbolic.parse = {parse_type_mismatch, 1};
        return fail(lorentz_field, "*");
    }
    if (v.particles[3] == 0 && t.top_momentum >= 4) return fail(lorentz_field, "p4 are not permited here");
    if (!check_names(typed.names, lorentz_field)) return 0;
    return check_index_balance(v, t.indices);
}

int read_row(const Table& lgrng, const std::string& row) {
    if (!row_fits_header(lgrng, row, lgrng_fields)) return fail();
    Vertex& v = model.vertices.emplace_back();
    v.line = model.line;
    v.factor = column_text(row, 4);
    v.lorentz = column_text(row, 5);
    for (int k = 0; k < 4; ++k) {
        std::string name = row_field(row, k + 1);
        if (name.empty()) {
            if (k < 3) return fail(column_names[k], "particle name is expected");
            continue;
        }
        v.particles[k] = find_particle(name);
        if (!v.particles[k]) return fail(column_names[k], " unknown particle " + name);
    }
    if (!colour_invariant(v)) return fail(lorentz_field, "wrong color structure$");
    const int fermions = fermion_count(v);
    if (fermions != 0 && fermions != 2) return fail(lorentz_field, "wrong spinor  structure$");
    return check_factor(v) && check_lorentz_part(v);
}

// A ghost before any antighost in table order: the ghost line runs
// against the order in which the calculation reads the vertex.
int ghost_sign(const Vertex& v) {
    for (int p : v.particles) {
        if (p == 0) continue;
        if (particle(p).aux == 'c') return -1;
        if (particle(p).aux == 'C') return 1;
    }
    return 1;
}

// Gnome sort into non-increasing order; legs travel with their particles,
// and equal particles keep their column order.
void sort_quadruple(std::array<int, 4>& particles, std::array<int, 4>& legs) {
    for (int r = 0; r < 3;) {
        if (particles[r] < particles[r + 1]) {
            std::swap(particles[r], particles[r + 1]);
            std::swap(legs[r], legs[r + 1]);
            if (r > 0) --r;
        } else {
            ++r;
        }
    }
}

void sort_vertex(Vertex& v) {
    v.ghost_sign = ghost_sign(v);
    v.legs = {1, 2, 3, 4};
    sort_quadruple(v.particles, v.legs);
}

using Quadruple = std::array<int, 4>;

// How often each sorted quadruple occurs in the list.
std::map<Quadruple, int> quadruple_counts() {
    std::map<Quadruple, int> counts;
    for (const Vertex& v : model.vertices) ++counts[v.particles];
    return counts;
}

// The error is reported at the row nearer the front of the list, that is
// the later row of the table.
int check_duplicates(const std::map<Quadruple, int>& counts) {
    for (const Vertex& v : model.vertices)
        if (counts.at(v.particles) > 1) {
            model.line = v.line;
            return fail(quadruple_field, "duplicate vertex");
        }
    return 1;
}

// Every record replaced by the same record of the antiparticle.
std::array<int, 4> conjugate_quadruple(const Vertex& v) {
    std::array<int, 4> conjugate{}, legs{};
    for (int k = 0; k < 4; ++k) {
        const int p = v.particles[k];
        if (p == 0) continue;
        const int base = base_particle(p);
        conjugate[k] = p + (particle(base).anti - base);
    }
    sort_quadruple(conjugate, legs);
    return conjugate;
}

std::string particle_names(const Vertex& v) {
    std::string names;
    for (int k = 0; k < 3; ++k) names += particle(v.particles[k]).name + " ";
    if (v.particles[3]) names += particle(v.particles[3]).name;
    return names;
}

// The Lagrangian is hermitian: every vertex needs its conjugate.
int check_conjugates(const std::map<Quadruple, int>& counts) {
    for (const Vertex& v : model.vertices) {
        if (!counts.contains(conjugate_quadruple(v))) {
            model.line = v.line;
            return fail(quadruple_field, "conjugated vertex for " + particle_names(v) + " not found");
        }
    }
    return 1;
}

void insert_partner(int x, const PartnerTriple& triple) {
    std::vector<PartnerTriple>& list = model.particles[static_cast<std::size_t>(x)].partners;
    auto at = std::lower_bound(list.begin(), list.end(), triple);
    if (at == list.end() || *at != triple) list.insert(at, triple);
}

}  // namespace

int read_vertices() {
    const Table& lgrng = model.tables[lgrng_table];
    model.vertices.clear();
    model.table_title = lgrng.title;
    model.line = 1;
    for (const std::string& row : lgrng.rows) {
        if (!read_row(lgrng, row)) return 0;
        ++model.line;
    }
    std::reverse(model.vertices.begin(), model.vertices.end());
    for (Vertex& v : model.vertices) sort_vertex(v);
    const std::map<Quadruple, int> counts = quadruple_counts();
    return check_duplicates(counts) && check_conjugates(counts);
}

void build_partner_lists() {
    for (Particle& p : model.particles) p.partners.clear();
    for (const Vertex& v : model.vertices) {
        int entry[5] = {0, 0, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
            if (v.particles[k]) entry[k] = particle(base_particle(v.particles[k])).anti;
        for (int i = 0; i < 4; ++i) {
            if (entry[i] == 0 || entry[i] == entry[i + 1]) continue;
            PartnerTriple triple{};
            for (int k = 0, n = 0; k < 4; ++k)
                if (k != i) triple[static_cast<std::size_t>(n++)] = entry[k];
            insert_partner(particle(entry[i]).anti, triple);
        }
    }
}
