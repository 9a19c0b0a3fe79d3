// Preparation of squared diagrams made by the generator and the squaring
// on small models: ghost loops, Goldstone and tensor-twin variants with
// their signs, Lagrangian vertices and leg maps, fermion loops, momenta,
// the numerator's symbol table, widths and scalar products.
#include "calculation/preparation.h"

#include <gtest/gtest.h>

#include "prepared_fixture.h"

#include <algorithm>
#include <map>
#include <set>

#include "model_fixture.h"
#include "algebra_fixture.h"
#include "diagrams/decode.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/particles.h"
#include "base/memory.h"
#include "algebra/calculation_error.h"
#include "algebra/scalar_products.h"
#include "algebra/symbolic_state.h"

namespace {

using model_test::ModelRows;

class Preparation : public PreparedDiagramTest {
protected:

    // Every squared diagram of a process of plain particles, decoded.
    std::vector<SquaredDiagram> squared(std::vector<const char*> in, std::vector<const char*> out) {
        set_plain_process({in.begin(), in.end()}, {out.begin(), out.end()}, 1000);
        const ProcessData& pr = diagrams.process;
        shape = {pr.incoming, pr.outgoing_count};
        std::vector<DiagramTree> trees = complete_trees(pr, p(in[0]), in.size() == 2 ? particle(p(in[1])).anti : 0);
        std::vector<SquaredDiagram> result;
        for (const SquaredRecord& record : square_subprocess(trees, shape)) result.push_back(decode_squared(record, shape));
        return result;
    }

    PreparedDiagram prepared(const SquaredDiagram& d) { return prepare_diagram(d, shape); }

    // prepare_tables with relative factors 1.
    static void tables(PreparedDiagram& pd) {
        prepare_tables(pd, std::vector<FactorMonomial>(pd.subdiagrams.size()));
    }

