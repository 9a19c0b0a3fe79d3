// The tables of cuts and regularizations in the real program: rows typed
// into the table editor from the numerical session's main menu, the
// message of a faulty row with the editor reopened at its row and field,
// the Vegas session that refuses to start when a table no longer reads or
// a pole cannot be sampled, a pole met while sampling, a cut that removes
// all of phase space, and the tables emptied when the session ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_program.h"
#include "session_keys.h"

namespace {

// The delivered QED, e1,E1 -> e2,E2 at 90 GeV calculated, the numerical
// session's main menu; from there "Cuts" (item 6) and "Regularization"
// (item 8), each opening with an empty table where Enter makes the first
// row.  In the editor Tab moves to the next field (from the last back to
// the first) and Enter adds a row under the current one, on the same field.
const std::string to_session = "x}}}}}}]}]}";
const std::string to_cuts = to_session + "]]]]]}}";
const std::string to_regularization = to_session + "]]]]]]]}}";

// The screen row of the editor's title bar and of the first row it shows.
constexpr int title_row = 4, first_table_row = 7;

class SessionTables : public ::testing::Test {
protected:
    SessionTables() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    // Every run starts afresh: no saved session to resume.
    ProgramRun fresh_run(const std::string& keys) {
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "tmp");
        // and without the protocol files of earlier Vegas runs in results/
        std::filesystem::remove_all(program.workdir() / "results");
        std::filesystem::create_directories(program.workdir() / "results");
        return program.headless(keys);
    }
    ProgramFixture program;
};

TEST_F(SessionTables, AFaultyRowIsNamedAndTheEditorReopensAtIt) {
    struct Case {
        const char* story;
        std::string keys;  // up to the Esc that leaves the editor
        const char* line;  // the first line of the box
        const char* field_message;
        int line_column;  // where the title bar shows the current line
        const char* current_line;
        int field_column;  // the first column of the faulty field
    };
    const Case cases[] = {
        {"a variable that does not exist, on row 2", to_cuts + "T3\t10\t\t}X3\t1{", "Error in Cut table line 2 .",
         "Wrong field 'Parameter'.", 37, "2   ", 2},
        {"an upper limit divided by 0", to_cuts + "T3\t10\t1/0{", "Error in Cut table line 1 .",
         "Wrong field 'Max bound'.", 37, "1   ", 30},
        {"a bad lower limit reported before a bad variable", to_cuts + "Z9\tEnergy{", "Error in Cut table line 1 .",
         "Wrong field 'Min. bound'.", 37, "1   ", 16},
        {"a regularization mass that names the energy", to_regularization + "34\tEnergy\t1\t2{",
         "Error in  regularization table line 1 .", "Wrong field 'Mass' .", 36, "1   ", 16},
        {"a power out of range on row 2", to_regularization + "34\t91\t2\t2\t}34\t91\t2\t3{",
         "Error in  regularization table line 2 .", "Power is out of range.", 36, "2   ", 36},
    };
    for (const Case& c : cases) {
        const ProgramRun boxed = fresh_run(c.keys);
        EXPECT_TRUE(screen_has(boxed, c.line)) << c.story;
        EXPECT_TRUE(screen_has(boxed, c.field_message)) << c.story;
        const ProgramRun reopened = fresh_run(c.keys + " ");
        EXPECT_FALSE(screen_has(reopened, c.field_message)) << c.story;
        EXPECT_EQ(screen_cells(reopened, c.line_column, title_row, 4), c.current_line) << c.story;
        EXPECT_EQ(cursor_column(reopened, first_table_row), c.field_column) << c.story;
    }
}

// Deleting the faulty row (Ctrl+D) lets the editor be left for the menu.
TEST_F(SessionTables, TheEditorIsLeftOnceTheTableReads) {
    const ProgramRun run = fresh_run(to_cuts + "T3\t10\t\t}X3{ \x04{");
    EXPECT_FALSE(screen_has(run, "Error in Cut table"));
    EXPECT_FALSE(screen_has(run, "Parameter  |"));
    EXPECT_TRUE(screen_has(run, "Monte Carlo session:"));
}

