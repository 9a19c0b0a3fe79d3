// Squaring: the records written for a subprocess, the weights of identical
// particles checked against 1/n! of the final state, the files, and what
// the stage reports and asks.
#include "diagrams/squaring.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "diagram_files_fixture.h"
#include "base/stage_error.h"
#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"

namespace fs = std::filesystem;

namespace {

// Particle positions of a small model.
constexpr std::int16_t e1 = 1, e2 = 3, E2 = 4, A = 5, Z = 6, H = 7, X = 8;

DiagramTree tree(std::initializer_list<std::int16_t> entries) {
    DiagramTree t;
    std::copy(entries.begin(), entries.end(), t.entries.begin());
    return t;
}

const TreeShape collision_2_2{2, 2};

struct Expected {
    std::size_t a, b;
    int interference, weight;
    std::vector<int> legs;
};

void expect_records(const std::vector<SquaredRecord>& got, const std::vector<DiagramTree>& kept,
                    const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].a, kept[expected[i].a]) << "record " << i;
        EXPECT_EQ(got[i].b, kept[expected[i].b]) << "record " << i;
        EXPECT_EQ(got[i].interference, expected[i].interference) << "record " << i;
        EXPECT_EQ(got[i].weight, expected[i].weight) << "record " << i;
        for (std::size_t l = 0; l < expected[i].legs.size(); ++l)
            EXPECT_EQ(got[i].leg_map[l], expected[i].legs[l]) << "record " << i << " leg " << l;
    }
}

TEST(Squaring, EveryUnorderedPairOnceWithoutIdenticalParticles) {
    // e1,E1 -> e2,E2 through a photon and a Z: the incoming E1 is the first leaf, written e1
    std::vector<DiagramTree> kept = {tree({-e1, e1, -A, e2, E2}), tree({-e1, e1, -Z, e2, E2})};
    expect_records(square_subprocess(kept, collision_2_2), kept,
                   {{0, 0, 1, 1, {1, 2}}, {0, 1, 2, 1, {1, 2}}, {1, 1, 1, 1, {1, 2}}});
}

TEST(Squaring, JoiningFollowsTheParticlesNotThePositions) {
    std::vector<DiagramTree> kept = {tree({-e1, e1, -A, e2, E2}), tree({-e1, e1, -Z, E2, e2})};
    std::vector<SquaredRecord> got = square_subprocess(kept, collision_2_2);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].leg_map[0], 2);
    EXPECT_EQ(got[1].leg_map[1], 1);
}

TEST(Squaring, TwoPhotonsOnOneVertexGiveOneRecordOfWeightTwo) {
    const TreeShape decay{1, 2};
    DiagramSymmetry symmetry = diagram_symmetry(tree({-H, A, A}), decay);
    EXPECT_EQ(symmetry.factor, 2);
    ASSERT_EQ(symmetry.generators.size(), 1u);
    EXPECT_EQ(symmetry.generators[0], (Permutation{2, 1}));
    std::vector<DiagramTree> kept = {tree({-H, A, A})};
    expect_records(square_subprocess(kept, decay), kept, {{0, 0, 1, 2, {1, 2}}});
}

TEST(Squaring, PhotonPairFromAnElectronLineGivesBothJoinings) {
    // e1,E1 -> A,A: one tree stands for the t and the u channel; the joinings
    // give |t|^2 and the interference t u*, both with weight 1.
    std::vector<DiagramTree> kept = {tree({-e1, -e1, e1, A, A})};
    EXPECT_EQ(diagram_symmetry(kept[0], collision_2_2).factor, 1);
    expect_records(square_subprocess(kept, collision_2_2), kept, {{0, 0, 1, 1, {1, 2}}, {0, 0, 1, 1, {2, 1}}});
}

TEST(Squaring, PermutationsRunInLexicographicOrderFromTheIdentity) {
    EXPECT_EQ(permutation_list({A, Z, A}), (std::vector<Permutation>{{1, 2, 3}, {3, 2, 1}}));
    EXPECT_EQ(permutation_list({A, A, A}), (std::vector<Permutation>{
                                               {1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}));
    EXPECT_EQ(permutation_list({e2, E2}).size(), 1u);
}

// One tree with identical outgoing particles stands for the k diagrams that
// relabelling them gives.  When every product of two of them is the same,
// |sum of k amplitudes|^2 / n! is k^2 / n! times one product: the sum over
// records of interference / weight must be that.
double weighted_sum(const std::vector<SquaredRecord>& records) {
    double sum = 0;
    for (const SquaredRecord& r : records) sum += static_cast<double>(r.interference) / r.weight;
    return sum;
}

TEST(Squaring, WeightsReproduceTheFinalStateSymmetryFactor) {
    struct Case {
        const char* story;
        DiagramTree diagram;
        TreeShape shape;
        int factor;
        double sum;
    };
    const std::vector<Case> cases = {
        {"three photons on one four-vertex", tree({-X, A, 0, A, A}), {1, 3}, 6, 1.0 / 6},
        {"two photons at one vertex", tree({-H, A, A}), {1, 2}, 2, 0.5},
        {"two pairs of photons at two vertices: three pairings", tree({-X, -H, A, A, -H, A, A}), {1, 4}, 8, 9.0 / 24},
        {"a photon pair and a Z", tree({-X, Z, -H, A, A}), {1, 3}, 2, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diagram_symmetry(c.diagram, c.shape).factor, c.factor) << c.story;
        EXPECT_DOUBLE_EQ(weighted_sum(square_subprocess({c.diagram}, c.shape)), c.sum) << c.story;
    }
}

using SquaringFiles = DiagramFiles;

TEST_F(SquaringFiles, DeletedSubprocessGetsNoLineAndTheNumberingClosesTheGap) {
    const DiagramTree photon = tree({-e1, e1, -A, e2, E2}), zed = tree({-e1, e1, -Z, e2, E2});
    write_generation({{{photon, diagram_status::deleted}}, {{photon, 0}, {zed, 0}}, {{zed, diagram_status::deleted}, {photon, 0}}});
    StageProgress<SquaringReport> unwatched;
    const SquaringResult result = square_diagrams(diagrams.process, unwatched);
    ASSERT_GT(result.squared, 0);
    EXPECT_EQ(result.subprocesses, 2);
    std::FILE* lines = std::fopen((dir / "tmp" / "menuq.ch").c_str(), "rb");
    auto first = subprocess_line_read(lines, LineFile::squared, 1);
    auto second = subprocess_line_read(lines, LineFile::squared, 2);
    EXPECT_FALSE(subprocess_line_read(lines, LineFile::squared, 3));
    std::fclose(lines);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name.substr(0, 4), "sub2");
    EXPECT_EQ(first->remaining, 3);
    EXPECT_EQ(first->first, 0);
    EXPECT_EQ(second->name.substr(0, 4), "sub3");
    EXPECT_EQ(second->remaining, 1);
    EXPECT_EQ(second->first, 3);
    EXPECT_EQ(fs::file_size(dir / "tmp" / "csproces.tp"), 4 * SquaredRecord::size);
}

