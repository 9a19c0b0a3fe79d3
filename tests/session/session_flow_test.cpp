// The top-level dialogue of the real program: where a saved stage resumes,
// the questions that leave menus, the exit statuses and the state it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Stores v low byte first on any host: the shifts by 0, 8, 16 and 24 turn 1280 (0x500) into 00 05
// 00 00. The four bytes from at must lie inside r.
void put32(std::vector<unsigned char>& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const std::vector<unsigned char>& r, std::size_t at) {
    std::uint32_t v = 0;
    // The byte is widened to 32 unsigned bits before the shift; as a promoted int, a byte of 0x80
    // or more would be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{r[at + i]} << (8 * i);
    return v;
}

// Runs within one test share a work directory, so the record one run leaves in tmp/safe is where
// the next one resumes. The strings handed to headless and blind are the keys pressed; when they
// run out the program ends with status 101, and the last screen is what the checks see.
class SessionFlow : public ::testing::Test {
protected:
    SessionFlow() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    fs::path safe() const { return program.workdir() / "tmp" / "safe"; }

    // A state record as an earlier run leaves it after squaring.
    void write_state(int stage, int squared_subprocesses = 0) {
        // The zero fill also terminates the two texts, because the copies below take just their 14
        // and 2 characters. The stage goes last, at 1272.
        std::vector<unsigned char> r(1280, 0);
        put32(r, 0, 1);
        std::memcpy(&r[856], "e1,E1 -> e2,E2", 14);
        std::memcpy(&r[1099], "90", 2);
        put32(r, 1264, 1);
        put32(r, 1268, static_cast<std::uint32_t>(squared_subprocesses));
        put32(r, 1272, static_cast<std::uint32_t>(stage));
        std::ofstream(safe(), std::ios::binary).write(reinterpret_cast<const char*>(r.data()), 1280);
    }
    // One squared subprocess with diagrams still to calculate.
    void write_pending_squared_diagrams() {
        std::ofstream file(program.workdir() / "tmp" / "menuq.ch", std::ios::binary);
        char line[61];
        // The columns add up to 60 characters (4+1+1+27+1+5+1+5+1+5+1+8), which with the
        // terminator fills line exactly. The precision .27 cuts a longer process text so that the
        // later columns keep their places.
        std::snprintf(line, sizeof line, "%4d| %-27.27s|%5d|%5d|%5d|%-8d", 1, "e1,E1 -> e2,E2", 0, 1, 2, 1);
        file << "3<" << line;
    }
    std::vector<unsigned char> read_state() const {
        std::ifstream in(safe(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Needs a state file that reaches past offset 1275: a missing one reads as an empty vector,
    // and get32 does not check its bounds.
    int saved_stage() const { return static_cast<int>(get32(read_state(), 1272)); }

    ProgramFixture program;
};

TEST_F(SessionFlow, StageSevenOpensTheCalculationMenuWithoutCalculating) {
    write_state(7, 1);
    write_pending_squared_diagrams();
    ProgramRun run = program.headless("");
    EXPECT_EQ(run.status, 101);
    EXPECT_FALSE(screen_has(run, "is not available yet"));
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Symbolic calculations");
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " View squared diagrams");
}

TEST_F(SessionFlow, EverythingCalculatedOpensTheOutputMenuAndSavesStageSix) {
    write_state(2, 0);
    ProgramRun run = program.headless("");
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " Squaring             ");
    // The record already holds stage 6 before this run, so the last check shows that the run
    // leaves it there.
    write_state(6, 0);
    run = program.headless("");
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Write  results       ");
    EXPECT_EQ(saved_stage(), 6);
}

TEST_F(SessionFlow, MakeItemsEndWithTheirStatusesAfterSaving) {
    write_state(6, 1);
    write_pending_squared_diagrams();
    // Each "]" moves one item down and "}" takes the current one, so three of them from the first
    // item take the fourth. Its exit status tells the calling script what to make.
    EXPECT_EQ(program.headless("]]]}").status, 24);
    EXPECT_EQ(saved_stage(), 6);
    // Starting from 7 makes the next stage check telling: a 6 in the file can then only come from
    // a save during the run.
    write_state(7, 1);
    EXPECT_EQ(program.blind("]]]]}").status, 25);
    EXPECT_EQ(saved_stage(), 6);
}

TEST_F(SessionFlow, ReturnToSquaringWritesNothingUntilTheQuit) {
    write_state(6, 1);
    write_pending_squared_diagrams();
    const auto before = read_state();
    ProgramRun asked = program.headless("{");
    EXPECT_TRUE(screen_has(asked, "Return to previous menu?"));
    // Neither this run nor the one before saves anything, so each starts from the same stage 6
    // record and meets the same menu.
    ProgramRun back = program.headless("{y");
    EXPECT_EQ(screen_cells(back, 57, 5, 22), " Squaring             ");
    EXPECT_EQ(read_state(), before);
    // Esc, yes, F9, yes: only the confirmed quit writes the record, now with the squaring stage 2.
    EXPECT_EQ(program.headless("{y9y").status, 0);
    EXPECT_EQ(saved_stage(), 2);
}

TEST_F(SessionFlow, EscAtTheModelMenuAnsweredNoShowsTheMenuAgain) {
    ProgramRun run = program.headless("x{n");
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " CREATE NEW MODEL     ");
    // Rows and columns count from 1 in screen_cells but from 0 here, with two colour digits per
    // cell: index 4 is row 5, and offset 57 * 2 is column 58, the C of CREATE.
    EXPECT_EQ(run.colours[4].substr(57 * 2, 2), "0f");  // the first item is current
    EXPECT_FALSE(fs::exists(safe()));
}