    TreeShape shape{2, 2};
};

// Electrons, muons, photon, a Z without gauge (unitary propagator) and a

// The same fermions with a gauge Z in 't Hooft-Feynman gauge: its Goldstone
// companion Z.f couples to the massive fermions through gamma-5.
ModelRows electroweak_with_goldstone() {
    ModelRows rows;
    rows.vars = {{"EE", "0.31333"}, {"GZ", "0.7"}, {"CV", "0.05"}, {"CA", "0.5"},
                 {"MZ", "91.187"},  {"Me", "0.000511"}, {"Mm", "0.1057"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "0", "1", "G", "Z", "Z"},
                   {"electron", "e1", "E1", "1", "Me", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"}};
    rows.lgrng = {{"E1", "e1", "A", "", "EE", "G(m3)"},
                  {"E2", "e2", "A", "", "EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "GZ", "G(m3)*(CV-CA*G5)"},
                  {"E2", "e2", "Z", "", "GZ", "G(m3)*(CV-CA*G5)"},
                  {"E1", "e1", "Z.f", "", "GZ*Me/MZ", "G5"},
                  {"E2", "e2", "Z.f", "", "GZ*Mm/MZ", "G5"}};
    return rows;
}


// The electroweak model with a left-handed neutrino coupling to the Z.
ModelRows electroweak_with_neutrino() {
    ModelRows rows = model_test::small_electroweak();
    rows.prtcls.push_back({"neutrino", "n1", "N1", "1", "0", "0", "1", "L", "\\nu", "\\bar{\\nu}"});
    rows.lgrng.push_back({"N1", "n1", "Z", "", "EE", "G(m3)*(1-G5)"});
    return rows;
}

// A Higgs boson coupling to W pairs and, in 't Hooft-Feynman gauge, to the
// charged ghosts: the ghost of W+ with the antighost of W+ (written W-.C,
// the antighost record of W-) and the conjugate pair.
ModelRows higgs_and_w() {
    ModelRows rows;
    rows.vars = {{"gW", "0.65"}, {"MW", "80.4"}, {"MH", "200"}};
    rows.func = {};
    rows.prtcls = {{"W boson", "W+", "W-", "2", "MW", "0", "1", "G", "W^+", "W^-"},
                   {"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"}};
    rows.lgrng = {{"H", "W+", "W-", "", "gW*MW", "m2.m3"},
                  {"H", "W+.C", "W-.c", "", "-gW*MW", "1"},
                  {"H", "W-.C", "W+.c", "", "-gW*MW", "1"}};
    return rows;
}

// Gluons whose four-gluon vertex is the exchange of the tensor twin G.t
// between two three-gluon vertices; no ghosts, so that only the twin
// alternatives appear.
ModelRows gluons_with_tensor_twin() {
    ModelRows rows;
    rows.vars = {{"GG", "1.2"}};
    rows.func = {};
    rows.prtcls = {{"gluon", "G", "G", "2", "0", "0", "8", "G", "g", "g"}};
    rows.lgrng = {{"G", "G", "G", "", "GG", "m1.m2*(p1-p2).m3+m2.m3*(p2-p3).m1+m3.m1*(p3-p1).m2"},
                  {"G.t", "G", "G", "", "GG", "m1.m2*M1.m3-m1.m3*M1.m2"}};
    return rows;
}

// A heavy scalar decaying into two Higgs bosons without derivatives: a
// numerator without momenta.
ModelRows scalar_decay() {
    ModelRows rows;
    rows.vars = {{"lam", "0.1"}, {"MH", "125"}, {"MS", "300"}};
    rows.func = {};
    rows.prtcls = {{"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"},
                   {"singlet", "S", "S", "0", "MS", "0", "1", "", "S", "S"}};
    rows.lgrng = {{"S", "H", "H", "", "lam", "1"}};
    return rows;
}

bool all_codes_zero(const Subdiagram& s) {
    for (const auto& row : s.codes)
        for (std::int8_t code : row)
            if (code != 0) return false;
    return true;
}

// The lower end of the first line of one half whose two ends lie in it.
VertexLeg internal_line(const SquaredDiagram& d, bool amplitude) {
    int first = amplitude ? 1 : d.left + 1, last = amplitude ? d.left : d.count;
    for (int v = first; v <= last; ++v)
        for (int l = 1; l <= d.valence[v]; ++l)
            if (d.leg(v, l).flags == 0 && d.leg(v, l).far_vertex > v) return {v, l};
    return {};
}

VertexLeg far_end(const SquaredDiagram& d, VertexLeg at) {
    const Leg& leg = d.leg(at.vertex, at.leg);
    return {leg.far_vertex, leg.far_leg};
}

int line_particle(const SquaredDiagram& d, VertexLeg at) { return d.leg(at.vertex, at.leg).particle; }

// The vertex of one half with two outgoing external legs, or 0.
int vertex_with_two_outgoing(const SquaredDiagram& d, bool amplitude) {
    int first = amplitude ? 1 : d.left + 1, last = amplitude ? d.left : d.count;
    for (int v = first; v <= last; ++v) {
        int outgoing = 0;
        for (int l = 1; l <= d.valence[v]; ++l) outgoing += d.leg(v, l).flags == leg_flag::outgoing;
        if (outgoing == 2) return v;
    }
    return 0;
}

// The root vertex of a half holds both incoming lines in an s-channel diagram.
bool s_channel(const SquaredDiagram& d, bool amplitude) {
    int root = amplitude ? 1 : d.left + 1;
    return d.leg(root, 1).flags == leg_flag::incoming && d.leg(root, 2).flags == leg_flag::incoming;
}

std::vector<int> codes_at(const Subdiagram& s, const std::vector<VertexLeg>& legs) {
    std::vector<int> codes;
    for (VertexLeg at : legs) codes.push_back(s.code(at.vertex, at.leg));
    return codes;
}

using LineCodes = std::multiset<std::vector<int>>;  // per subdiagram: the codes on chosen legs, then the sign

LineCodes codes_and_signs(const PreparedDiagram& pd, const std::vector<VertexLeg>& legs) {
    LineCodes result;
    for (const Subdiagram& s : pd.subdiagrams) {
        std::vector<int> row;
        for (VertexLeg at : legs) {
            row.push_back(s.code(at.vertex, at.leg));
            EXPECT_EQ(s.code(at.vertex, at.leg), s.code(far_end(pd.diagram, at).vertex, far_end(pd.diagram, at).leg))
                << "both ends of a line carry the same code";
        }
        row.push_back(s.sign);
        result.insert(row);
    }
    return result;
}

TEST_F(Preparation, WithoutGhostOrGoldstoneCouplingsTheDiagramIsItsOnlySubdiagram) {
    struct Case {
        ModelRows (*rows)();
        std::vector<const char*> in, out;
        int sign;
    };
    const std::vector<Case> cases = {
        {scalar_decay, {"S"}, {"H", "H"}, 1},               // no vector line at all
        {model_test::small_electroweak, {"e1", "E1"}, {"e2", "E2"}, 1},       // photon or unitary Z on each side: (-1)^2
        {model_test::small_electroweak, {"e1", "E1"}, {"e2", "E2", "A"}, -1},  // one more photon: (-1)^3
    };
    for (const Case& c : cases) {
        use(c.rows());
        for (const SquaredDiagram& d : squared(c.in, c.out)) {
            PreparedDiagram pd = prepared(d);
            ASSERT_EQ(pd.subdiagrams.size(), 1u) << c.out.size();
            EXPECT_TRUE(all_codes_zero(pd.subdiagrams[0]));
            EXPECT_EQ(pd.subdiagrams[0].sign, c.sign) << "-1 for every -g";
            EXPECT_EQ(pd.subdiagrams[0].number, 1);
            EXPECT_EQ(pd.subdiagrams[0].count, 1);
        }
    }
}

TEST_F(Preparation, ExternalPhotonsWithoutGhostCouplingsToElectronsGiveNoGhostLoop) {
    use(ModelRows{});  // photon ghosts couple to W bosons only
    std::vector<SquaredDiagram> all = squared({"e1", "E1"}, {"A", "A"});
    ASSERT_FALSE(all.empty());
    for (const SquaredDiagram& d : all) {
        PreparedDiagram pd = prepared(d);
        ASSERT_EQ(pd.subdiagrams.size(), 1u);
        EXPECT_TRUE(all_codes_zero(pd.subdiagrams[0]));
        EXPECT_EQ(pd.subdiagrams[0].sign, 1) << "two photon polarisation sums -g";
    }
}

TEST_F(Preparation, ExternalGluonPairClosesAGhostLoopAtTheThreeGluonVertices) {
    use(ModelRows{});  // with the vertex G.C G.c G
    int checked = 0;
    for (const SquaredDiagram& d : squared({"u", "U"}, {"G", "G"})) {
        PreparedDiagram pd = prepared(d);
        ASSERT_FALSE(pd.subdiagrams.empty());
        EXPECT_TRUE(all_codes_zero(pd.subdiagrams[0])) << "the plain diagram comes first";
        const int internal_gluons = s_channel(pd.diagram, true) + s_channel(pd.diagram, false);
        EXPECT_EQ(pd.subdiagrams[0].sign, internal_gluons == 1 ? -1 : 1) << "-1 for each of the gluon lines";
        int a = vertex_with_two_outgoing(pd.diagram, true), b = vertex_with_two_outgoing(pd.diagram, false);
        if (a == 0 || b == 0) {
            EXPECT_EQ(pd.subdiagrams.size(), 1u) << "a gluon ending on a quark line carries no ghost";
            continue;
        }
        // Both halves emit the gluon pair from a three-gluon vertex: the
        // two cut gluon lines close one ghost loop, taken once each way.
        ++checked;
        VertexLeg g1{a, 2}, g2{a, 3};
        ASSERT_EQ(pd.diagram.leg(a, 2).flags, leg_flag::outgoing);
        ASSERT_EQ(pd.diagram.leg(a, 3).flags, leg_flag::outgoing);
        VertexLeg f1 = far_end(pd.diagram, g1), f2 = far_end(pd.diagram, g2);
        ASSERT_EQ(pd.subdiagrams.size(), 3u);
        std::vector<VertexLeg> legs{g1, f1, g2, f2};
        EXPECT_EQ(codes_at(pd.subdiagrams[1], legs), (std::vector<int>{1, 2, 2, 1}))
            << "the ghost leaves the gluon vertex of A by the first gluon and comes back by the second";
        EXPECT_EQ(codes_at(pd.subdiagrams[2], legs), (std::vector<int>{2, 1, 1, 2})) << "the reverse flow";
        for (int k : {1, 2}) {
            const Subdiagram& s = pd.subdiagrams[static_cast<std::size_t>(k)];
            EXPECT_EQ(s.sign, -1) << "closed ghost loop -1, the two internal gluons (-1)^2";
            apply_subdiagram(pd, s);
            EXPECT_EQ(pd.vertex(a).lagrangian->line, 5) << "G.C, G.c, G";
            EXPECT_EQ(pd.vertex(b).lagrangian->line, 5);
            for (VertexLeg at : legs) EXPECT_EQ(pd.current.leg(at.vertex, at.leg).index, 0) << "ghosts are scalars";
        }
    }
    EXPECT_EQ(checked, 1) << "one squared diagram has the s channel on both sides";
}

TEST_F(Preparation, ChargedGhostsRunAroundTheWPairInBothDirections) {
    use(higgs_and_w());
    std::vector<SquaredDiagram> all = squared({"H"}, {"W+", "W-"});
    ASSERT_EQ(all.size(), 1u);
    PreparedDiagram pd = prepared(all[0]);
    ASSERT_EQ(pd.subdiagrams.size(), 3u);
    EXPECT_TRUE(all_codes_zero(pd.subdiagrams[0]));
    EXPECT_EQ(pd.subdiagrams[0].sign, 1);
    std::set<int> rows;
    for (int k : {1, 2}) {
        const Subdiagram& s = pd.subdiagrams[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.sign, -1) << "one closed ghost loop, no vector line left";
        EXPECT_EQ(std::set<int>({s.code(1, 2), s.code(1, 3)}), (std::set<int>{1, 2}))
            << "a ghost leaves the vertex and an antighost arrives";
        apply_subdiagram(pd, s);
        EXPECT_EQ(pd.vertex(1).lagrangian, pd.vertex(2).lagrangian) << "the same ghost flow through both vertices";
        rows.insert(pd.vertex(1).lagrangian->line);
    }
    EXPECT_EQ(rows, (std::set<int>{2, 3})) << "each orientation uses one of the two ghost vertices";
}

TEST_F(Preparation, MassiveGaugePropagatorsHaveGoldstoneVariants) {
    use(electroweak_with_goldstone());
    const int Z = p("Z"), A = p("A");
    // (particle of A's internal line, of B's) -> per subdiagram (code on A's
    // line, code on B's, sign): the vector keeps -g, the Goldstone does not.
    const std::map<std::pair<int, int>, LineCodes> expected = {
        {{A, A}, {{0, 0, 1}}},
        {{A, Z}, {{0, 0, 1}, {0, 3, -1}}},
        {{Z, A}, {{0, 0, 1}, {3, 0, -1}}},
        {{Z, Z}, {{0, 0, 1}, {0, 3, -1}, {3, 0, -1}, {3, 3, 1}}},
    };
    std::set<std::pair<int, int>> seen;
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        VertexLeg a = internal_line(pd.diagram, true), b = internal_line(pd.diagram, false);
        std::pair<int, int> key{line_particle(pd.diagram, a), particle(line_particle(pd.diagram, b)).anti};
        seen.insert(key);
        ASSERT_TRUE(expected.count(key));
        EXPECT_EQ(codes_and_signs(pd, {a, b}), expected.at(key))
            << particle(key.first).name << " x " << particle(key.second).name;
    }
    EXPECT_EQ(seen.size(), 3u) << "the records (A,A), (A,Z), (Z,Z)";
}

TEST_F(Preparation, ApplyingTheGoldstoneVariantSelectsItsVerticesAndDropsTheIndex) {
    use(electroweak_with_goldstone());
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        if (pd.subdiagrams.size() != 4) continue;  // the (Z,Z) record
        VertexLeg a = internal_line(pd.diagram, true);
        auto goldstone = std::find_if(pd.subdiagrams.begin(), pd.subdiagrams.end(),
                                      [&](const Subdiagram& s) { return s.code(a.vertex, a.leg) == 3; });
        ASSERT_NE(goldstone, pd.subdiagrams.end());
        apply_subdiagram(pd, *goldstone);
        const int v = a.vertex;  // A's root: the incoming e1 on leg 1, the incoming E1 on leg 2
        EXPECT_EQ(pd.current.leg(a.vertex, a.leg).particle, p("Z.f"));
        EXPECT_EQ(pd.current.leg(a.vertex, a.leg).index, 0);
        const AppliedVertex& applied = pd.vertex(v);
        EXPECT_EQ(applied.lagrangian->lorentz, "G5");
        // Columns E1, e1, Z.f are filled by the legs whose particles leave
        // as e1 (the incoming positron's antiparticle), E1, and the Goldstone.
        ASSERT_EQ(pd.current.leg(v, 1).particle, p("E1"));
        ASSERT_EQ(pd.current.leg(v, 2).particle, p("e1"));
        EXPECT_EQ(applied.leg_map, (std::array<int, 4>{2, 1, a.leg, 0}));
        EXPECT_FALSE(applied.reverse);
        EXPECT_TRUE(setofb_empty(pd.massive_indices)) << "gauge bosons keep -g";
        return;
    }
    FAIL() << "no (Z,Z) record";
}

TEST_F(Preparation, TensorTwinOfAnInternalGluonTakesTwoIndices) {
    use(gluons_with_tensor_twin());
    for (const SquaredDiagram& d : squared({"G", "G"}, {"G", "G"})) {
        if (!s_channel(d, true) || !s_channel(d, false)) continue;
        PreparedDiagram pd = prepared(d);
        VertexLeg a = internal_line(pd.diagram, true), b = internal_line(pd.diagram, false);
        EXPECT_EQ(codes_and_signs(pd, {a, b}), (LineCodes{{0, 0, 1}, {0, -1, -1}, {-1, 0, -1}, {-1, -1, 1}}))
            << "each internal gluon is a gluon (-g) or the twin of the four-gluon contact term";
        const SquaredDiagram& g = pd.diagram;
        // Vertex 1: incoming gluons on legs 1 and 2, the internal line on leg 3.
        std::vector<int> indices{g.leg(1, 1).index, g.leg(1, 2).index, g.leg(1, 3).index,
                                 g.leg(2, 2).index, g.leg(2, 3).index, g.leg(b.vertex, b.leg).index};
        EXPECT_EQ(indices, (std::vector<int>{1, 2, 4, 5, 6, 8})) << "3 and 7 are the twins' second indices";
        EXPECT_EQ(g.leg(2, 1).index, 4);
        auto twins = std::find_if(pd.subdiagrams.begin(), pd.subdiagrams.end(), [&](const Subdiagram& s) {
            return s.code(a.vertex, a.leg) == -1 && s.code(b.vertex, b.leg) == -1;
        });
        ASSERT_NE(twins, pd.subdiagrams.end());
        apply_subdiagram(pd, *twins);
        EXPECT_EQ(pd.tensor_indices, setofb({4, 8}));
        EXPECT_EQ(pd.current.leg(1, 3).particle, p("G.t"));
        EXPECT_EQ(pd.vertex(1).lagrangian->line, 2);
        EXPECT_EQ(pd.current.leg(1, 3).index, 4) << "the twin keeps both of its indices";
        tables(pd);
        EXPECT_EQ(symbolic.index_width, 2u) << "K = 8";
        return;
    }
    FAIL() << "no (s,s) record";
}

TEST_F(Preparation, ASubstitutionOutsideTheLagrangianIsRefused) {
    use(model_test::small_electroweak());
    PreparedDiagram pd = prepared(squared({"e1", "E1"}, {"e2", "E2"})[0]);
    Subdiagram photon_ghost = pd.subdiagrams[0];
    VertexLeg a = internal_line(pd.diagram, true);
    photon_ghost.set_code(a.vertex, a.leg, 1);
    photon_ghost.set_code(far_end(pd.diagram, a).vertex, far_end(pd.diagram, a).leg, 2);
    EXPECT_THROW(apply_subdiagram(pd, photon_ghost), CalculationError) << "no photon ghost couples to electrons";
}

TEST_F(Preparation, FermionLoopsRunAgainstTheArrowThroughBothHalves) {
    use(model_test::small_electroweak());
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        const GraphAnalysis& g = pd.graph;
        ASSERT_EQ(g.loops.size(), 2u) << "the electron line and the muon line";
        // The electron loop starts at A's root and closes through B's root.
        EXPECT_EQ(g.loops[0].vertices.size(), 2u);
        EXPECT_EQ(g.loops[0].vertices[0].vertex, 1);
        EXPECT_EQ(g.loops[0].vertices[1].vertex, pd.diagram.left + 1);
        for (std::size_t k = 0; k < g.loops.size(); ++k) {
            const FermionLoop& loop = g.loops[k];
            EXPECT_FALSE(loop.chiral);
            EXPECT_TRUE(loop.attached.empty());
            for (std::size_t j = 0; j < loop.vertices.size(); ++j) {
                const LoopVertex& at = loop.vertices[j];
                const Leg& leaving = pd.diagram.leg(at.vertex, at.leaving_leg);
                EXPECT_TRUE(leaving.particle == p("E1") || leaving.particle == p("E2"))
                    << "the walk leaves each vertex where the fermion arrives";
                EXPECT_EQ(leaving.far_vertex, loop.vertices[(j + 1) % loop.vertices.size()].vertex);
                EXPECT_EQ(g.loop_of[static_cast<std::size_t>(at.vertex)], static_cast<int>(k) + 1);
                EXPECT_EQ(at.same_loop_legs, (std::array<int, 2>{0, 0})) << "the photons join the two loops";
            }
        }
        apply_subdiagram(pd, pd.subdiagrams[0]);
        for (int v = 1; v <= pd.diagram.count; ++v) EXPECT_FALSE(pd.vertex(v).reverse) << "vertex " << v;
    }
}

TEST_F(Preparation, ChiralFermionsAndGamma5MarkTheirLoops) {
    use(electroweak_with_neutrino());
    std::vector<SquaredDiagram> all = squared({"e1", "E1"}, {"n1", "N1"});
    ASSERT_EQ(all.size(), 1u);
    PreparedDiagram pd = prepared(all[0]);
    ASSERT_EQ(pd.graph.loops.size(), 2u);
    EXPECT_FALSE(pd.graph.loops[0].chiral);
    EXPECT_TRUE(pd.graph.loops[1].chiral) << "the left-handed neutrino";
    EXPECT_TRUE(pd.graph.loops[1].gamma5) << "its projector (1-G5)";
    tables(pd);
    EXPECT_FALSE(pd.graph.loops[0].gamma5) << "the electrons couple through G(m3) alone";
    EXPECT_FALSE(pd.levi_civita) << "a single gamma-5 trace keeps no Levi-Civita symbol";
    release_algebra();

    use(electroweak_with_goldstone());
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram zz = prepared(d);
        if (zz.subdiagrams.size() != 4) continue;  // the (Z,Z) record
        tables(zz);
        EXPECT_TRUE(zz.graph.loops[0].gamma5 && zz.graph.loops[1].gamma5);
        EXPECT_TRUE(zz.levi_civita) << "two gamma-5 traces";
        EXPECT_TRUE(symbolic.levi_civita);
        EXPECT_EQ(symbolic.index_width, 2u) << "two indices and the Levi-Civita word";
    }
}