TEST_F(SquaringFiles, NothingKeptIsAFailure) {
    write_generation({{{tree({-e1, e1, -A, e2, E2}), diagram_status::deleted}}});
    StageProgress<SquaringReport> unwatched;
    const SquaringResult result = square_diagrams(diagrams.process, unwatched);
    EXPECT_EQ(result.subprocesses, 0);
    EXPECT_EQ(result.squared, 0);
}

// Keeps every report and answers the questions as told.
class Watcher : public StageProgress<SquaringReport> {
public:
    explicit Watcher(bool answer) : answer_(answer) {}
    void report(const SquaringReport& how_far) override { reported.push_back(how_far); }
    bool go_on(long done) override {
        asked.push_back(done);
        return answer_;
    }
    std::vector<SquaringReport> reported;
    std::vector<long> asked;

private:
    bool answer_;
};

TEST_F(SquaringFiles, ReportsEachSubprocessAndItsTotal) {
    const DiagramTree photon = tree({-e1, e1, -A, e2, E2}), zed = tree({-e1, e1, -Z, e2, E2});
    write_generation({{{photon, 0}, {zed, 0}}, {{zed, diagram_status::deleted}}});
    Watcher watcher(true);
    square_diagrams(diagrams.process, watcher);
    using Event = SquaringReport::Event;
    ASSERT_EQ(watcher.reported.size(), 4u);
    EXPECT_EQ(watcher.reported[0].event, Event::started);
    EXPECT_EQ(watcher.reported[1].event, Event::subprocess_begun);
    EXPECT_EQ(watcher.reported[1].subprocess.substr(0, 4), "sub1");
    EXPECT_EQ(watcher.reported[1].squared, 0);
    EXPECT_EQ(watcher.reported[2].event, Event::line_done);
    EXPECT_EQ(watcher.reported[2].squared, 3);
    EXPECT_EQ(watcher.reported[3].event, Event::line_done) << "a line with nothing kept is only counted";
    EXPECT_EQ(watcher.reported[3].squared, 3);
    EXPECT_TRUE(watcher.asked.empty());
}

TEST_F(SquaringFiles, PastAThousandItAsksBeforeTheNextSubprocess) {
    // 45 kept diagrams square into 45 * 46 / 2 = 1035 records.
    const std::vector<std::pair<DiagramTree, std::uint8_t>> many(45, {tree({-e1, e1, -A, e2, E2}), 0});
    write_generation({many, many, many});
    Watcher stop(false);
    SquaringResult result = square_diagrams(diagrams.process, stop);
    EXPECT_EQ(stop.asked, (std::vector<long>{1035}));
    EXPECT_EQ(result.subprocesses, 1) << "the subprocesses squared so far stay";
    EXPECT_EQ(result.squared, 1035);
    EXPECT_EQ(fs::file_size(dir / "tmp" / "csproces.tp"), 1035 * SquaredRecord::size);

    Watcher go_on(true);
    result = square_diagrams(diagrams.process, go_on);
    EXPECT_EQ(go_on.asked, (std::vector<long>{1035, 2070})) << "the limit grows by 1000 after each yes";
    EXPECT_EQ(result.subprocesses, 3);
}

TEST_F(SquaringFiles, FilesThatCannotBeOpenedAreADiskError) {
    StageProgress<SquaringReport> unwatched;
    EXPECT_THROW(square_diagrams(diagrams.process, unwatched), DiskError);
}

TEST(SquaredRecordBytes, FieldsLieAtTheirOffsets) {
    SquaredRecord r{tree({-e1, e1, -A, e2, E2}), tree({-e1, e1, -Z, E2, e2}), {2, 1}, 2, 3, 1, 7};
    Bytes bytes = r.encode();
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(get_int16(bytes, 0), -e1);
    EXPECT_EQ(get_int16(bytes, 18 + 2 * 2), -Z);
    EXPECT_EQ(get_int32(bytes, 36), 2);
    EXPECT_EQ(get_int32(bytes, 60), 2);
    EXPECT_EQ(get_int32(bytes, 64), 3);
    EXPECT_EQ(bytes[68], 1);
    EXPECT_EQ(get_int32(bytes, 72), 7);
    SquaredRecord back = SquaredRecord::decode(bytes);
    EXPECT_EQ(back.encode(), bytes);
}

}  // namespace
