// Diagram generation on a small electroweak model: the trees found for
// decays and collisions, crossing, identical particles, X particles,
// exclusions, the subprocess files, what the stage reports and asks, and
// the decoding of squared diagrams.
#include "diagrams/generation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "diagram_files_fixture.h"
#include "base/stage_error.h"
#include "diagrams/decode.h"
#include "diagrams/squaring.h"
#include "model/particles.h"

namespace {

using model_test::Rows;


// Sets up a small electroweak model and checks generation at two levels. The tests of single
// processes call complete_trees through trees_for and look at the entries of each tree, where a
// negative position is a line that branches further and a positive one is a leaf, written parent
// first. The tests of the whole stage call generate_diagrams and read back the files under dir,
// which the base fixture provides. A process must be set before either call, and counts of X
// particles are added to it afterwards. The last test carries the trees on through squaring and
// decoding.
class Generation : public DiagramFiles {
protected:
    void SetUp() override {
        DiagramFiles::SetUp();
        model = ModelState{};
        model_test::use_model(model_test::small_electroweak());
        ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    }
    void TearDown() override {
        model = ModelState{};
        DiagramFiles::TearDown();
    }
    static int p(const char* name) { return find_particle(name); }
    // A process of plain particles with its energy margin.
    void process(std::vector<const char*> in, std::vector<const char*> out, double energy = 500) {
        set_plain_process({in.begin(), in.end()}, {out.begin(), out.end()}, energy);
    }
    // Fills the leading entries only; the others stay as a default DiagramTree has them.
    DiagramTree tree(std::initializer_list<std::int16_t> entries) {
        DiagramTree t;
        std::copy(entries.begin(), entries.end(), t.entries.begin());
        return t;
    }
    // The second incoming particle is crossed to the outgoing side, so its antiparticle is passed;
    // a decay has none and passes 0.
    std::vector<DiagramTree> trees_for(const char* a, const char* b) {
        return complete_trees(diagrams.process, p(a), b ? particle(p(b)).anti : 0);
    }
};

TEST_F(Generation, DecayIntoAPairIsOneTreeInPartnerOrder) {
    process({"Z"}, {"e1", "E1"});
    std::vector<DiagramTree> trees = trees_for("Z", nullptr);
    ASSERT_EQ(trees.size(), 1u);
    // The expected leaves come from the model's own vertex list, so the test relies on the e1 pair
    // being the first partner entry of Z.
    const auto& partner = particle(p("Z")).partners;
    ASSERT_FALSE(partner.empty());
    const std::int16_t root = static_cast<std::int16_t>(-p("Z"));
    EXPECT_EQ(trees[0].entries[0], root);
    EXPECT_EQ(trees[0], tree({root, static_cast<std::int16_t>(partner[0][0]), static_cast<std::int16_t>(partner[0][1])}))
        << "leaves follow the partner triple of the vertex";
}

TEST_F(Generation, AnnihilationGivesPhotonAndZExchangeWithTheIncomingLeafFirst) {
    process({"e1", "E1"}, {"e2", "E2"});
    std::vector<DiagramTree> trees = trees_for("e1", "E1");
    ASSERT_EQ(trees.size(), 2u);
    for (const DiagramTree& t : trees) {
        EXPECT_EQ(t.entries[0], -p("e1"));
        EXPECT_EQ(t.entries[1], p("e1")) << "the incoming E1, written as its antiparticle";
    }
    // Entry 2 is the exchanged line, the one place where the photon tree and the Z tree must
    // differ.
    EXPECT_NE(trees[0].entries[2], trees[1].entries[2]);
}

TEST_F(Generation, ElasticScatteringAddsTheCrossedChannels) {
    process({"e1", "E1"}, {"e1", "E1"});
    EXPECT_EQ(trees_for("e1", "E1").size(), 4u);  // s and t channel, each with a photon and a Z
}

TEST_F(Generation, IdenticalPhotonsAreOneTree) {
    process({"e1", "E1"}, {"A", "A"});
    std::vector<DiagramTree> trees = trees_for("e1", "E1");
    ASSERT_EQ(trees.size(), 1u);
    // Read parent first: the incoming e1 branches into an internal e1 and a photon, and the
    // internal e1 branches into the crossed E1 and the other photon. That makes two branching
    // entries and three leaves; swapping the photons gives the same entries, hence one tree.
    EXPECT_EQ(trees[0], tree({static_cast<std::int16_t>(-p("e1")), static_cast<std::int16_t>(-p("e1")),
                              static_cast<std::int16_t>(p("e1")), static_cast<std::int16_t>(p("A")),
                              static_cast<std::int16_t>(p("A"))}));
}

TEST_F(Generation, ExclusionRemovesInternalButNotExternalLines) {
    process({"e1", "E1"}, {"e2", "E2"});
    // The number is the smallest count that is refused, so 1 forbids even a single internal photon
    // and leaves the Z tree alone.
    diagrams.process.exclusions[0] = {p("A"), 1};
    std::vector<DiagramTree> trees = trees_for("e1", "E1");
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].entries[2], -p("Z"));
    process({"e1", "E1"}, {"A", "A"});
    // The same exclusion leaves this process its tree, because both photons are outgoing and the
    // internal line is an electron.
    diagrams.process.exclusions[0] = {p("A"), 1};
    EXPECT_EQ(trees_for("e1", "E1").size(), 1u);
}