TEST_F(Preparation, AThreeGluonVertexWhoseGluonsAllEndOnTheQuarkLoopIsAttachedToIt) {
    use(ModelRows{});
    int attached = 0;
    for (const SquaredDiagram& d : squared({"u", "U"}, {"G", "G"})) {
        PreparedDiagram pd = prepared(d);
        const GraphAnalysis& g = pd.graph;
        ASSERT_EQ(g.loops.size(), 1u);
        int gluon_a = vertex_with_two_outgoing(pd.diagram, true), gluon_b = vertex_with_two_outgoing(pd.diagram, false);
        std::vector<int> expected;
        if (s_channel(pd.diagram, true) != s_channel(pd.diagram, false))
            expected.push_back(s_channel(pd.diagram, true) ? gluon_a : gluon_b);
        EXPECT_EQ(g.loops[0].attached, expected)
            << "with the s channel on one side only, its gluon vertex sees nothing but the quark loop";
        for (int v : g.loops[0].attached) EXPECT_EQ(g.loop_of[static_cast<std::size_t>(v)], 0);
        attached += static_cast<int>(expected.size());
    }
    EXPECT_EQ(attached, 1) << "one record pairs the s channel with the quark exchange";
}

TEST_F(Preparation, AVectorExchangedInsideOneLoopShortensItsString) {
    use(model_test::small_electroweak());
    // e1 E1 -> e1 E1, s channel times t channel: one loop through all four
    // vertices with the exchanged boson of each half inside it.  Strings
    // grow by 2 per vertex; a photon index is contracted when its second end
    // joins (2, 4, 6-2, 6-2: L = 6), the unitary Z is not (L = 8).
    std::map<int, unsigned> spinor_width_by_boson{{p("A"), 2u}, {p("Z"), 3u}};
    std::set<int> seen;
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e1", "E1"})) {
        if (s_channel(d, true) == s_channel(d, false)) continue;
        PreparedDiagram pd = prepared(d);
        int boson = line_particle(pd.diagram, internal_line(pd.diagram, true));
        if (boson != particle(line_particle(pd.diagram, internal_line(pd.diagram, false))).anti) continue;
        ASSERT_EQ(pd.graph.loops.size(), 1u);
        const FermionLoop& loop = pd.graph.loops[0];
        ASSERT_EQ(loop.vertices.size(), 4u);
        std::vector<int> walked;
        int recorded = 0;
        for (const LoopVertex& at : loop.vertices) {
            walked.push_back(at.vertex);
            for (int l : at.same_loop_legs) {
                if (l == 0) continue;
                ++recorded;
                int far = pd.diagram.leg(at.vertex, l).far_vertex;
                EXPECT_NE(std::find(walked.begin(), walked.end() - 1, far), walked.end() - 1)
                    << "recorded where the walk meets the line for the second time";
            }
        }
        EXPECT_EQ(recorded, 2);
        tables(pd);
        EXPECT_EQ(symbolic.spinor_width, spinor_width_by_boson.at(boson)) << particle(boson).name;
        seen.insert(boson);
        release_algebra();
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Preparation, MassiveVectorsWithoutGaugeKeepTheirIndicesAndEnds) {
    use(model_test::small_electroweak());
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        VertexLeg a = internal_line(pd.diagram, true), b = internal_line(pd.diagram, false);
        ByteSet expected;
        std::map<int, IndexedLine> ends;
        for (VertexLeg at : {a, b})
            if (line_particle(pd.diagram, at) == p("Z")) {
                int index = pd.diagram.leg(at.vertex, at.leg).index;
                expected.members.set(static_cast<std::size_t>(index));
                ends[index] = {at, far_end(pd.diagram, at)};
            }
        EXPECT_EQ(pd.graph.massive_vector_indices, expected) << "the unitary Z, not the photon";
        EXPECT_EQ(pd.graph.index_lines, ends);
        apply_subdiagram(pd, pd.subdiagrams[0]);
        EXPECT_EQ(pd.massive_indices, expected);
    }
}

