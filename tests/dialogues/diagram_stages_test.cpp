// Diagram generation and squaring on the headless screen: the counter and
// the squaring box as the "Continue" questions find them, the beep of
// success, the counts recorded in the process, and the boxes that say why
// no diagrams came.
#include "dialogues/diagram_stages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diagram_files_fixture.h"
#include "headless_fixture.h"
#include "model_fixture.h"
#include "model/particles.h"

namespace {

// Each stage runs on process data and diagram files prepared by the test, and is judged by its
// return value, the counts left in the process, the beeps and the screen. A key for an expected
// question or box is queued before the stage starts, and snapshot_then keeps the screen of that
// wait in shot. The model has to be parsed before a tree is built, because trees hold particle
// numbers looked up by name.
class DiagramStages : public DiagramFilesOn<HeadlessScreen> {
protected:
    void SetUp() override {
        DiagramFilesOn<HeadlessScreen>::SetUp();
        model = ModelState{};
        model_test::use_model(model_test::small_electroweak());
        ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    }
    void TearDown() override {
        model = ModelState{};
        DiagramFilesOn<HeadlessScreen>::TearDown();
    }
    // Searches the remembered screen of the last snapshot, whereas blank_from reads the screen as
    // it is now, after the stage has returned.
    bool shown(const std::string& text) const {
        for (const std::string& row : shot)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    bool blank_from(int first_row) const {
        for (int row = first_row; row <= 24; ++row)
            if (row_text(row).find_first_not_of(' ') != std::string::npos) return false;
        return true;
    }
    // e1,E1 -> e2,E2 through a photon.
    static DiagramTree annihilation() {
        auto p = [](const char* name) { return static_cast<std::int16_t>(find_particle(name)); };
        DiagramTree t;
        // Negating a 16-bit value promotes it to int, which the braces would refuse to narrow,
        // hence the casts. The minus signs stand on the two entries that open a vertex.
        t.entries = {static_cast<std::int16_t>(-p("e1")), p("e1"), static_cast<std::int16_t>(-p("A")), p("e2"), p("E2")};
        return t;
    }
};

TEST_F(DiagramStages, GenerationBeepsAndRecordsTheSubprocesses) {
    set_plain_process({"e1", "E1"}, {"e2"}, 500);
    // The named e2 and one X particle make two outgoing particles, so both counts are set by hand
    // after the plain process.
    diagrams.process.inclusive_count = 1;
    diagrams.process.outgoing_count = 2;
    EXPECT_EQ(run_generation(diagrams.process), 0);
    EXPECT_EQ(diagrams.process.feynman_subprocesses, 1);
    EXPECT_EQ(platform.beeps, 1);
    // The counter and any question must be gone from the lower rows once the stage has ended.
    EXPECT_TRUE(blank_from(17));
}

TEST_F(DiagramStages, GenerationCountsOnRowTwentyFourAndAsksPastFiveHundred) {
    // Beams of four partons into a photon and three X particles: far past 500 diagrams.
    set_plain_process({"e1", "E1"}, {"A"}, 500);
    diagrams.process.inclusive_count = 3;
    diagrams.process.outgoing_count = 4;
    for (InParticle& beam : diagrams.process.in) {
        beam.count = 4;
        beam.partons = {find_particle("e1"), find_particle("E1"), find_particle("e2"), find_particle("E2")};
    }
    // The answer must be queued before the run. It stops the generation at the question, and the
    // result is still 0 because the diagrams made so far are kept.
    snapshot_then('n');
    EXPECT_EQ(run_generation(diagrams.process), 0) << "what was made before the stop stays";
    EXPECT_TRUE(shown("|     Continue     |"));
    // stoi skips leading blanks and ignores what follows the number. A row without a number
    // throws, which fails the test.
    EXPECT_GT(std::stoi(shot[23]), 500) << shot[23];
    EXPECT_GT(diagrams.process.feynman_subprocesses, 0);
}

TEST_F(DiagramStages, NoDiagramsIsSaidInABox) {
    // A single incoming particle makes this a decay. Finding no diagram is reported as -1, unlike
    // the 0 of a stopped run.
    set_plain_process({"H"}, {"e1", "E1"}, 0);
    snapshot_then(' ');
    EXPECT_EQ(run_generation(diagrams.process), -1);
    EXPECT_NE(shot[22].find("Processes of this type are absent"), std::string::npos);
}

TEST_F(DiagramStages, GenerationFilesThatCannotBeWrittenAreSaidInABox) {
    set_plain_process({"e1", "E1"}, {"e2", "E2"}, 500);
    // Removed after the fixture has set it up, so opening the files for writing must fail.
    std::filesystem::remove_all(dir / "tmp");
    snapshot_then(' ');
    EXPECT_EQ(run_generation(diagrams.process), -1);
    EXPECT_NE(shot[22].find("The diagram files of tmp cannot be written"), std::string::npos);
}

TEST_F(DiagramStages, SquaringBeepsAndRecordsTheSubprocesses) {
    const DiagramTree t = annihilation();
    // Three subprocesses of one diagram each. The only diagram of the first is deleted, so two
    // subprocesses are left to count.
    write_generation({{{t, diagram_status::deleted}}, {{t, 0}}, {{t, 0}}});
    EXPECT_TRUE(run_squaring(diagrams.process));
    EXPECT_EQ(diagrams.process.squared_subprocesses, 2);
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_TRUE(blank_from(17));
}

TEST_F(DiagramStages, SquaringBoxShowsTheSubprocessAndTheTotalWhenItAsks) {
    // 45 kept diagrams square into 1035 records, past the first thousand.
    const std::vector<std::pair<DiagramTree, std::uint8_t>> many(45, {annihilation(), 0});
    // Each unordered pair of diagrams gives one record, a diagram with itself included: 45 * 46 /
    // 2 = 1035. The second subprocess would give as many, but the answer n comes first and the
    // count stays at 1.
    write_generation({many, many});
    snapshot_then('n');
    EXPECT_TRUE(run_squaring(diagrams.process));
    EXPECT_TRUE(shown("|   Continue ?   |"));
    EXPECT_EQ(cells(shot, 26, 19, 4), "sub1");
    EXPECT_EQ(cells(shot, 13, 21, 32), " 1035  diagrams are constructed ");
    EXPECT_EQ(diagrams.process.squared_subprocesses, 1);
}

TEST_F(DiagramStages, NothingKeptIsAFailureSaidInABox) {
    write_generation({{{annihilation(), diagram_status::deleted}}});
    snapshot_then(' ');
    EXPECT_FALSE(run_squaring(diagrams.process));
    EXPECT_NE(shot[17].find("All process are marked as deleted"), std::string::npos);
}

TEST_F(DiagramStages, SquaringFilesThatCannotBeOpenedAreSaidInABox) {
    // No generation was written in this test, so there is nothing for the squaring to open.
    snapshot_then(' ');
    EXPECT_FALSE(run_squaring(diagrams.process));
    EXPECT_NE(shot[17].find("The diagram files of tmp cannot be opened"), std::string::npos);
}

}  // namespace
