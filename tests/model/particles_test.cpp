// The particle list: groups with tensor, ghost, antighost and Goldstone
// records, their names and antiparticles, the checks of prtcls rows and the
// predicates.
#include "model/particles.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using namespace model_test;

// The antiparticle is kept by name instead of by list position, so expected lists stay readable
// and do not depend on numbering.
struct Record {
    std::string name;
    std::string anti;
    int spin;
    int colour;
    char aux;
};

std::vector<Record> records() {
    std::vector<Record> list;
    // Particles are numbered from 1; 0 stands for no particle.
    for (int p = 1; p <= particle_count(); ++p)
        list.push_back({particle(p).name, particle(particle(p).anti).name, particle(p).spin, particle(p).colour,
                        particle(p).aux});
    return list;
}

void expect_records(const std::vector<Record>& expected) {
    std::vector<Record> got = records();
    // The size must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the calling test continues with its next line.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].name, expected[k].name) << "record " << k + 1;
        EXPECT_EQ(got[k].anti, expected[k].anti) << got[k].name;
        EXPECT_EQ(got[k].spin, expected[k].spin) << got[k].name;
        EXPECT_EQ(got[k].colour, expected[k].colour) << got[k].name;
        EXPECT_EQ(got[k].aux, expected[k].aux) << got[k].name;
    }
}

class Particles : public ModelTest {
protected:
    // Replaces the particle table, keeps the other rows of the fixture and reads no vertices. The
    // parameters have to be read first because the mass and width columns refer to them by name;
    // if they fail, the result is 0 and the particles are not read.
    int read(const Rows& prtcls) {
        rows.prtcls = prtcls;
        use_model(rows);
        // Cleared so that a test calling this repeatedly compares only the message of its own
        // table.
        model.error_text.clear();
        if (!read_parameters()) return 0;
        return read_particles();
    }
};

// The tensor twin comes first, the ghosts after the gluon; the ghost of a
// self-conjugate boson is the antiparticle of its antighost.
TEST_F(Particles, GluonGroup) {
    // One row with a lower-case g becomes four records, and the gluon itself is stored with an
    // upper-case G. Spin is stored doubled: 2 for the gluon, 4 for the tensor, 0 for the ghosts.
    ASSERT_EQ(read({{"gluon", "G", "G", "2", "0", "0", "8", "g", "g", "g"}}), 1) << model.error_text;
    expect_records({{"G.t", "G.t", 4, 8, 't'}, {"G", "G", 2, 8, 'G'}, {"G.c", "G.C", 0, 8, 'c'}, {"G.C", "G.c", 0, 8, 'C'}});
    EXPECT_EQ(particle(2).latex, "g");
    // A ghost takes over the LaTeX symbol of its boson, without the suffix that its name gets.
    EXPECT_EQ(particle(3).latex, "g");
}

TEST_F(Particles, MassiveWGroupsWithGoldstones) {
    ASSERT_EQ(read({{"W boson", "W+", "W-", "2", "MW", "wW", "1", "G", "W^+", "W^-"}}), 1) << model.error_text;
    // Each of W+ and W- heads its own group of four. Conjugation changes the charge and also swaps
    // ghost with antighost, so W+.c pairs with W-.C, whereas the Goldstone W+.f simply pairs with
    // W-.f. There is no tensor record for this colour singlet.
    expect_records({{"W+", "W-", 2, 1, 'G'},
                    {"W+.c", "W-.C", 0, 1, 'c'},
                    {"W+.C", "W-.c", 0, 1, 'C'},
                    {"W+.f", "W-.f", 0, 1, 'f'},
                    {"W-", "W+", 2, 1, 'G'},
                    {"W-.c", "W+.C", 0, 1, 'c'},
                    {"W-.C", "W+.c", 0, 1, 'C'},
                    {"W-.f", "W+.f", 0, 1, 'f'}});
    EXPECT_EQ(particle(5).latex, "W^-");
    EXPECT_DOUBLE_EQ(particle(1).mass, 80.33);
    // The Goldstone record carries the width name of its boson.
    EXPECT_EQ(particle(4).width_name, "wW");
    // Records 1 to 4 lead back to W+ and 5 to 8 to W-, so W- is a base particle itself and does
    // not lead back to W+.
    for (int p = 1; p <= 8; ++p) EXPECT_EQ(base_particle(p), p <= 4 ? 1 : 5) << particle(p).name;
}