TEST_F(Preparation, PropagatorMomentaAvoidTheEliminatedMomentum) {
    use(model_test::small_electroweak());
    // e1(p1) E1(p2) -> A(p3) Z(p4), electron exchange.  The momentum that
    // leaves each root towards the other vertex of its half, by the
    // outgoing momentum at the root: p1 - p3 in A is kept, p1 - p4 in A is
    // written -p2 + p3; in B, whose lines run the other way, -p1 + p3 is
    // kept and -p1 + p4 is written p2 - p3.
    const std::map<std::pair<bool, int>, std::vector<int>> expected = {
        {{true, 3}, {1, -3}}, {{true, 4}, {-2, 3}}, {{false, -3}, {-1, 3}}, {{false, -4}, {2, -3}}};
    std::set<std::pair<bool, int>> seen;
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"A", "Z"})) {
        PreparedDiagram pd = prepared(d);
        const GraphAnalysis& g = pd.graph;
        EXPECT_EQ(g.momenta[4], (std::vector<int>{1, 2, -3})) << "p4 = p1 + p2 - p3";
        for (int k : {1, 2, 3}) EXPECT_EQ(g.momenta[static_cast<std::size_t>(k)], std::vector<int>{k});
        for (bool amplitude : {true, false}) {
            int root = amplitude ? 1 : pd.diagram.left + 1;
            int outgoing = 0, internal = 0;
            for (int l = 1; l <= 3; ++l) {
                const Leg& leg = pd.diagram.leg(root, l);
                if (leg.flags == leg_flag::outgoing) outgoing = leg.momentum;
                if (leg.flags == 0) internal = leg.momentum;
            }
            ASSERT_GT(internal, 4) << "the root is the lower end of its internal line";
            std::pair<bool, int> key{amplitude, outgoing};
            ASSERT_TRUE(expected.count(key)) << outgoing;
            seen.insert(key);
            EXPECT_EQ(g.momenta[static_cast<std::size_t>(internal)], expected.at(key))
                << (amplitude ? "A" : "B") << " with p" << std::abs(outgoing) << " at the root";
        }
    }
    EXPECT_EQ(seen.size(), 4u);
}