TEST_F(Generation, SubprocessFilesWithXParticlesLargerPositionsFirst) {
    process({"e1", "E1"}, {"e2"});
    diagrams.process.inclusive_count = 1;
    // The outgoing count covers named and X particles together, here e2 and one X; it has to be
    // raised along with the inclusive count.
    diagrams.process.outgoing_count = 2;
    StageProgress<GenerationReport> unwatched;
    GenerationResult result = generate_diagrams(diagrams.process, unwatched);
    ASSERT_GT(result.diagrams, 0);
    EXPECT_EQ(result.subprocesses, 1);  // only E2 can go with e2
    std::FILE* lines = std::fopen((dir / "tmp" / "menup.ch").c_str(), "rb");
    auto first = subprocess_line_read(lines, LineFile::feynman, 1);
    std::fclose(lines);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "e1,E1 -> e2,E2             ");
    // The photon tree and the Z tree, neither of them deleted.
    EXPECT_EQ(first->remaining, 2);

    process({"Z"}, {});
    diagrams.process.inclusive_count = 2;
    diagrams.process.outgoing_count = 2;
    result = generate_diagrams(diagrams.process, unwatched);
    ASSERT_GT(result.diagrams, 0);
    EXPECT_EQ(result.subprocesses, 2);
    lines = std::fopen((dir / "tmp" / "menup.ch").c_str(), "rb");
    auto a = subprocess_line_read(lines, LineFile::feynman, 1), b = subprocess_line_read(lines, LineFile::feynman, 2);
    std::fclose(lines);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name.substr(0, 11), "Z -> e2,E2 ");  // muons stand after electrons in the list
    EXPECT_EQ(b->name.substr(0, 11), "Z -> e1,E1 ");
    // Record numbers start at 0, so the single tree of the muon line is record 0 and the electron
    // line begins at 1.
    EXPECT_EQ(b->first, 1);
}

TEST_F(Generation, FilesHoldTheRecordsAndLinesByteByByte) {
    process({"e1", "E1"}, {"e2", "E2"});
    StageProgress<GenerationReport> unwatched;
    ASSERT_GT(generate_diagrams(diagrams.process, unwatched).diagrams, 0);
    std::ifstream records(dir / "tmp" / "proces.tp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(records)), {});
    // Two records of 24 bytes, one for each exchange.
    ASSERT_EQ(bytes.size(), 48u);
    // Joins two bytes, low byte first. The casts to unsigned char keep a byte above 127 from
    // spreading its sign over the high half: -3 is stored as FD FF and comes back as FFFD, which
    // is -3 again.
    auto int16_at = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(int16_at(0), -p("e1"));
    EXPECT_EQ(int16_at(2), p("e1"));
    EXPECT_EQ(int16_at(4), -p("A"));
    EXPECT_EQ(int16_at(10), 0);  // past the tree's five entries
    EXPECT_EQ(bytes[18], 0);     // kept
    EXPECT_EQ(bytes[19], 0);
    // The length is given because the text holds zero bytes, which would otherwise end it after
    // the first character. The second record has the same field at 24 + 20 = 44.
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(bytes.substr(44, 4), std::string("\x01\0\0\0", 4));
    std::ifstream lines(dir / "tmp" / "menup.ch", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(lines)), {});
    EXPECT_EQ(text, "-6   1| e1,E1 -> e2,E2             |    0|    2|0       ");
}

TEST_F(Generation, NoDiagramsWritesEmptyFiles) {
    process({"H"}, {"e1", "E1"});
    StageProgress<GenerationReport> unwatched;
    const GenerationResult result = generate_diagrams(diagrams.process, unwatched);
    EXPECT_EQ(result.subprocesses, 0);
    EXPECT_EQ(result.diagrams, 0);
    // file_size throws when the file is absent, so this also proves that an empty file was
    // created.
    EXPECT_EQ(std::filesystem::file_size(dir / "tmp" / "proces.tp"), 0u);
}

// Keeps every report and says no to the first question.
class Watcher : public StageProgress<GenerationReport> {
public:
    void report(const GenerationReport& how_far) override { reported.push_back(how_far.diagrams); }
    // Notes the count it was asked about; returning false ends the generation.
    bool go_on(long done) override {
        asked.push_back(done);
        return false;
    }
    std::vector<long> reported, asked;
};

