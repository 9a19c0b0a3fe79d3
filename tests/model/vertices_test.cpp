// Vertices: the checks of lgrng rows and of the whole list, the sorted
// records and the partner lists of the particles.
#include "model/vertices.h"

#include <gtest/gtest.h>

#include "model/particles.h"
#include "model_fixture.h"

namespace {

using namespace model_test;

// A row is P1 to P4, the factor and the Lorentz part. The story is printed when a case fails.
struct VertexCase {
    const char* story;
    std::vector<std::string> row;  // appended to the sample model as line 10
    std::string error;             // after "Error in table 'Vertices' line 10 field "; "" when accepted
};

TEST_F(ModelTest, VertexRowChecks) {
    // In the Lorentz part mK and pK belong to the particle in column K. A vector leg needs its
    // index and a scalar leg must not have one: for Z, Z, H the text m1.p3 lacks m2, and for Z, H,
    // H the text m1.m2 has m2 too many. p4 needs a fourth particle, and p5 is out of range
    // whatever the row. The factor is a product of parameters and whole numbers, without a sum,
    // momenta or indices. Only P4 may be empty.
    const std::vector<VertexCase> cases = {
        {"three particles, empty P4", {"H", "H", "H", "", "EE", "1"}, ""},
        {"empty P2", {"E1", "", "A", "", "EE", "G(m3)"}, "'P2' $ particle name is expected$"},
        {"unknown particle", {"E1", "x", "A", "", "EE", "G(m3)"}, "'P2' $  unknown particle x$"},
        {"two octets and a quark pair: 960", {"G", "G", "u", "U", "GG*GG", "G(m1)*G(m2)"},
         "'Lorentz part' $ wrong color structure$$"},
        {"three fermions", {"E1", "e1", "E1", "", "EE", "1"}, "'Lorentz part' $ wrong spinor  structure$$"},
        {"gamma matrix without fermions", {"Z", "H", "H", "", "EE", "G(m1)"},
         "'Lorentz part' $ Dirac's gamma matrix not expected$"},
        {"index contraction between fermions", {"E1", "e1", "Z", "", "EE", "m2.m3"},
         "'Lorentz part' $ structure as m2.m3 is not permited here.$ use identity G(m2)*G(m3)+G(m3)*G(m2) = 2*m2.m3 $"},
        {"an index contracted with itself", {"Z", "Z", "H", "", "EE", "m1.m1"},
         "'Lorentz part'$position 3: Index uncompatibility$"},
        {"a Dirac matrix times indices", {"E1", "e1", "Z", "", "EE", "G(m1)*m1.m2"},
         "'Lorentz part'$position 6: Type mismatch$"},
        {"scalar-scalar-vector", {"W-.f", "W+.f", "A", "", "EE", "p1.m3-p2.m3"}, ""},
        {"vector-vector-scalar", {"Z", "Z", "H", "", "EE*SW/CW", "m1.m2"}, ""},
        {"tensor-vector-vector", {"G.t", "G", "G", "", "GG", "m1.m2"}, "'Lorentz part' $ index 'm1'  unbalanced$"},
        {"vector without its index", {"Z", "Z", "H", "", "EE", "m1.p3"}, "'Lorentz part' $ index 'm2'  unbalanced$"},
        {"index on a scalar leg", {"Z", "H", "H", "", "EE", "m1.m2"}, "'Lorentz part' $ index 'm2'  unbalanced$"},
        {"index of the missing fourth leg", {"Z", "H", "H", "", "EE", "p2.m4"}, "'Lorentz part' $ index 'm1'  unbalanced$"},
        {"a sum as factor", {"Z", "Z", "H", "", "EE+SW", "m1.m2"}, "'Factor'$position 3: Unexpected operation$"},
        {"a difference as factor", {"Z", "Z", "H", "", "EE-SW", "m1.m2"}, "'Factor'$position 3: Unexpected operation$"},
        {"momenta in the factor", {"Z", "Z", "H", "", "EE*p1.p2", "m1.m2"},
         "'Factor' $ moments p2 are not permitable here$"},
        {"indices in the factor", {"Z", "Z", "H", "", "m1.m2", "m1.m2"}, "'Factor' $ scalar expected$"},
        {"unknown factor symbol", {"Z", "Z", "H", "", "EE*XX", "m1.m2"}, "'Factor' $ unknown variable 'XX'$"},
        {"decimal factor", {"Z", "Z", "H", "", "0.5*EE", "m1.m2"}, "'Factor'$position 4: Type mismatch$"},
        {"division by zero", {"Z", "Z", "H", "", "EE/0", "m1.m2"}, "'Factor'$position 3: Division by zero$"},
        {"unknown Lorentz symbol", {"Z", "Z", "H", "", "EE", "XX*m1.m2"}, "'Lorentz part' $ unknown variable 'XX'$"},
        {"division in the Lorentz part", {"H", "H", "H", "", "EE", "MH/SW"},
         "'Lorentz part' $ division is not permited here$"},
        {"p4 in three legs", {"H", "H", "H", "", "EE", "p4.p1"}, "'Lorentz part' $ p4 are not permited here$"},
        {"p4 with four legs", {"H", "H", "H", "H", "EE", "p4.p1"}, ""},
        {"a fifth leg", {"H", "H", "H", "", "EE", "p5.p1"}, "'Lorentz part'$position 3: Range check error$"},
        {"a bare momentum", {"H", "H", "H", "", "EE", "p1"}, "'Lorentz part'$position 1: Type mismatch$"},
        {"a product of two momenta", {"H", "H", "H", "", "EE", "(p1*p2).p3"}, "'Lorentz part'$position 4: Type mismatch$"},
        {"the same vertex in another order", {"e1", "E1", "A", "", "-EE", "G(m3)"}, "'P1,P2,P3,P4' $ duplicate vertex$"},
    };
    for (const VertexCase& c : cases) {
        ModelRows r;
        r.lgrng.push_back(c.row);
        // The common beginning is added only to a real message, because an accepted row leaves the
        // text empty.
        const std::string expected = c.error.empty() ? "" : "Error in table 'Vertices' line 10 field " + c.error;
        EXPECT_EQ(check_error(r), expected) << c.story;
    }
}

// Every check runs also with check off, the path of the model menu to a
// calculation; colour and duplicates once passed there.
TEST_F(ModelTest, VertexChecksWithCheckOff) {
    // One example of each kind of check: the colour and index balance of a row, its names, its
    // factor, and the comparison with the other rows.
    const std::vector<VertexCase> cases = {
        {"colour", {"G", "G", "u", "U", "GG*GG", "G(m1)*G(m2)"}, "'Lorentz part' $ wrong color structure$$"},
        {"duplicates", {"e1", "E1", "A", "", "-EE", "G(m3)"}, "'P1,P2,P3,P4' $ duplicate vertex$"},
        {"unknown particle", {"E1", "x", "A", "", "EE", "G(m3)"}, "'P2' $  unknown particle x$"},
        {"the factor", {"Z", "Z", "H", "", "EE+SW", "m1.m2"}, "'Factor'$position 3: Unexpected operation$"},
        {"the index balance", {"Z", "Z", "H", "", "EE", "m1.p3"}, "'Lorentz part' $ index 'm2'  unbalanced$"},
    };
    for (const VertexCase& c : cases) {
        // rows belongs to the fixture and lives through the whole loop. Without this reset the bad
        // rows would pile up, and the first of them would be reported again.
        rows.lgrng = base_lgrng();
        rows.lgrng.push_back(c.row);
        use_model(rows);
        // The second argument turns check off; the messages must be the same as with it on.
        parse_model(test_model, false);
        EXPECT_EQ(model.error_text, "Error in table 'Vertices' line 10 field " + c.error) << c.story;
    }
}

TEST_F(ModelTest, EveryVertexNeedsItsConjugate) {
    // This removes the seventh row, and the sixth, A.C, W+.c, W-, is then reported. The conjugate
    // sought here changes the charges but keeps the ghost letters: W+.c becomes W-.c, although the
    // antiparticle in its record is W-.C. The message lists the particles in sorted order, not in
    // column order.
    rows.lgrng.erase(rows.lgrng.begin() + 6);  // A.C, W-.c, W+
    EXPECT_EQ(check_error(rows),
              "Error in table 'Vertices' line 6 field 'P1,P2,P3,P4' $ conjugated vertex for W- W+.c A.C  not found$");
}

TEST_F(ModelTest, DuplicateIsReportedAtTheLaterRow) {
    // The same three particles as the first row in other columns, with the photon's index moved to
    // m1 accordingly. Particles alone decide what a duplicate is, so the different factor does not
    // help.
    rows.lgrng.insert(rows.lgrng.begin() + 1, {"A", "E1", "e1", "", "EE", "G(m1)"});
    EXPECT_EQ(check_error(rows), "Error in table 'Vertices' line 2 field 'P1,P2,P3,P4' $ duplicate vertex$");
}

TEST_F(ModelTest, VertexRecordsAreSortedWithTheirLegs) {
    // Replaces the fifth row by one with the ghost in the first column, to obtain a reordered
    // record with a negative ghost sign.
    rows.lgrng[4] = {"G.c", "G.C", "G", "", "GG", "p2.m3"};
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, true), 1) << model.error_text;
    // One record for each of the nine rows; the fixed positions used below depend on this.
    ASSERT_EQ(model.vertices.size(), 9u);
    // The line number survives sorting, so a record can still be traced to its row.
    EXPECT_EQ(model.vertices.front().line, 9);  // the last row first
    EXPECT_EQ(model.vertices.back().line, 1);

    const Vertex& electron = model.vertices[8];
    // Particles are stored as list positions, and 0 fills the empty fourth place.
    EXPECT_EQ(electron.particles, (std::array<int, 4>{find_particle("E1"), find_particle("e1"), find_particle("A"), 0}));
    // legs[k] is the column from which the k-th sorted particle came. This row was already in
    // order, so nothing moves, and the empty fourth leg keeps 4.
    EXPECT_EQ(electron.legs, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(electron.factor, "-EE");
    EXPECT_EQ(electron.lorentz, "G(m3)");
    EXPECT_EQ(electron.ghost_sign, 1);

    const Vertex& ghosts = model.vertices[4];
    // Sorting puts the particle that stands later in the particle list first: in the gluon group
    // G.C follows G.c, which follows G.
    EXPECT_EQ(ghosts.particles, (std::array<int, 4>{find_particle("G.C"), find_particle("G.c"), find_particle("G"), 0}));
    // G.C came from column 2 and G.c from column 1, hence 2, 1; the gluon stays in column 3.
    EXPECT_EQ(ghosts.legs, (std::array<int, 4>{2, 1, 3, 4}));
    EXPECT_EQ(ghosts.ghost_sign, -1);  // the ghost stands before the antighost

    const Vertex& w_ghost = model.vertices[3];  // A.C, W+.c, W-
    // W- came from column 3 and A.C from column 1, so the order is fully reversed.
    EXPECT_EQ(w_ghost.legs, (std::array<int, 4>{3, 2, 1, 4}));
    // The sign depends on the columns of the row, not on the sorted order: here the antighost A.C
    // was written before the ghost W+.c, so it stays 1 although sorting puts the ghost first.
    EXPECT_EQ(w_ghost.ghost_sign, 1);
}