// The coefficients of a momentum list on the independent momenta 1..n-1,
// p_n expanded by momentum conservation.
std::vector<int> coefficients(const std::vector<int>& list, const TreeShape& shape) {
    const int n = shape.incoming + shape.outgoing;
    std::vector<int> c(static_cast<std::size_t>(n), 0);
    for (int k : list) {
        int sign = k > 0 ? 1 : -1, a = std::abs(k);
        if (a != n) {
            c[static_cast<std::size_t>(a)] += sign;
            continue;
        }
        for (int i = 1; i < n; ++i) c[static_cast<std::size_t>(i)] += i <= shape.incoming ? sign : -sign;
    }
    return c;
}

// Processes whose squared diagrams the momentum and scalar-product checks
// below run through.
struct ProcessCase {
    ModelRows (*rows)();
    std::vector<const char*> in, out;
};
ModelRows full_model() { return ModelRows{}; }
const std::vector<ProcessCase> process_cases = {
    {model_test::small_electroweak, {"e1", "E1"}, {"e2", "E2"}},   {model_test::small_electroweak, {"e1", "E1"}, {"A", "Z"}},
    {model_test::small_electroweak, {"e1", "E1"}, {"e2", "E2", "A"}}, {model_test::small_electroweak, {"e1", "E1"}, {"e1", "E1"}},
    {full_model, {"u", "U"}, {"G", "G"}},         {higgs_and_w, {"H"}, {"W+", "W-"}},
    {gluons_with_tensor_twin, {"G", "G"}, {"G", "G"}}};