TEST_F(SessionFlow, QuitAtTheModelMenuRecordsStageZeroAndTheProcess) {
    EXPECT_EQ(program.headless("x{y").status, 0);
    auto state = read_state();
    // Fatal on purpose, as the reads below would run past the end of a shorter record.
    ASSERT_EQ(state.size(), 1280u);
    EXPECT_EQ(get32(state, 1272), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state[856])), "e1,E1 -> e2,E2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state[1099])), "90");
}

TEST_F(SessionFlow, UsedUpBlindScriptLeavesTheStateAsLastWritten) {
    write_state(2, 0);
    const auto before = read_state();
    EXPECT_EQ(program.blind("]").status, 101);
    EXPECT_EQ(read_state(), before);
}

TEST_F(SessionFlow, UnreadableStateStartsAFreshSessionAfterSayingSo) {
    std::ofstream(safe(), std::ios::binary) << "too short";
    ProgramRun run = program.headless("");
    EXPECT_TRUE(screen_has(run, "could not be read"));
    // The first run left the nine-byte file in place, so the message comes again: one key closes
    // it and the other passes the greeting.
    run = program.headless("xx");
    EXPECT_TRUE(screen_has(run, "Abstract"));
}

TEST_F(SessionFlow, MissingWorkDirectoriesAreCreated) {
    fs::remove_all(program.workdir() / "tmp");
    fs::remove_all(program.workdir() / "results");
    // A blind run needs no key for the greeting and answers the quit question with yes, so this
    // single Esc ends the session and saves the record.
    EXPECT_EQ(program.blind("{").status, 0);
    EXPECT_TRUE(fs::is_directory(program.workdir() / "results"));
    EXPECT_EQ(fs::file_size(safe()), 1280u);
}

// Without Fortran code in results the launcher's "f" ends at once and says
// why in its log; the next start tells that the program was not built.
TEST_F(SessionFlow, FortranCompilerStartsTheLauncherWhoseLogSaysWhatIsMissing) {
    write_state(6, 0);
    const ProgramRun run = program.headless("]]]]}");
    EXPECT_TRUE(screen_has(run, "is being built"));
    const fs::path outcome = program.workdir() / "tmp" / "n_quorvel.status";
    // The launcher goes on after the program has ended, so the test polls for its status file: 600
    // waits of 100 ms make one minute.
    for (int waited = 0; waited < 600 && !fs::exists(outcome); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Without the outcome file the next start would have nothing to report, so the test stops
    // here.
    ASSERT_TRUE(fs::exists(outcome)) << "the launcher did not end within a minute";
    EXPECT_TRUE(screen_has(program.headless(""), "The numerical program was not built"));
    std::ifstream log(program.workdir() / "results" / "n_quorvel.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("Fortran"), std::string::npos) << text;
}

TEST_F(SessionFlow, NumericalInterpreterWithoutResultsSaysSoAndTheMenuStaysUsable) {
    write_state(6, 0);
    ProgramRun run = program.headless("]]}");
    EXPECT_TRUE(screen_has(run, "Set of calculated diagrams for this processis is empty"));
    // The added space closes the message box; the two menu rows checked below must then be back.
    run = program.headless("]]} ");
    EXPECT_FALSE(screen_has(run, "Set of calculated diagrams"));
    EXPECT_EQ(screen_cells(run, 57, 7, 22), " Numerical interpreter");
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " View squared diagrams");
}

}  // namespace