// The limit or mass reads when the table is left, then the electron mass
// becomes 0 in "Model parameters" (item 3, its third parameter) and the
// expression divides by it when Vegas (item 9) starts.
TEST_F(SessionTables, VegasDoesNotStartWhenATableNoLongerReads) {
    struct Case {
        std::string keys;
        const char* box;
    };
    const std::string electron_mass_0 = "}]]}0}{", vegas = "]]]]]]}";
    const Case cases[] = {
        {to_cuts + "T3\t0*Mmu/Me{" + "[[[" + electron_mass_0 + vegas, "Can not evaluate cuts limlts"},
        {to_regularization + "34\t90*Me/Me\t1\t2{" + "[[[[[" + electron_mass_0 + vegas,
         "Can not evaluate regularization paremeters"},
    };
    for (const Case& c : cases) {
        const ProgramRun refused = fresh_run(c.keys);
        EXPECT_TRUE(screen_has(refused, c.box)) << c.box;
        EXPECT_FALSE(screen_has(refused, "#IT")) << c.box;
        const ProgramRun after = fresh_run(c.keys + " ");
        EXPECT_FALSE(screen_has(after, c.box)) << c.box;
        EXPECT_TRUE(screen_has(after, "Monte Carlo session:")) << c.box;
    }
}

// The muons of a 90 GeV collision have at most 45 GeV of transverse
// momentum: a cut at 100 GeV leaves no point, and the protocol says so.
TEST_F(SessionTables, ACutThatRemovesAllPhaseSpaceGivesZeroAndSaysSo) {
    const ProgramRun run = fresh_run(to_cuts + "T3\t100{" + "]]]}" + "}");
    ASSERT_TRUE(screen_has(run, "Integration is over"));
    EXPECT_TRUE(screen_has(run, "No point passed the cuts"));
    double mean = -1, error = -1;
    long calls = 0;
    bool found = false;
    for (const std::string& row : run.screen)
        found = found || std::sscanf(row.c_str(), " < > %lf %lf %ld", &mean, &error, &calls) == 3;
    ASSERT_TRUE(found);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(calls, 50000);
}

// The mass of the muon pair of e+e- -> gamma mu- mu+ is sampled over a
// range that a pole without width at 30 GeV lies inside: Vegas does not start.
TEST_F(SessionTables, VegasDoesNotStartOnAPoleInsideASampledMass) {
    const ProgramRun refused = fresh_run("x}}e1,E1 -> e2,E2,A}90}}}]}]}" "]]]]]]]}}45\t30\t0\t2{" "]}");
    EXPECT_TRUE(screen_has(refused, "has no width"));
    EXPECT_FALSE(screen_has(refused, "#IT"));
    EXPECT_TRUE(screen_has(refused, "Monte Carlo session:"));
}

// In e+e- -> gamma mu- mu+ (particles 3, 4, 5) the invariant of the photon
// and the muon follows the decay angle of the muon pair; a pole without
// width at 30 GeV lies inside its range.  The first point meets it: the
// iteration is not counted, a box says why, and the Vegas menu goes on.
TEST_F(SessionTables, APoleMetWhileSamplingStopsTheRun) {
    const std::string keys = "x}}e1,E1 -> e2,E2,A}90}}}]}]}" "]]]]]]]}}34\t30\t0\t2{" "]}}";
    const ProgramRun stopped = fresh_run(keys);
    EXPECT_EQ(screen_cells(stopped, 4, 3, 33), "(sub)Process: e1, E1 -> A, e2, E2");
    EXPECT_TRUE(screen_has(stopped, "pole met after 1 calls; not counted"));
    EXPECT_TRUE(screen_has(stopped, "A pole without width lies inside the"));
    EXPECT_TRUE(screen_has(stopped, "Integration is stopped"));
    const ProgramRun after = fresh_run(keys + " ");
    EXPECT_FALSE(screen_has(after, "Integration is stopped"));
    EXPECT_TRUE(screen_has(after, "Start integration"));
}

// The next session starts without the cuts of the one before.
TEST_F(SessionTables, LeavingTheSessionEmptiesTheTables) {
    const ProgramRun run = fresh_run(to_cuts + "T3\t100{" + "{y" + "}]]]]]}");
    EXPECT_EQ(screen_cells(run, 37, title_row, 4), "0   ");
    EXPECT_EQ(screen_cells(run, 1, first_table_row, 16), "|               ");
}

}  // namespace