std::string process_name(const ProcessCase& c) {
    std::string name;
    for (const char* q : c.in) name += std::string(q) + " ";
    name += "->";
    for (const char* q : c.out) name += std::string(" ") + q;
    return name;
}

TEST_F(Preparation, MomentumListsConserveMomentumAtEveryVertex) {
    for (const ProcessCase& c : process_cases) {
        use(c.rows());
        const int n = static_cast<int>(c.in.size() + c.out.size());
        for (const SquaredDiagram& d : squared(c.in, c.out)) {
            PreparedDiagram pd = prepared(d);
            const GraphAnalysis& g = pd.graph;
            for (int k = 1; k < n; ++k) EXPECT_EQ(g.momenta[static_cast<std::size_t>(k)], std::vector<int>{k});
            for (int k = n + 1; k <= g.momentum_count(); ++k)
                for (int e : g.momenta[static_cast<std::size_t>(k)])
                    EXPECT_NE(std::abs(e), n) << process_name(c) << ": p" << k << " is written through p" << n;
            for (int v = 1; v <= pd.diagram.count; ++v) {
                std::vector<int> total(static_cast<std::size_t>(n), 0);
                for (int l = 1; l <= pd.diagram.valence[v]; ++l) {
                    int m = pd.diagram.leg(v, l).momentum;
                    std::vector<int> flow = coefficients(g.momenta[static_cast<std::size_t>(std::abs(m))], shape);
                    for (int i = 1; i < n; ++i) total[static_cast<std::size_t>(i)] += m > 0 ? flow[i] : -flow[i];
                }
                EXPECT_EQ(total, std::vector<int>(static_cast<std::size_t>(n), 0)) << process_name(c) << ", vertex " << v;
            }
        }
    }
}

// A polynomial evaluated with integer values of the symbols of the current table.
long long evaluate(Polynomial p, const std::map<std::string, long long>& values) {
    long long sum = 0;
    for (; p; p = p->next) {
        long long term = p->coefficient;
        for (const Symbol& s : current_symbol_table().symbols)
            for (unsigned e = symbol_exponent(*p, s); e > 0; --e) term *= values.at(s.name);
        sum += term;
    }
    return sum;
}

TEST_F(Preparation, ScalarProductsFollowFromTheIndependentExternalProducts) {
    for (const ProcessCase& c : process_cases) {
        use(c.rows());
        const int n = static_cast<int>(c.in.size() + c.out.size());
        for (const SquaredDiagram& d : squared(c.in, c.out)) {
            PreparedDiagram pd = prepared(d);
            tables(pd);
            std::map<std::string, long long> values;
            long long next = 2;
            for (const Symbol& s : symbolic.numerator_table.symbols) values[s.name] = next++;
            // The Gram matrix of p1..p(n-1): masses squared on the diagonal.
            auto gram = [&](int a, int b) -> long long {
                if (a == b) {
                    const std::string& mass = pd.graph.masses[static_cast<std::size_t>(a)];
                    return mass == "0" ? 0 : values.at(mass) * values.at(mass);
                }
                return values.at(scalar_product_name(std::min(a, b), std::max(a, b)));
            };
            const GraphAnalysis& g = pd.graph;
            for (int j = 1; j <= g.momentum_count(); ++j)
                for (int k = 1; k <= j; ++k) {
                    long long expected = 0;
                    if (k == j && j <= n) {
                        const std::string& mass = g.masses[static_cast<std::size_t>(j)];
                        expected = mass == "0" ? 0 : values.at(mass) * values.at(mass);
                    } else {
                        std::vector<int> ck = coefficients(g.momenta[static_cast<std::size_t>(k)], shape);
                        std::vector<int> cj = coefficients(g.momenta[static_cast<std::size_t>(j)], shape);
                        for (int a = 1; a < n; ++a)
                            for (int b = 1; b < n; ++b) expected += ck[a] * cj[b] * gram(a, b);
                    }
                    EXPECT_EQ(evaluate(sp_get(k, j), values), expected) << process_name(c) << ": p" << k << ".p" << j;
                }
            release_algebra();
        }
    }
}

