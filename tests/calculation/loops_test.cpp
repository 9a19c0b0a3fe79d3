// Fermion loops and the contraction of blocks, on squared diagrams made by
// the generator, the squaring and the preparation from a small electroweak
// model in unitary gauge: R of a subdiagram against the textbook lepton
// tensors of e+e- -> mu+mu-, against a brute-force evaluation of the same
// diagram with explicit Dirac matrices and explicit propagator numerators
// at random physical momenta, and against every other contraction order;
// odd loops and chiral projectors.
#include "calculation/loops.h"

#include <gtest/gtest.h>

#include "prepared_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "diagrams/decode.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "dirac_numeric.h"
#include "model/lorentz.h"
#include "model/particles.h"
#include "base/memory.h"
#include "calculation/preparation.h"
#include "algebra/symbolic_state.h"

namespace {

using model_test::ModelRows;
using namespace dirac_numeric;

// The parameters, with values of order 1 so that the numbers stay small.
const std::map<std::string, double> parameter_values = {
    {"EE", 0.3}, {"GZ", 0.8}, {"GW", 0.6}, {"CV", 0.2}, {"CA", 0.9},
    {"MZ", 1.7}, {"MW", 1.3}, {"Me", 0.5}, {"Mm", 0.7}, {"MH", 1.1}};

double mass_value(const std::string& name) { return name == "0" ? 0.0 : parameter_values.at(name); }

// Massive electrons and muons, a massless neutrino, the photon, and Z and W
// without gauge (massive vectors with the propagator numerator M^2 g - p p),
// a Higgs boson coupling to Z pairs and, through scalar couplings, to
// electrons and neutrinos.  The
// neutrino's mark and its currents are chosen by the test.
ModelRows unitary_electroweak(const std::string& neutrino_mark = "", const std::string& neutrino_current = "G(m3)*(1-G5)") {
    ModelRows rows;
    rows.vars.clear();
    for (const auto& [name, value] : parameter_values) rows.vars.push_back({name, std::to_string(value)});
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "0", "1", "", "Z", "Z"},
                   {"W boson", "W+", "W-", "2", "MW", "0", "1", "", "W^+", "W^-"},
                   {"electron", "e1", "E1", "1", "Me", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"},
                   {"neutrino", "n1", "N1", "1", "0", "0", "1", neutrino_mark, "n", "N"},
                   {"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"}};
    rows.lgrng = {{"E1", "e1", "A", "", "EE", "G(m3)"},
                  {"E2", "e2", "A", "", "EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "GZ", "G(m3)*(CV-CA*G5)"},
                  {"E2", "e2", "Z", "", "GZ", "G(m3)*(CV-CA*G5)"},
                  {"N1", "n1", "Z", "", "GZ", neutrino_current},
                  {"N1", "e1", "W+", "", "GW", neutrino_current},
                  {"E1", "n1", "W-", "", "GW", neutrino_current},
                  {"Z", "W+", "W-", "", "GZ", "m1.m2*(p1-p2).m3+m2.m3*(p2-p3).m1+m3.m1*(p3-p1).m2"},
                  {"H", "Z", "Z", "", "EE*MZ", "m2.m3"},
                  {"N1", "n1", "H", "", "GW", "1"},
                  {"E1", "e1", "H", "", "Me", "1"}};
    return rows;
}

// Which squared diagram: the internal lines of each half (the names of the
// first-listed particle of each line, joined by commas), in either order,
// and the number of fermion loops.
struct Choice {
    std::vector<const char*> in, out;
    std::string one_half, other_half;
    int loops;
};

std::string describe(const Choice& c) {
    std::string text;
    for (const char* name : c.in) text += std::string(name) + " ";
    text += "->";
    for (const char* name : c.out) text += std::string(" ") + name;
    return text + " [" + c.one_half + " x " + c.other_half + ", " + std::to_string(c.loops) + " loops]";
}

// ---- Physical points ---------------------------------------------------------

double magnitude_in_decay(double mass, double m1, double m2) {
    double lambda = (mass * mass - (m1 + m2) * (m1 + m2)) * (mass * mass - (m1 - m2) * (m1 - m2));
    return std::sqrt(lambda) / (2 * mass);
}

Vector with_direction(double magnitude, double mass, std::mt19937& random) {
    std::uniform_real_distribution<double> cosine(-1, 1), angle(0, 2 * M_PI);
    double c = cosine(random), s = std::sqrt(1 - c * c), phi = angle(random);
    return {std::sqrt(magnitude * magnitude + mass * mass), magnitude * s * std::cos(phi), magnitude * s * std::sin(phi),
            magnitude * c};
}

Vector opposite(const Vector& p, double mass) {
    double energy = std::sqrt(p[1] * p[1] + p[2] * p[2] + p[3] * p[3] + mass * mass);
    return {energy, -p[1], -p[2], -p[3]};
}

// p, given in the rest frame of a system, in the frame where the system has
// the momentum frame.
Vector boosted(const Vector& p, const Vector& frame) {
    const double gamma = frame[0] / std::sqrt(dot(frame, frame));
    const double beta[3] = {frame[1] / frame[0], frame[2] / frame[0], frame[3] / frame[0]};
    const double bp = beta[0] * p[1] + beta[1] * p[2] + beta[2] * p[3];
    const double b2 = beta[0] * beta[0] + beta[1] * beta[1] + beta[2] * beta[2];
    const double k = b2 > 0 ? (gamma - 1) * bp / b2 + gamma * p[0] : 0;
    return {gamma * (p[0] + bp), p[1] + k * beta[0], p[2] + k * beta[1], p[3] + k * beta[2]};
}

// Physical momenta p1 + p2 = p3 + ... + pn in the centre-of-mass frame, for
// two or three outgoing particles, with the given masses ([0] unused).
std::vector<Vector> collision(const std::vector<double>& m, std::mt19937& random) {
    const std::size_t n = m.size() - 1;
    double threshold = 0;
    for (std::size_t k = 3; k <= n; ++k) threshold += m[k];
    const double energy = std::max(m[1] + m[2], threshold) + std::uniform_real_distribution<double>(0.5, 2)(random);
    std::vector<Vector> p(n + 1);
    const double in = magnitude_in_decay(energy, m[1], m[2]);
    p[1] = {std::sqrt(in * in + m[1] * m[1]), 0, 0, in};
    p[2] = {std::sqrt(in * in + m[2] * m[2]), 0, 0, -in};
    if (n == 4) {
        p[3] = with_direction(magnitude_in_decay(energy, m[3], m[4]), m[3], random);
        p[4] = opposite(p[3], m[4]);
        return p;
    }
    const double pair = std::uniform_real_distribution<double>(m[4] + m[5], energy - m[3])(random);
    p[3] = with_direction(magnitude_in_decay(energy, m[3], pair), m[3], random);
    const Vector rest = opposite(p[3], pair);
    const Vector p4 = with_direction(magnitude_in_decay(pair, m[4], m[5]), m[4], random);
    p[4] = boosted(p4, rest);
    p[5] = boosted(opposite(p4, m[5]), rest);
    return p;
}

// A random physical point of the diagram's process: every momentum number
// through its list of external momenta, and the value of every symbol.
Kinematics physical_point(const PreparedDiagram& prepared, unsigned seed) {
    std::mt19937 random(seed);
    const int n = prepared.external_count();
    std::vector<double> masses(static_cast<std::size_t>(n + 1), 0);
    for (int k = 1; k <= n; ++k) masses[static_cast<std::size_t>(k)] = mass_value(prepared.graph.masses[static_cast<std::size_t>(k)]);
    const std::vector<Vector> external = collision(masses, random);

    Kinematics point(1, seed);
    point.momenta.assign(prepared.graph.momenta.size(), Vector{});
    for (std::size_t k = 1; k < prepared.graph.momenta.size(); ++k)
        for (int e : prepared.graph.momenta[k])
            for (int mu = 0; mu < 4; ++mu) point.momenta[k][mu] += (e < 0 ? -1 : 1) * external[static_cast<std::size_t>(std::abs(e))][mu];
    point.symbols = parameter_values;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j)
            point.symbols[scalar_product_name(i, j)] = dot(external[static_cast<std::size_t>(i)], external[static_cast<std::size_t>(j)]);
    return point;
}