TEST_F(Particles, AntiquarkIsAnAntitriplet) {
    ASSERT_EQ(read({{"up", "u", "U", "1", "0", "0", "3", "", "u", "\\bar u"}}), 1) << model.error_text;
    // The row says colour 3 once; the antiparticle gets -3. An empty aux column is stored as a
    // blank.
    expect_records({{"u", "U", 1, 3, ' '}, {"U", "u", 1, -3, ' '}});
    EXPECT_EQ(particle(2).latex, "\\bar u");
}

TEST_F(Particles, NegativeMassValueIsStoredAsItsAbsoluteValue) {
    // The variable is added before read(), which replaces only the particle table.
    rows.vars.push_back({"Mt", "-173.2"});
    ASSERT_EQ(read({{"top", "t", "T", "1", "Mt", "0", "3", "", "t", "T"}}), 1) << model.error_text;
    // Only the number loses its sign: -173.2 in the table becomes 173.2 here, while the record
    // still names Mt.
    EXPECT_DOUBLE_EQ(particle(1).mass, 173.2);
    EXPECT_EQ(particle(1).mass_name, "Mt");
}

// The row has ten columns: full name, P, aP, doubled spin, mass, width, colour, aux and the two
// LaTeX names. An empty error means the row is accepted.
struct RowCase {
    std::vector<std::string> row;
    std::string error;
};

TEST_F(Particles, RowChecks) {
    const std::string prefix = "Error in table 'Particles' line 1 field ";
    // A massless particle of doubled spin 2 needs a gauge mark, and "*" does not replace it; "*"
    // itself needs a mass. L or l passes only for a massless fermion that differs from its
    // antiparticle, and G not for a scalar. Names have at most two characters, or three when the
    // first is "~". Spin and colour must be whole numbers, so "3.0" fails, and a self-conjugate
    // particle cannot be a triplet.
    const std::vector<RowCase> cases = {
        {{"", "A", "A", "2", "0", "0", "1", "", "", ""}, prefix + "'aux' $ Massless vector boson must$ be a gauge particle$"},
        {{"", "A", "A", "2", "0", "0", "1", "*", "", ""}, prefix + "'aux' $ Massless vector boson must$ be a gauge particle$"},
        {{"", "n", "N", "1", "0", "0", "1", "*", "", ""}, prefix + "'aux' $ unexpeted character$"},
        {{"", "h", "h", "0", "MH", "0", "1", "G", "", ""}, prefix + "'aux' $ unexpeted character$"},
        {{"", "n", "n", "1", "0", "0", "1", "L", "", ""}, prefix + "'aux' $ unexpeted character$"},
        {{"", "n", "N", "1", "Me", "0", "1", "L", "", ""}, prefix + "'aux' $ unexpeted character$"},
        {{"", "n", "N", "1", "0", "0", "1", "x", "", ""}, prefix + "'aux' $ unexpeted character$"},
        {{"", "n", "N", "1", "0", "0", "1", "l", "", ""}, ""},
        {{"", "h", "h", "0", "MH", "0", "1", "*", "", ""}, ""},
        {{"", "abc", "N", "1", "0", "0", "1", "", "", ""}, prefix + "' P ' $ incorrect particle name 'abc'$"},
        {{"", "~ab", "a~b", "1", "0", "0", "1", "", "", ""}, prefix + "' aP' $ incorrect particle name 'a~b'$"},
        {{"", "~ab", "~AB", "1", "0", "0", "1", "", "", ""}, ""},
        {{"", "", "N", "1", "0", "0", "1", "", "", ""}, prefix + "' P ' $ incorrect particle name ''$"},
        {{"", "n", "N", "one", "0", "0", "1", "", "", ""}, prefix + "'2*spin' $ number expected$"},
        {{"", "n", "N", "3", "0", "0", "1", "", "", ""}, prefix + "'2*spin' $ value out of range$"},
        {{"", "n", "N", "1", "Mn", "0", "1", "", "", ""}, prefix + "'mass' $ unknown variable Mn$"},
        {{"", "n", "N", "1", "0", "wn", "1", "", "", ""}, prefix + "'width' $ unknown variable wn$"},
        {{"", "n", "N", "1", "0", "0", "3.0", "", "", ""}, prefix + "'color' $ number expected$"},
        {{"", "n", "N", "1", "0", "0", "6", "", "", ""}, prefix + "'color' $ value out of range$"},
        {{"", "n", "n", "1", "0", "0", "3", "", "", ""}, prefix + "'color' $ value out of range$"},
    };
    for (const RowCase& c : cases) {
        // The result is ignored because the text alone tells acceptance from refusal.
        read({c.row});
        EXPECT_EQ(model.error_text, c.error) << c.row[1] << " " << c.row[7];
    }
}