struct PackedSymbol {
    std::string name;
    unsigned radix, word, weight;
    bool operator==(const PackedSymbol&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PackedSymbol& s) {
    return out << s.name << " radix " << s.radix << " word " << s.word << " weight " << s.weight;
}

std::vector<PackedSymbol> packed(const SymbolTable& table) {
    std::vector<PackedSymbol> symbols;
    for (const Symbol& s : table.symbols) symbols.push_back({s.name, s.radix, static_cast<unsigned>(s.word), s.weight});
    return symbols;
}

TEST_F(Preparation, SymbolTableAndWidthsOfMuonPairProduction) {
    use(model_test::small_electroweak());
    // e1 E1 -> e2 E2 with massless electrons and muons of mass Mm.  Four
    // external fermion lines bring p-slash + m each: P = 4; a unitary Z line
    // brings M^2 g - p p: 2 more, and MZ^2.  Mm reaches P, the scalar
    // products of p1, p2, p3 reach P / 2.  Order keys: parameters EE, MZ,
    // wZ, MH, Mm, i, Sqrt2 are 1..7; p1.p2, p1.p3, p2.p3 are 9, 10, 11.
    struct Case {
        int z_lines;
        int momentum_degree;
        std::vector<PackedSymbol> symbols;
    };
    const std::vector<Case> cases = {
        {0, 4, {{"p2.p3", 3, 1, 45}, {"p1.p3", 3, 1, 15}, {"p1.p2", 3, 1, 5}, {"Mm", 5, 1, 1}}},
        {1, 6, {{"p2.p3", 4, 1, 336}, {"p1.p3", 4, 1, 84}, {"p1.p2", 4, 1, 21}, {"Mm", 7, 1, 3}, {"MZ", 3, 1, 1}}},
        {2, 8, {{"p2.p3", 5, 1, 1125}, {"p1.p3", 5, 1, 225}, {"p1.p2", 5, 1, 45}, {"Mm", 9, 1, 5}, {"MZ", 5, 1, 1}}},
    };
    std::set<int> seen;
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        int z_lines = (line_particle(pd.diagram, internal_line(pd.diagram, true)) == p("Z")) +
                      (line_particle(pd.diagram, internal_line(pd.diagram, false)) == p("Z"));
        const Case& c = cases[static_cast<std::size_t>(z_lines)];
        seen.insert(z_lines);
        tables(pd);
        EXPECT_EQ(pd.momentum_degree, c.momentum_degree) << z_lines << " Z lines";
        EXPECT_EQ(packed(symbolic.numerator_table), c.symbols) << z_lines << " Z lines";
        EXPECT_EQ(symbolic.numerator_table.words, 1u);
        EXPECT_EQ(symbolic.spinor_width, 2u) << "loops of two vertices: strings up to 4 matrices";
        EXPECT_EQ(symbolic.index_width, 1u) << "two indices";
        EXPECT_FALSE(symbolic.levi_civita);
        EXPECT_EQ(symbolic.pool.payload_words, 2u) << "the largest of W1, Ws, Wi";
        EXPECT_EQ(symbolic.current_table, &symbolic.numerator_table);
        release_algebra();
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Preparation, ScalarProductTableOfMuonPairProduction) {
    use(model_test::small_electroweak());
    using algebra_test::expand;
    using algebra_test::expanded;
    using algebra_test::Term;
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        tables(pd);
        // p4 = p1 + p2 - p3; p5 = p1 + p2 in A, p6 = -(p1 + p2) in B.
        const Term p12{1, {{"p1.p2", 1}}}, p13{1, {{"p1.p3", 1}}}, p23{1, {{"p2.p3", 1}}}, mm{1, {{"Mm", 2}}};
        auto minus = [](Term t) { t.coefficient = -t.coefficient; return t; };
        auto twice = [](Term t) { t.coefficient *= 2; return t; };
        const std::vector<std::tuple<int, int, std::vector<Term>>> entries = {
            {1, 1, {}},
            {3, 3, {mm}},
            {4, 4, {mm}},
            {1, 2, {p12}},
            {1, 4, {p12, minus(p13)}},
            {2, 4, {p12, minus(p23)}},
            {3, 4, {p13, p23, minus(mm)}},
            {5, 5, {twice(p12)}},
            {4, 5, {twice(p12), minus(p13), minus(p23)}},
            {3, 5, {p13, p23}},
            {5, 6, {minus(twice(p12))}},
            {6, 6, {twice(p12)}},
            {2, 6, {minus(p12)}},
        };
        for (const auto& [k, j, terms] : entries)
            EXPECT_EQ(expand(sp_get(k, j)), expanded(terms)) << "p" << k << ".p" << j;
        release_algebra();
    }
}

TEST_F(Preparation, RelativeFactorsEnterWithTheirPowersTheLargerKept) {
    use(electroweak_with_goldstone());
    for (const SquaredDiagram& d : squared({"e1", "E1"}, {"e2", "E2"})) {
        PreparedDiagram pd = prepared(d);
        if (pd.subdiagrams.size() != 4) continue;  // the (Z,Z) record
        auto monomial = [](std::vector<FactorSymbol> symbols) {
            FactorMonomial m;
            m.numerator_symbols = std::move(symbols);
            return m;
        };
        prepare_tables(pd, {monomial({{"GZ", 3}, {"Me", 2}}), monomial({{"Me", 1}}), monomial({}), monomial({{"GZ", 1}})});
        EXPECT_EQ(pd.momentum_degree, 4) << "gauge Z lines bring no momenta in 't Hooft-Feynman gauge";
        auto radix = [](const char* name) {
            const Symbol* s = find_symbol(symbolic.numerator_table, name);
            return s ? s->radix : 0u;
        };
        EXPECT_EQ(radix("GZ"), 4u) << "the larger of GZ^3 and GZ";
        EXPECT_EQ(radix("Me"), 7u) << "Me^2 from a relative factor, then P as an external mass";
        EXPECT_EQ(radix("CV"), 5u) << "four Z vertices with CV each in the vector-vector subdiagram";
        EXPECT_EQ(radix("CA"), 5u);
        EXPECT_EQ(radix("Mm"), 5u);
        EXPECT_EQ(radix("p1.p2"), 3u);
        EXPECT_THROW(prepare_tables(pd, {}), CalculationError) << "one relative factor per subdiagram";
        return;
    }
    FAIL() << "no (Z,Z) record";
}

