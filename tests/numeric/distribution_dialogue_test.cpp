// The distributions of the Vegas menu in the real program: rows typed into
// the table editor, the message of a faulty row with the editor reopened
// at its row and field (also when a row no longer reads as Vegas is
// entered), histograms that are empty until a run fills them and again
// after "Clear statistic" or a new entry, rows that keep what they
// gathered across an edit, the table emptied when the session ends, and
// the LaTeX file of a histogram's plot compiled.  LaTeX is skipped where
// pdflatex or axodraw2 are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "latex_document.h"
#include "run_program.h"
#include "session_keys.h"

namespace {

// The delivered QED, e1,E1 -> e2,E2 at 90 GeV calculated, the numerical
// session's main menu; "Vegas" (its ninth item), and in the Vegas menu
// "Set  Distributions" (the sixth), which opens the table editor.  An
// empty table makes its first row with Enter; in a table with rows the
// editor starts in the first row's first field, where Enter adds a row
// under it.  Tab moves to the next field; Esc leaves once the table reads.
const std::string to_session = "x}}}}}}]}]}";
const std::string to_vegas = to_session + "]]]]]]]]}";
const std::string to_distributions = to_vegas + "]]]]]}";
// From "Set  Distributions": "Start integration" and its box closed, the
// menu then on its first item; from there "Display Distributions".
const std::string run_from_distributions = "[[[[[}{";
const std::string display_from_start = "]]]]]]}";

// The screen row of the editor's title bar and of the first row it shows.
constexpr int title_row = 4, first_table_row = 7;

class Distributions : public ::testing::Test {
protected:
    Distributions() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    // Every run starts afresh: no saved session to resume, no files written.
    ProgramRun fresh_run(const std::string& keys) {
        for (const char* dir : {"tmp", "results"}) {
            std::filesystem::remove_all(program.workdir() / dir);
            std::filesystem::create_directories(program.workdir() / dir);
        }
        return program.headless(keys);
    }
    ProgramFixture program;
};

TEST_F(Distributions, AFaultyRowIsNamedAndTheEditorReopensAtIt) {
    // "Model parameters" (the third item of the main menu, four up from
    // "Vegas"), the electron mass (its third parameter) set to 0.
    const std::string electron_mass_0 = "[[[[[[}]]}0}{";
    struct Case {
        const char* story;
        std::string keys;  // up to the message box
        const char* line;  // the first line of the box
        const char* field_message;
        const char* current_line;
        int field_column;  // the first column of the faulty field
    };
    const Case cases[] = {
        {"a blank lower end on row 2", to_distributions + "}E3\t0\t45\t}E3\t\t45{", "Error in  line 2 .",
         "Wrong field 'Min. bound'.", "2   ", 16},
        {"two identical rows", to_distributions + "}C13\t-1\t1\t}C13\t-1\t1{", "Error in  line 2 .",
         "Duplicate record.", "2   ", 2},
        {"a range without width", to_distributions + "}E3\t45\t45{", "Error in  line 1 .",
         "Wrong field 'Max bound': equal to the lower end.", "1   ", 30},
        {"a user function", to_distributions + "}Uabc\t0\t1{", "Error in  line 1 .",
         "Wrong field 'Parameter': there are no user functions.", "1   ", 2},
        {"an upper end that divides by the electron mass, once it is 0",
         to_distributions + "}E3\t0\t45*Me/Me{" "{" + electron_mass_0 + "]]]]]]}", "Error in  line 1 .",
         "Wrong field 'Max bound'.", "1   ", 30},
    };
    for (const Case& c : cases) {
        const ProgramRun boxed = fresh_run(c.keys);
        EXPECT_TRUE(screen_has(boxed, c.line)) << c.story;
        EXPECT_TRUE(screen_has(boxed, c.field_message)) << c.story;
        const ProgramRun reopened = fresh_run(c.keys + " ");
        EXPECT_FALSE(screen_has(reopened, c.field_message)) << c.story;
        EXPECT_EQ(screen_cells(reopened, 37, title_row, 4), c.current_line) << c.story;
        EXPECT_EQ(cursor_column(reopened, first_table_row), c.field_column) << c.story;
    }
}

// The C13 row declared, then what happens before the display; the display
// chooses the first row unless the story says otherwise.  An empty
// histogram says so; a filled one asks for the number of bins.
TEST_F(Distributions, AHistogramHoldsTheCallsSinceItsLastClear) {
    const std::string declared = to_distributions + "}C13\t-1\t1{";
    struct Case {
        const char* story;
        std::string keys;
        bool empty;
    };
    const Case cases[] = {
        {"before any run", declared + "]}}", true},
        {"after a run", declared + run_from_distributions + display_from_start + "}", false},
        // "Clear statistic" (the fourth item) and its box.
        {"after a run and Clear statistic", declared + run_from_distributions + "]]]}{" "]]]}}", true},
        // Esc leaves the Vegas menu; Enter on "Vegas" enters it again.
        {"after a run and a new entry", declared + run_from_distributions + "{}" + display_from_start + "}", true},
        // A second row added after the run; the first keeps what it gathered.
        {"the first row after the table was edited",
         declared + run_from_distributions + "]]]]]}" "}E3\t0\t45{" "]}}", false},
        {"the row added after the run", declared + run_from_distributions + "]]]]]}" "}E3\t0\t45{" "]}]}", true},
    };
    for (const Case& c : cases) {
        const ProgramRun run = fresh_run(c.keys);
        EXPECT_EQ(screen_has(run, "Distibution is empty"), c.empty) << c.story;
        EXPECT_EQ(screen_has(run, "number of bins"), !c.empty) << c.story;
    }
}

// Without rows the display shows nothing and the Vegas menu waits again.
TEST_F(Distributions, AnEmptyTableShowsNoMenuOfRows) {
    const ProgramRun run = fresh_run(to_vegas + display_from_start);
    EXPECT_FALSE(screen_has(run, "Distibution is empty"));
    EXPECT_FALSE(screen_has(run, "number of bins"));
    EXPECT_TRUE(screen_has(run, " Display Distributions "));
    EXPECT_TRUE(screen_has(run, " Start integration "));
}

// Esc leaves the Vegas menu, Esc the main menu, "y" the session; Enter on
// "Numerical interpreter" starts the next one.
TEST_F(Distributions, LeavingTheSessionEmptiesTheTable) {
    const ProgramRun run = fresh_run(to_distributions + "}C13\t-1\t1{" "{{y" "}" "]]]]]]]]}" "]]]]]}");
    EXPECT_EQ(screen_cells(run, 37, title_row, 4), "0   ");
    EXPECT_EQ(screen_cells(run, 1, first_table_row, 16), "|               ");
}

// The plot's menu (any key at the plot), "LaTeX" (its fifth item), "Write
// to file" (the third of the LaTeX menu) and the box that names the file.
TEST_F(Distributions, TheLatexFileOfAHistogramCompiles) {
    if (const std::string missing = missing_latex_tools(); !missing.empty()) GTEST_SKIP() << "missing:" << missing;
    const ProgramRun run = fresh_run(to_distributions + "}C13\t-1\t1{" + run_from_distributions + display_from_start +
                                     "}}" "]]]]]}" "]]}");
    EXPECT_TRUE(screen_has(run, "LaTeX output is saved in file"));
    const CompiledPicture document = compile_latex_picture(program.workdir() / "results" / "plot_1.tex");
    ASSERT_TRUE(document.compiled) << document.log;
    EXPECT_GT(document.page.dark_count(0, 0, document.page.width, document.page.height), 0);
}

}  // namespace