TEST_F(Particles, NamesMustBeNew) {
    // e1 and E1 are different names here, unlike parameter names, which must differ by more than
    // case. The clash is with the antiparticle column of the second row.
    read({{"", "e1", "E1", "1", "Me", "0", "1", "", "", ""}, {"", "mu", "e1", "1", "0", "0", "1", "", "", ""}});
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field ' aP' $ duplicate particle name 'e1'$");
    // The gluon may repeat its own name within its row, since that marks it as self-conjugate; a
    // later row may not use it again.
    read({{"", "G", "G", "2", "0", "0", "8", "G", "", ""}, {"", "G", "x", "1", "0", "0", "1", "", "", ""}});
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 2 field ' P ' $ duplicate particle name 'G'$");
}

// Regression: with check off a letter of the internal records ('c' reads
// as the antighost 'C') made the record's base particle lie before the list.
TEST_F(Particles, InternalLettersAreRefused) {
    // The letter is refused while the row is read, so the result is 0 and no internal record is
    // built from it.
    EXPECT_EQ(read({{"", "n", "N", "1", "0", "0", "1", "c", "", ""}}), 0);
    EXPECT_EQ(model.error_text, "Error in table 'Particles' line 1 field 'aux' $ unexpeted character$");
}

TEST_F(Particles, LookupsAndPredicates) {
    use_model(rows);
    ASSERT_EQ(parse_model(test_model, true), 1) << model.error_text;
    const int e1 = find_particle("e1"), E1 = find_particle("E1"), A = find_particle("A"), Z = find_particle("Z");
    const int Wf = find_particle("W+.f"), Gt = find_particle("G.t");
    // find_particle returns 0 for an unknown name, and the predicates accept 0, so a missing
    // particle has to stop the test here.
    ASSERT_TRUE(e1 && E1 && A && Z && Wf && Gt);
    // The whole name must match; the beginning of e1 is not enough.
    EXPECT_EQ(find_particle("e"), 0);
    EXPECT_TRUE(is_first_fermion(e1) && !is_second_fermion(e1));
    EXPECT_TRUE(is_second_fermion(E1) && !is_first_fermion(E1));
    // Being a vector goes by the record's own spin, not its base particle's: the Goldstone of W+
    // has spin 0 and the gluon's tensor twin has doubled spin 4.
    EXPECT_TRUE(is_vector(Z) && !is_vector(Wf) && !is_vector(Gt));
    // The Goldstone counts as massive because it carries the mass of W+.
    EXPECT_TRUE(is_massless(A) && !is_massless(Z) && !is_massless(Wf));
    EXPECT_TRUE(is_massless_vector_or_hidden(A) && !is_massless_vector_or_hidden(Z));
    EXPECT_TRUE(is_gauge(Z) && !is_gauge(e1) && !is_gauge(0));
    // Positions just outside the list, 0 and one past the last, count as hidden, so a caller may
    // ask without checking the range first.
    EXPECT_TRUE(is_hidden(0) && is_hidden(particle_count() + 1) && !is_hidden(e1));
    EXPECT_EQ(base_particle(Wf), find_particle("W+"));
    // The tensor record stands before its gluon, so the base particle is not always found by going
    // backwards in the list.
    EXPECT_EQ(base_particle(Gt), find_particle("G"));
    // No particle has no base particle: 0 maps to itself.
    EXPECT_EQ(base_particle(0), 0);
}

}  // namespace