// Equal particles keep their column order.
TEST_F(ModelTest, EqualParticlesKeepTheirColumns) {
    // H stands in columns 1 and 3 and Z in 2 and 4, so m2.m4 contracts the two vectors.
    rows.lgrng.push_back({"H", "Z", "H", "Z", "EE**2", "m2.m4"});
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, true), 1) << model.error_text;
    // The added row is the tenth, and its record sorts to the front.
    const Vertex& v = model.vertices.front();
    EXPECT_EQ(v.particles, (std::array<int, 4>{find_particle("H"), find_particle("H"), find_particle("Z"), find_particle("Z")}));
    // The two H keep the order 1, 3 and the two Z the order 2, 4. If equal particles could change
    // places, the legs would not be determined by the row.
    EXPECT_EQ(v.legs, (std::array<int, 4>{1, 3, 2, 4}));
}

TEST_F(ModelTest, PartnerListsOfBaseParticles) {
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, true), 1) << model.error_text;
    const int A = find_particle("A"), e1 = find_particle("e1"), E1 = find_particle("E1");
    const int G = find_particle("G"), u = find_particle("u"), U = find_particle("U");
    const int Wp = find_particle("W+"), Wm = find_particle("W-");

    // e1 meets the antiparticles of e1 and A: the positron and the photon.
    EXPECT_EQ(particle(e1).partners, (std::vector<PartnerTriple>{{e1, A, 0}}));
    // The same vertex seen from the positron: the other two legs are e1 and A, whose antiparticles
    // are E1 and A. The third place is 0 because the vertex has three legs.
    EXPECT_EQ(particle(E1).partners, (std::vector<PartnerTriple>{{E1, A, 0}}));
    // Ghost vertices have the base particles of the three-gluon and the
    // W+ W- A vertex and add nothing.
    EXPECT_EQ(particle(G).partners, (std::vector<PartnerTriple>{{G, G, 0}, {u, U, 0}}));
    // Two kinds of vertices contain the photon, so it has two triples, each giving the
    // antiparticles of the other two legs.
    EXPECT_EQ(particle(A).partners, (std::vector<PartnerTriple>{{Wp, Wm, 0}, {e1, E1, 0}}));
    for (int p = 1; p <= particle_count(); ++p) {
        // Base particles are skipped, W- among them; what remains are the tensor, ghost and
        // Goldstone records, whose own lists must stay empty.
        if (base_particle(p) == p) continue;
        EXPECT_TRUE(particle(p).partners.empty()) << particle(p).name;
    }
}

}  // namespace
