// The REDUCE program and the "Ghosts" view in the real program: the item of
// the calculation menu writes one file per squared diagram and names them,
// Ctrl+E stops it after the current file; 'G' in the squared-diagram
// browser of e+e- -> W+W- (Standard Model, Feynman gauge) shows the
// subdiagrams with Goldstone bosons and ghosts in the viewer, whose file
// goes when the viewer is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Greeting, QED, the process at 90 GeV, squaring, then the calculation menu's third item.
const std::string bhabha_program = "x}}e1,E1 -> e1,E1}}}}]]}";
// Greeting, the Standard Model in Feynman gauge, the process at 500 GeV,
// squaring, the browser of the squared diagrams, Ghosts of the first.
const std::string w_pair_ghosts = "x]}}e1,E1 -> W+,W-}500}}}}G";

// A fresh working directory with the delivered models for every run.
struct Session {
    explicit Session(const std::string& name) : program(name) { program.copy_delivered_models(); }
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program.workdir() / "results"))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    ProgramFixture program;
};

TEST(ReduceProgramDialogue, TheMenuItemWritesAFilePerSquaredDiagramAndCtrlEStopsAfterOne) {
    const struct {
        const char* story;
        std::string keys;
        const char* box;
        std::vector<std::string> files;
    } cases[] = {
        {"written", bhabha_program, "Written to results/: p1_1.red, p1_2.red, p1_3.red",
         {"p1_1.red", "p1_2.red", "p1_3.red"}},
        {"stopped", bhabha_program + "\x05", "The REDUCE program was not all written.", {"p1_1.red"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        Session session(std::string("ReduceProgram_") + c.story);
        const ProgramRun run = session.program.headless(c.keys);
        EXPECT_TRUE(screen_has(run, c.box)) << run.screen.at(10);
        EXPECT_EQ(session.results(), c.files);
    }
}

TEST(ReduceProgramDialogue, GhostsShowsTheGoldstoneAndGhostSubdiagramsOfASquaredDiagram) {
    Session shown_session("ReduceProgram_Ghosts");
    const ProgramRun shown = shown_session.program.headless(w_pair_ghosts);
    EXPECT_EQ(screen_cells(shown, 37, 1, 6), "Ghosts");
    EXPECT_TRUE(screen_has(shown, " total number diagrams of this type is  6"));
    EXPECT_TRUE(screen_has(shown, "  vertices: (E1,e1,A) (W-.f,W+.f,A) (E1,e1,A) (W-.f,W+.f,A)"));
    // The keys ran out in the viewer, so its file is still there, with the
    // ghost loops of both orientations beyond the first page.
    std::ifstream in(shown_session.program.workdir() / "tmp" / "view.tmp");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("(W-.C,W+.c,A) (E1,e1,A) (W-.C,W+.c,A)\n  GhostFact:=-1$"), std::string::npos) << text;
    EXPECT_NE(text.find("(W-.c,W+.C,A) (E1,e1,A) (W-.c,W+.C,A)\n  GhostFact:=-1$"), std::string::npos) << text;

    Session left_session("ReduceProgram_GhostsLeft");
    const ProgramRun left = left_session.program.headless(w_pair_ghosts + "{");
    EXPECT_FALSE(fs::exists(left_session.program.workdir() / "tmp" / "view.tmp"));
    EXPECT_TRUE(screen_has(left, "Delete,On/off,Restore,Latex,Ghosts"));
}

}  // namespace