// ---- The same diagram with explicit matrices ------------------------------------

// Every Lorentz component of every line summed explicitly: a vector line
// gives g between its ends, a massive one M^2 g - p p; each loop is the
// normalised trace of its vertices' matrices, each followed by the
// numerator p-slash + m of the line by which the walk leaves the vertex (p
// the momentum leaving the vertex along it); the other vertices are their
// index tables.
class ExplicitDiagram {
public:
    ExplicitDiagram(const PreparedDiagram& prepared, const VertexParts& parts, const Kinematics& point)
        : p_(prepared), parts_(parts), point_(point) {
        const SquaredDiagram& d = p_.current;
        for (int v = 1; v <= d.count; ++v)
            for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
                const Leg& leg = d.leg(v, l);
                if (leg.index == 0 || leg.far_vertex < v) continue;
                const std::string& mass = particle(leg.particle).mass_name;
                lines_.push_back({{v, l}, {leg.far_vertex, leg.far_leg}, mass_value(mass), leg.momentum});
            }
    }

    Complex value() { return sum_over(0, 1); }
    // The sum of the magnitudes of the summed terms: the scale of rounding.
    double scale() const { return scale_; }

private:
    struct Line {
        VertexLeg a, b;
        double mass;  // 0: a vector with g between its ends
        int momentum;
    };

    Complex sum_over(std::size_t line, double weight) {
        if (line == lines_.size()) {
            const Complex term = weight * product();
            scale_ += std::abs(term);
            return term;
        }
        const Line& l = lines_[line];
        Complex sum = 0;
        for (int mu = 0; mu < 4; ++mu)
            for (int nu = 0; nu < 4; ++nu) {
                double propagator = 0;
                if (l.mass == 0) propagator = mu == nu ? metric[mu] : 0;
                else propagator = (mu == nu ? l.mass * l.mass * metric[mu] : 0) - signed_p(l.momentum)[mu] * signed_p(l.momentum)[nu];
                if (propagator == 0) continue;
                component_[l.a.vertex][l.a.leg] = mu;
                component_[l.b.vertex][l.b.leg] = nu;
                sum += sum_over(line + 1, weight * metric[mu] * metric[nu] * propagator);
            }
        return sum;
    }

    Vector signed_p(int m) const {
        Vector q = point_.p(m);
        if (m < 0)
            for (double& x : q) x = -x;
        return q;
    }

    IndexValues values_at(int v) const {
        IndexValues values;
        for (int l = 1; l <= p_.current.valence[static_cast<std::size_t>(v)]; ++l)
            if (int k = p_.current.leg(v, l).index) values[k] = component_[v][l];
        return values;
    }

    Matrix numerator(int v, int l) const {
        const Leg& leg = p_.current.leg(v, l);
        return slash(signed_p(leg.momentum)) + Complex(mass_value(particle(leg.particle).mass_name)) * unit_matrix();
    }

    Complex product() const {
        Complex value = 1;
        for (const FermionLoop& loop : p_.graph.loops) {
            Matrix m = unit_matrix();
            for (const LoopVertex& at : loop.vertices)
                m = m * point_.strings(parts_[static_cast<std::size_t>(at.vertex)], values_at(at.vertex)) *
                    numerator(at.vertex, at.leaving_leg);
            value *= normalised_trace(m);
        }
        const int table_bytes = 4 * static_cast<int>(symbolic.index_width) - (symbolic.levi_civita ? 4 : 0);
        for (int v = 1; v <= p_.current.count; ++v)
            if (p_.graph.loop_of[static_cast<std::size_t>(v)] == 0)
                value *= point_.tables(parts_[static_cast<std::size_t>(v)], values_at(v), table_bytes, symbolic.levi_civita);
        return value;
    }

    const PreparedDiagram& p_;
    const VertexParts& parts_;
    const Kinematics& point_;
    std::vector<Line> lines_;
    double scale_ = 0;
    int component_[SquaredDiagram::max_vertices + 1][5] = {};
};