TEST_F(Generation, ReportsEveryDiagramAndStopsWhenTheUserSaysNo) {
    // Beams of four partons into a photon and three X particles: some 90
    // subprocesses, together far past 500 diagrams.
    process({"e1", "E1"}, {"A"});
    // Each beam gets four partons in place of the plain particle, and 1 named plus 3 X particles
    // make 4 outgoing ones.
    ProcessData& pr = diagrams.process;
    pr.inclusive_count = 3;
    pr.outgoing_count = 4;
    for (InParticle& beam : pr.in) {
        beam.count = 4;
        beam.partons = {p("e1"), p("E1"), p("e2"), p("E2")};
    }
    Watcher watcher;
    const GenerationResult result = generate_diagrams(pr, watcher);
    ASSERT_FALSE(watcher.reported.empty());
    for (std::size_t i = 1; i < watcher.reported.size(); ++i)
        EXPECT_GT(watcher.reported[i], watcher.reported[i - 1]) << "a report after every tree";
    ASSERT_EQ(watcher.asked.size(), 1u) << "asked once past 500, then stopped";
    EXPECT_GT(watcher.asked[0], 500);
    // The last report is the one that led to the question, so the one before it must still be at
    // or below 500.
    EXPECT_LE(watcher.reported[watcher.reported.size() - 2], 500) << "asked at the first report past 500";
    EXPECT_EQ(watcher.asked[0], watcher.reported.back());
    EXPECT_EQ(result.diagrams, watcher.asked[0]) << "what was made before the stop is written";
    // Ties the returned count to the disk: a record lost or added at the stop would change the
    // size.
    EXPECT_EQ(static_cast<std::uintmax_t>(result.diagrams) * DiagramRecord::size,
              std::filesystem::file_size(dir / "tmp" / "proces.tp"));
}

TEST_F(Generation, FilesThatCannotBeWrittenAreADiskError) {
    process({"e1", "E1"}, {"e2", "E2"});
    // Without the tmp directory the output files cannot be opened.
    std::filesystem::remove_all(dir / "tmp");
    StageProgress<GenerationReport> unwatched;
    EXPECT_THROW(generate_diagrams(diagrams.process, unwatched), DiskError);
}

TEST_F(Generation, SquaredAnnihilationDecodesWithMomentaAndIndices) {
    process({"e1", "E1"}, {"e2", "E2"});
    std::vector<DiagramTree> trees = trees_for("e1", "E1");
    std::vector<SquaredRecord> records = square_subprocess(trees, {2, 2});
    // Two trees give 2 * 3 / 2 = 3 pairs: each tree with itself and one interference.
    ASSERT_EQ(records.size(), 3u);
    SquaredDiagram sd = decode_squared(records[0], {2, 2});
    // Vertices are numbered through both halves: 1 and 2 belong to the left tree, 3 and 4 to the
    // right one.
    EXPECT_EQ(sd.left, 2);
    EXPECT_EQ(sd.count, 4);
    // A: vertex 1 holds incoming e1 (leg 1) and the incoming E1 (leg 2).
    EXPECT_EQ(sd.leg(1, 1).momentum, -1);
    EXPECT_EQ(sd.leg(1, 2).momentum, -2);
    EXPECT_EQ(sd.leg(1, 1).flags, leg_flag::incoming);
    int out_momenta = 0, internal = 0;
    for (int v = 1; v <= sd.count; ++v)
        for (int l = 1; l <= sd.valence[v]; ++l) {
            const Leg& leg = sd.leg(v, l);
            EXPECT_EQ(sd.leg(leg.far_vertex, leg.far_leg).far_vertex, v) << "lines join both ways";
            EXPECT_EQ(sd.leg(leg.far_vertex, leg.far_leg).momentum, -leg.momentum);
            // Counted on the left half only, because the far end of each line carries the negated
            // momentum.
            if (v <= sd.left && leg.flags == leg_flag::outgoing) out_momenta += leg.momentum;
            // An internal line has a positive and a negative end, so taking the positive one
            // counts it once: 5 for the left photon and 6 for the right.
            if (leg.flags == 0 && leg.momentum > 0) internal += leg.momentum;
        }
    EXPECT_EQ(out_momenta, 3 + 4);
    EXPECT_EQ(internal, 5 + 6);
    // The photon lines of A and B carry the two Lorentz indices.
    EXPECT_EQ(sd.leg(1, 3).index, 1);
    // Spin is held doubled, so the photon shows 2.
    EXPECT_EQ(particle(sd.leg(1, 3).particle).spin, 2);
}

}  // namespace