// A scalar decay has no momentum in its numerator (P = 0), yet the
// scalar-product table holds masses squared and p1.p2: the table symbols
// must still reach those powers (the packing had no room for them).
TEST_F(Preparation, ANumeratorWithoutMomentaStillHasItsScalarProducts) {
    use(scalar_decay());
    std::vector<SquaredDiagram> all = squared({"S"}, {"H", "H"});
    ASSERT_FALSE(all.empty());
    PreparedDiagram pd = prepared(all[0]);
    tables(pd);
    EXPECT_EQ(pd.momentum_degree, 0);
    using algebra_test::expand;
    using algebra_test::expanded;
    EXPECT_EQ(expand(sp_get(1, 1)), expanded({{1, {{"MS", 2}}}}));
    EXPECT_EQ(expand(sp_get(3, 3)), expanded({{1, {{"MH", 2}}}}));
    EXPECT_EQ(expand(sp_get(1, 3)), expanded({{1, {{"MS", 2}}}, {-1, {{"p1.p2", 1}}}})) << "p3 = p1 - p2";
    EXPECT_EQ(expand(sp_get(2, 3)), expanded({{1, {{"p1.p2", 1}}}, {-1, {{"MH", 2}}}}));
}

// Higgs-strahlung e1 E1 -> Z H with a model that couples the Higgs to two
// Z bosons or to two Goldstone bosons, never to one of each.  B's H Z Z
// vertex is the later end of both its Z lines; judging the alternatives at
// the earlier end alone let H Z Z.f through, a vertex the model lacks.
TEST_F(Preparation, AGoldstoneChoiceIsJudgedAtBothEndsOfItsLine) {
    ModelRows rows = electroweak_with_goldstone();
    rows.vars.push_back({"MH", "125"});
    rows.prtcls.push_back({"Higgs", "H", "H", "0", "MH", "0", "1", "", "H", "H"});
    rows.lgrng.push_back({"H", "Z", "Z", "", "GZ*MZ", "m2.m3"});
    rows.lgrng.push_back({"H", "Z.f", "Z.f", "", "GZ", "1"});
    use(rows);
    std::vector<SquaredDiagram> all = squared({"e1", "E1"}, {"Z", "H"});
    ASSERT_EQ(all.size(), 1u);
    PreparedDiagram pd = prepared(all[0]);
    VertexLeg a = internal_line(pd.diagram, true), b = internal_line(pd.diagram, false);
    VertexLeg external_z{};
    for (int l = 1; l <= 3; ++l)
        if (pd.diagram.leg(2, l).flags == leg_flag::outgoing && pd.diagram.leg(2, l).particle == p("Z")) external_z = {2, l};
    ASSERT_NE(external_z.vertex, 0);
    EXPECT_EQ(codes_and_signs(pd, {a, external_z, b}), (LineCodes{{0, 0, 0, -1}, {3, 3, 3, 1}}))
        << "all three Z lines are vectors (-g each) or all Goldstone bosons";
    for (const Subdiagram& s : pd.subdiagrams) EXPECT_NO_THROW(apply_subdiagram(pd, s));
}

// In g g -> g g with the s channel on both sides every gluon line can
// carry ghosts: the six lines have three independent loops, whose seven
// unions (each cut pair of gluons alone, both pairs, four loops through
// both internal gluons) give 2 + 2 + 4 + 4 * 2 = 16 ghost flows.
TEST_F(Preparation, AllUnionsOfGhostLoopsOfGluonScattering) {
    use(ModelRows{});
    for (const SquaredDiagram& d : squared({"G", "G"}, {"G", "G"})) {
        if (!s_channel(d, true) || !s_channel(d, false)) continue;
        PreparedDiagram pd = prepared(d);
        EXPECT_EQ(pd.subdiagrams.size(), 17u);
        return;
    }
    FAIL() << "no (s,s) record";
}

// Properties every kept variant must have, over processes with many of them.
TEST_F(Preparation, EveryVariantIsAConsistentSubstitution) {
    const std::vector<ProcessCase> cases = {
        {full_model, {"G", "G"}, {"G", "G"}},         {full_model, {"u", "U"}, {"G", "G", "G"}},
        {electroweak_with_goldstone, {"e1", "E1"}, {"e2", "E2"}}, {higgs_and_w, {"H"}, {"W+", "W-"}},
        {gluons_with_tensor_twin, {"G", "G"}, {"G", "G"}}};
    for (const ProcessCase& c : cases) {
        use(c.rows());
        for (const SquaredDiagram& d : squared(c.in, c.out)) {
            PreparedDiagram pd = prepared(d);
            std::set<decltype(Subdiagram::codes)> distinct;
            for (const Subdiagram& s : pd.subdiagrams) {
                EXPECT_TRUE(distinct.insert(s.codes).second) << process_name(c) << ": a variant twice";
                EXPECT_NO_THROW(apply_subdiagram(pd, s)) << process_name(c) << ": a vertex outside the Lagrangian";
                for (int v = 1; v <= pd.diagram.count; ++v) {
                    int ghost_balance = 0;
                    for (int l = 1; l <= pd.diagram.valence[v]; ++l) {
                        int code = s.code(v, l);
                        const Leg& leg = pd.diagram.leg(v, l);
                        ghost_balance += code == 1 ? 1 : code == 2 ? -1 : 0;
                        if (code == 1 || code == 2) {
                            EXPECT_EQ(s.code(leg.far_vertex, leg.far_leg), 3 - code)
                                << process_name(c) << ": a ghost line has a ghost at one end, an antighost at the other";
                        }
                    }
                    EXPECT_EQ(ghost_balance, 0) << process_name(c) << ": ghost number at vertex " << v;
                }
            }
        }
    }
}

}  // namespace