// ---- Fixture ---------------------------------------------------------------------

class Loops : public PreparedDiagramTest {
protected:

    std::vector<SquaredDiagram> squared(const std::vector<const char*>& in, const std::vector<const char*>& out) {
        set_plain_process({in.begin(), in.end()}, {out.begin(), out.end()}, 1000);
        const ProcessData& pr = diagrams.process;
        shape = {pr.incoming, pr.outgoing_count};
        const std::vector<DiagramTree> trees = complete_trees(pr, p(in[0]), particle(p(in[1])).anti);
        std::vector<SquaredDiagram> result;
        for (const SquaredRecord& record : square_subprocess(trees, shape)) result.push_back(decode_squared(record, shape));
        return result;
    }

    // The internal lines of the vertices first..last.
    static std::string internal_lines(const SquaredDiagram& d, int first, int last) {
        std::vector<std::string> names;
        for (int v = first; v <= last; ++v)
            for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
                const Leg& leg = d.leg(v, l);
                if (leg.flags != 0 || leg.far_vertex <= v) continue;
                names.push_back(particle(std::min(leg.particle, particle(leg.particle).anti)).name);
            }
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        return text;
    }

    // Prepares the chosen squared diagram with relative factor 1, applies
    // its only subdiagram and renders its vertices.
    void prepare(const Choice& c) {
        for (const SquaredDiagram& d : squared(c.in, c.out)) {
            const std::string a = internal_lines(d, 1, d.left), b = internal_lines(d, d.left + 1, d.count);
            if (!((a == c.one_half && b == c.other_half) || (a == c.other_half && b == c.one_half))) continue;
            PreparedDiagram candidate = prepare_diagram(d, shape);
            if (static_cast<int>(candidate.graph.loops.size()) != c.loops) continue;
            prepared = std::move(candidate);
            ASSERT_EQ(prepared.subdiagrams.size(), 1u) << describe(c);
            prepare_tables(prepared, std::vector<FactorMonomial>(1));
            apply_subdiagram(prepared, prepared.subdiagrams[0]);
            render_vertex_parts();
            return;
        }
        FAIL() << "no squared diagram " << describe(c);
    }

    void render_vertex_parts() {
        parts = {};
        for (int v = 1; v <= prepared.current.count; ++v) {
            const AppliedVertex& vertex = prepared.vertex(v);
            LegLabels labels;
            for (std::size_t k = 0; k < 4; ++k)
                if (int leg = vertex.leg_map[k]) {
                    labels.momentum[k] = prepared.current.leg(v, leg).momentum;
                    labels.index[k] = prepared.current.leg(v, leg).index;
                }
            parts[static_cast<std::size_t>(v)] = lorentz_polynomial(vertex.lagrangian->lorentz, labels, vertex.reverse);
            ASSERT_EQ(symbolic.parse.code, 0) << vertex.lagrangian->lorentz;
        }
    }

    OwnedTensor r() { return OwnedTensor(contract_subdiagram(prepared, parts, nullptr)); }

    std::vector<Block> fresh_blocks() {
        std::vector<LoopTrace> traces;
        for (int loop = 1; loop <= static_cast<int>(prepared.graph.loops.size()); ++loop)
            traces.push_back(loop_trace(prepared, loop, parts));
        return form_blocks(prepared, parts, std::move(traces));
    }

    // R at a point: its only term must be a scalar.
    static Complex value(TensorPolynomial t, const Kinematics& point) {
        if (!t) return 0;
        EXPECT_EQ(t->next, nullptr) << "R has open indices";
        for (unsigned w = 0; w < symbolic.index_width; ++w) EXPECT_EQ(t->words()[w], 0u) << "R has open indices";
        return point.coefficient(*t);
    }

    static bool same_tensor(TensorPolynomial x, TensorPolynomial y) {
        for (; x && y; x = x->next, y = y->next) {
            for (unsigned w = 0; w < symbolic.index_width; ++w)
                if (x->words()[w] != y->words()[w]) return false;
            if (!poly_equal(x->re, y->re) || !poly_equal(x->im, y->im)) return false;
        }
        return !x && !y;
    }

    TreeShape shape{2, 2};
    PreparedDiagram prepared;
    VertexParts parts{};
};

