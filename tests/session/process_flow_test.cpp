// From a delivered model to the squared diagrams in the real program:
// process input, generation with its panel, the results check, squaring,
// the subprocess menus and the state they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Reads four bytes at the given offset, lowest byte first, whatever the byte order of the host: 06
// 00 00 00 gives 6. The file must hold at least at + 4 bytes. The cast to unsigned char keeps a
// byte above 127 from being sign-extended over the higher ones.
std::uint32_t state_field(const fs::path& safe, std::size_t at) {
    std::ifstream in(safe, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

class ProcessFlow : public ::testing::Test {
protected:
    ProcessFlow() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path tmp() const { return program.workdir() / "tmp"; }
    ProgramFixture program;
};

// Greeting, model, "Enter Process", the default process, 90 GeV, no exclusions.
const std::string to_process_prompt = "x}}";
const std::string default_process = to_process_prompt + "}}}";

TEST_F(ProcessFlow, ProcessPromptShowsTheParticlesAndTheLastProcess) {
    ProgramRun run = program.headless(to_process_prompt);
    EXPECT_TRUE(screen_has(run, "List of particles (antiparticles)"));
    EXPECT_TRUE(screen_has(run, "e1(E1)"));
    EXPECT_TRUE(screen_has(run, "Enter  process: e1,E1 -> e2,E2"));
}

TEST_F(ProcessFlow, QedAnnihilationReachesTheSquaringMenu) {
    ProgramRun run = program.headless(default_process);
    EXPECT_EQ(screen_cells(run, 57, 5, 22), " Squaring             ");
    EXPECT_TRUE(screen_has(run, "QED (e, mu, photon)"));
    EXPECT_TRUE(screen_has(run, "e1,E1 -> e2,E2"));
    EXPECT_TRUE(screen_has(run, "1     diagrams in  1   subprocesses  are constructed."));
    EXPECT_TRUE(fs::exists(tmp() / "proces.tp"));
    // One diagram takes one record of 24 bytes; the test with 501 diagrams relies on the same
    // size.
    EXPECT_EQ(fs::file_size(tmp() / "proces.tp"), 24u);
}

TEST_F(ProcessFlow, StandardModelSquaringGivesEveryPairOnce) {
    // Photon, Z and Higgs exchange (the leptons are massive): 3 diagrams, 6 squared.
    ProgramRun run = program.headless("x]}}}}}}");
    // The last of the six Enters starts the squaring, so the panels of both steps are on the
    // screen. Each unordered pair counts once, a diagram with itself included: 3 * 4 / 2 = 6.
    EXPECT_TRUE(screen_has(run, "3     diagrams in  1   subprocesses  are constructed."));
    EXPECT_TRUE(screen_has(run, "6     diagrams in  1   subprocesses  are constructed."));
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Symbolic calculations");
    EXPECT_EQ(fs::file_size(tmp() / "csproces.tp"), 6 * 76u);
    // Offset 1272 holds the stage from which the next start resumes. It is still 2 while the run
    // merely stands in the calculation menu; quitting there with "9y" records 6, as the stage
    // tests below check.
    EXPECT_EQ(state_field(tmp() / "safe", 1272), 2u);
    EXPECT_EQ(state_field(tmp() / "safe", 1264), 1u);
    EXPECT_EQ(state_field(tmp() / "safe", 1268), 1u);
}

TEST_F(ProcessFlow, ResumingAfterSquaringOpensTheCalculationMenu) {
    program.headless("x]}}}}}}9y");
    // No keys at all: what is on the screen comes from the saved state alone, without greeting or
    // model menu.
    ProgramRun resumed = program.headless("");
    EXPECT_EQ(screen_cells(resumed, 57, 6, 22), " Symbolic calculations");
    EXPECT_TRUE(screen_has(resumed, "SM (Feynman gauge)"));
    EXPECT_TRUE(screen_has(resumed, "6     diagrams in  1   subprocesses  are constructed."));
}

TEST_F(ProcessFlow, AFullResultsDirectoryStopsTheWayToSquaring) {
    std::ofstream(program.workdir() / "results" / "old.txt") << "an old result\n";
    std::ofstream(program.workdir() / "results" / "older.txt") << "an older result\n";
    ProgramRun run = program.headless(default_process);
    EXPECT_TRUE(screen_has(run, "There are 2 files in directory Results."));
    // The space closes the box with the count and Esc leaves the results menu, which leads back to
    // the process prompt and not on to squaring.
    ProgramRun refused = program.headless(default_process + " {");
    EXPECT_TRUE(screen_has(refused, "Enter  process:"));
    // After the box, one step down selects the deletion and 'y' confirms it; with the directory
    // empty the session goes on by itself.
    ProgramRun emptied = program.headless(default_process + " ]}y");
    EXPECT_EQ(screen_cells(emptied, 57, 5, 22), " Squaring             ");
}

TEST_F(ProcessFlow, F7DeletesAWholeSubprocessFromTheEditingMenu) {
    // W+ -> 2*x: a subprocess for every pair of fermions the W decays into.
    const std::string menu = "x]}}W+ -> 2*x}}]}";
    // A decay needs one answer fewer than a collision: no energy is typed between the process and
    // the exclusions. The final "]}" takes the second entry of the squaring menu, which opens the
    // list of subprocesses.
    ProgramRun listed = program.headless(menu);
    EXPECT_TRUE(screen_has(listed, "7     diagrams in  7   subprocesses  are constructed."));
    EXPECT_TRUE(screen_has(listed, "NN        Subprocess              Del   Rest "));
    EXPECT_TRUE(screen_has(listed, "F7-Delete F8-Restore"));
    ProgramRun deleted = program.headless(menu + "7");
    // Seven diagrams in seven subprocesses means one in each, so deleting the first subprocess
    // gives Del 1 and Rest 0.
    EXPECT_EQ(screen_cells(deleted, 10, 12, 45), "   1| W+ -> c,S                  |    1|    0");
    EXPECT_TRUE(screen_has(deleted, "1     diagrams  are deleted."));
    // F7 then F8 brings the count of deleted diagrams back to 0. Esc closes the list, which the
    // vanished key hints confirm.
    ProgramRun restored = program.headless(menu + "78{");
    EXPECT_TRUE(screen_has(restored, "0     diagrams  are deleted."));
    EXPECT_FALSE(screen_has(restored, "F7-Delete"));
}

TEST_F(ProcessFlow, StoppingAtTheContinueQuestionKeepsWhatWasGenerated) {
    const std::string generate = "x]}}e1,E1 -> 3*x}1000}}";
    // The keys run out at the question, so this run shows only that generation pauses there; the
    // next one repeats it and answers 'n'.
    ProgramRun asked = program.headless(generate);
    EXPECT_TRUE(screen_has(asked, "Continue"));
    EXPECT_TRUE(screen_has(asked, "501    diagrams are constructed"));
    ProgramRun kept = program.headless(generate + "n");
    EXPECT_EQ(screen_cells(kept, 57, 5, 22), " Squaring             ");
    EXPECT_TRUE(screen_has(kept, "501   diagrams in"));
    // All diagrams counted on the panel are in the file: 501 records of 24 bytes, 12024 in all.
    EXPECT_EQ(fs::file_size(tmp() / "proces.tp"), 501 * 24u);
}

TEST_F(ProcessFlow, StageTwoAndSixAreRecordedAndStageTwoResumesAtSquaring) {
    program.headless(default_process + "9y");
    EXPECT_EQ(state_field(tmp() / "safe", 1272), 2u);
    ProgramRun resumed = program.headless("");
    EXPECT_EQ(screen_cells(resumed, 57, 5, 22), " Squaring             ");
    EXPECT_TRUE(screen_has(resumed, "1     diagrams in  1   subprocesses  are constructed."));
    EXPECT_TRUE(screen_has(resumed, "QED (e, mu, photon)"));
    // These keys start at the squaring menu, because the saved stage 2 skips everything before it.
    program.headless("}9y");  // squaring, then quit in the calculation stage
    EXPECT_EQ(state_field(tmp() / "safe", 1272), 6u);
}

TEST_F(ProcessFlow, StageNineStartsTheCalculationAtOnce) {
    program.headless(default_process + "}9y");  // squared, then quit in the calculation stage
    ASSERT_EQ(state_field(tmp() / "safe", 1272), 6u);
    {
        // Opening for both reading and writing keeps the rest of the file; output mode alone would
        // truncate it. The enclosing block closes the stream, so the byte is on disk before the
        // program starts.
        std::fstream safe(tmp() / "safe", std::ios::binary | std::ios::in | std::ios::out);
        safe.seekp(1272);
        // One byte is enough: the field is stored lowest byte first and held 6, so its other three
        // bytes are already zero and it now reads 9.
        safe.put(9);
    }
    ProgramRun run = program.headless("");
    // Neither greeting nor menu comes first: the calculation has run to its end without a single
    // key.
    EXPECT_FALSE(screen_has(run, "Quorvel version 33.22"));
    EXPECT_TRUE(screen_has(run, "1     diagrams  are calculated."));
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Write  results       ");
    EXPECT_EQ(fs::file_size(tmp() / "catalog.tp"), 20u);
}

TEST_F(ProcessFlow, SymbolicCalculationStoresEveryNonZeroDiagramAndOpensTheOutputMenu) {
    ProgramRun run = program.headless("x]}}}}}}]}");
    EXPECT_TRUE(screen_has(run, "6     diagrams  are calculated."));
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Write  results       ");
    // Fewer than six records are allowed, since a diagram that vanishes is calculated but not
    // stored. The remainder check then makes sure that no record of 20 bytes is cut short.
    EXPECT_GE(fs::file_size(tmp() / "catalog.tp"), 20u);
    EXPECT_EQ(fs::file_size(tmp() / "catalog.tp") % 20, 0u);
    EXPECT_EQ(state_field(tmp() / "safe", 1272), 6u);
}

TEST_F(ProcessFlow, EachWriterPutsItsFilesIntoResults) {
    // Squared, calculated, then "Write  results" -> REDUCE, MATHEMATICA, FORM in
    // turn, each followed by the box naming what it wrote; a later run
    // resumes at the output menu and writes the C code.
    ProgramRun run = program.headless(default_process + "}]}" "}}" " " "}]}" " " "}]]}" " ");
    EXPECT_EQ(screen_cells(run, 57, 6, 22), " Write  results       ");
    // A fresh start has the cursor on the first entry, so one step down is needed here before
    // Enter. Three more steps reach the fourth writer.
    program.headless("]}]]]}");  // and the C code
    for (const char* file : {"symb1.red", "symb1.m", "sum1.frm", "usr1.frm", "cservice.c", "csqme.c", "cd1.c", "cf1.c"})
        EXPECT_TRUE(fs::exists(program.workdir() / "results" / file)) << file;
    std::ifstream reduce(program.workdir() / "results" / "symb1.red");
    std::string first;
    std::getline(reduce, first);
    EXPECT_EQ(first, "%    ==============================");
}

}  // namespace