// e+(p) e-(p') -> mu+ mu- through one photon in each half.  With Tr(1) = 1,
// m the electron and M the muon mass, the electron loop gives
//   L^{mn} = Tr[(p2 - m) g^m (p1 + m) g^n] = p1^m p2^n + p2^m p1^n - g^{mn} (p1.p2 + m^2)
// and the muon loop M_{mn} the same with p3, p4, M; their contraction is
//   L.M = 2 (p1.p3)(p2.p4) + 2 (p1.p4)(p2.p3) - 2 (p1.p2)(p3.p4) - 2 (p1.p2) M^2
//         - 2 (p3.p4)(p1.p2) - 2 (p3.p4) m^2 + 4 (p1.p2 + m^2)(p3.p4 + M^2)
//       = 2 [(p1.p3)(p2.p4) + (p1.p4)(p2.p3) + M^2 (p1.p2) + m^2 (p3.p4) + 2 m^2 M^2],
// symmetric in p1 <-> p2 and in p3 <-> p4.  Each loop's numerators, taken
// with the momentum leaving each vertex along the walk, are -(k - m) for
// the momentum k along the fermion arrow: over two matrices and two lines
// that is the trace with k + m, and the positron's spin sum p - m is
// -(k + m), so each loop is -L (-M) and R = L.M.
TEST_F(Loops, LeptonTensorsOfMuonPairProductionGiveTheTextbookResult) {
    use(unitary_electroweak());
    prepare({{"e1", "E1"}, {"e2", "E2"}, "A", "A", 2});
    OwnedTensor result = r();
    for (unsigned seed : {1u, 2u, 3u}) {
        Kinematics point = physical_point(prepared, seed);
        auto d = [&](int i, int j) { return dot(point.p(i), point.p(j)); };
        const double m = parameter_values.at("Me"), M = parameter_values.at("Mm");
        const double expected =
            2 * (d(1, 3) * d(2, 4) + d(1, 4) * d(2, 3) + M * M * d(1, 2) + m * m * d(3, 4) + 2 * m * m * M * M);
        EXPECT_TRUE(close(value(result.get(), point), expected, std::abs(expected)))
            << "seed " << seed << ": " << value(result.get(), point) << " instead of " << expected;
    }
}

// R of every kind of subdiagram against the explicit sums over Lorentz
// components.  The imaginary parts vanish: gamma-5 parts of a lone gamma-5
// loop and products with a single Levi-Civita symbol are left out, and the
// explicit sums give them 0 (2 -> 2) or an imaginary value (2 -> 3).
TEST_F(Loops, SubdiagramsEqualTheirExplicitEvaluation) {
    const std::vector<Choice> cases = {
        {{"e1", "E1"}, {"e2", "E2"}, "A", "A", 2},     // photon exchange, two loops
        {{"e1", "E1"}, {"e2", "E2"}, "Z", "Z", 2},     // massive lines between two gamma-5 loops
        {{"e1", "E1"}, {"e2", "E2"}, "A", "Z", 2},     // photon-Z interference
        {{"e1", "E1"}, {"e1", "E1"}, "Z", "Z", 1},     // s x t: two massive lines inside one loop
        {{"e1", "E1"}, {"W+", "W-"}, "n1", "n1", 1},   // external W lines inside a loop of four
        {{"e1", "E1"}, {"W+", "W-"}, "Z", "n1", 1},    // an attached ZWW vertex with three massive legs
        {{"e1", "E1"}, {"W+", "W-"}, "Z", "Z", 1},     // two ZWW blocks
        {{"e1", "E1"}, {"Z", "H"}, "Z", "Z", 1},       // an external Z between two HZZ blocks
        {{"e1", "E1"}, {"Z", "H"}, "Z", "e1", 1},      // a scalar coupling: terms odd in the electron mass
        {{"e1", "E1"}, {"e2", "E2", "H"}, "Z,Z", "Z,Z", 2},  // four blocks, two gamma-5 loops
        {{"n1", "N1"}, {"Z", "H"}, "Z", "n1", 1},      // an odd loop: 0
        {{"n1", "N1"}, {"e2", "E2"}, "Z", "Z", 2},     // massive lines ending on currents of massless neutrinos
        {{"n1", "N1"}, {"W+", "W-"}, "Z", "Z", 1},     // the same between a loop and two ZWW blocks
    };
    for (const Choice& c : cases) {
        release_algebra();
        use(unitary_electroweak());
        prepare(c);
        OwnedTensor result = r();
        if (result) {
            EXPECT_EQ(result->im, nullptr) << describe(c);
        }
        for (unsigned seed : {11u, 12u}) {
            Kinematics point = physical_point(prepared, seed);
            ExplicitDiagram explicit_sum(prepared, parts, point);
            const Complex expected = explicit_sum.value();
            const Complex got = value(result.get(), point);
            EXPECT_TRUE(close(got.real(), expected.real(), explicit_sum.scale()))
                << describe(c) << ", seed " << seed << ": " << got << " instead of " << expected;
        }
    }
}

// Every way of contracting three or four blocks two by two gives the same
// polynomial, the Levi-Civita products of two gamma-5 loops included.
TEST_F(Loops, EveryContractionOrderGivesTheSameResult) {
    const std::vector<Choice> cases = {
        {{"e1", "E1"}, {"W+", "W-"}, "Z", "Z", 1},
        {{"e1", "E1"}, {"Z", "H"}, "Z", "Z", 1},
        {{"e1", "E1"}, {"e2", "E2", "H"}, "Z,Z", "Z,Z", 2},
        {{"n1", "N1"}, {"W+", "W-"}, "Z", "Z", 1},
    };
    for (const Choice& c : cases) {
        release_algebra();
        use(unitary_electroweak());
        prepare(c);
        OwnedTensor reference = r();
        ASSERT_NE(reference, nullptr) << describe(c);
        std::vector<std::vector<BlockPair>> orders;
        std::vector<BlockPair> order;
        std::function<void(std::vector<int>)> every_order = [&](std::vector<int> left) {
            if (left.size() == 1) return orders.push_back(order);
            for (std::size_t i = 0; i < left.size(); ++i)
                for (std::size_t j = i + 1; j < left.size(); ++j) {
                    std::vector<int> rest = left;
                    rest.erase(rest.begin() + static_cast<long>(j));
                    order.push_back({left[i], left[j]});
                    every_order(rest);
                    order.pop_back();
                }
        };
        std::vector<Block> blocks = fresh_blocks();
        std::vector<int> all(blocks.size());
        std::iota(all.begin(), all.end(), 1);
        ASSERT_GE(all.size(), 3u) << describe(c);
        every_order(all);
        for (const std::vector<BlockPair>& pairs : orders) {
            blocks = fresh_blocks();
            std::string shown;
            for (BlockPair pair : pairs) {
                contract_blocks(prepared, blocks, pair, nullptr);
                shown += " (" + std::to_string(pair.first) + "," + std::to_string(pair.second) + ")";
            }
            EXPECT_TRUE(same_tensor(blocks.front().value.get(), reference.get())) << describe(c) << ", order" << shown;
        }
    }
}

// nu nu-bar -> Z H, s x t: massless neutrinos, a Z current, a scalar
// coupling and three slashed momenta make five matrices.
TEST_F(Loops, LoopOfOddLengthVanishesBeforeItsTrace) {
    use(unitary_electroweak());
    prepare({{"n1", "N1"}, {"Z", "H"}, "Z", "n1", 1});
    EXPECT_EQ(loop_trace(prepared, 1, parts).trace, nullptr);
}

// A chiral mark on a neutrino whose currents already project puts the
// projector next to it: (1 - g5) k (1 + g5) = 2 (1 - g5) k, so each marked
// line doubles R (the total factor halves it again); the wrong projector
// would give 0.
TEST_F(Loops, ChiralMarkOnAProjectedLineDoublesIt) {
    struct Case {
        std::string mark, current;
        Choice choice;
        double factor;
    };
    const std::vector<Case> cases = {
        {"L", "G(m3)*(1-G5)", {{"e1", "E1"}, {"W+", "W-"}, "n1", "n1", 1}, 4},
        {"L", "G(m3)*(1-G5)", {{"e1", "E1"}, {"W+", "W-"}, "Z", "n1", 1}, 2},
        {"R", "G(m3)*(1+G5)", {{"e1", "E1"}, {"W+", "W-"}, "n1", "n1", 1}, 4},
    };
    for (const Case& c : cases) {
        std::vector<Complex> values;
        for (const std::string& mark : {std::string(), c.mark}) {
            release_algebra();
            use(unitary_electroweak(mark, c.current));
            prepare(c.choice);
            OwnedTensor result = r();
            values.push_back(value(result.get(), physical_point(prepared, 21)));
        }
        EXPECT_TRUE(close(values[1], c.factor * values[0], std::abs(values[1])))
            << c.mark << " " << describe(c.choice) << ": " << values[1] << " instead of " << c.factor * values[0];
        EXPECT_GT(std::abs(values[0]), 1e-6) << describe(c.choice);
    }
}

TEST_F(Loops, ProgressShowsTheLoopsAndTheCommonIndices) {
    use(unitary_electroweak());
    prepare({{"e1", "E1"}, {"e2", "E2"}, "A", "A", 2});
    std::vector<std::string> shown;
    OwnedTensor result(contract_subdiagram(prepared, parts, [&](const std::string& text) { shown.push_back(text); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"Fermion loops calculation", "Indices contraction L1 L2"}));
}

}  // namespace
