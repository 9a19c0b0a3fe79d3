// The calculation stage on several threads: the files it leaves are those of
// the one-thread run byte for byte, a stop leaves a beginning of them that a
// resumed run completes, and diagrams that fail fail as they do on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "algebra/symbolic_state.h"
#include "base/memory.h"
#include "base/work_paths.h"
#include "base/stage_error.h"
#include "calculation/calculation.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "model_fixture.h"
#include "unwatched_stages.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file the stage writes.
const std::array<const char*, 5> stage_files = {"archive.bt", "catalog.tp", "catalog.sum", "csproces.tp", "menuq.ch"};

// Keeps the warnings and the diagrams of the counters; asks to stop when `stop` says so.
class RecordingProgress : public StageProgress<CalculationReport> {
public:
    void report(const CalculationReport& how_far) override {
        if (how_far.changed == CalculationReport::Part::counters) counted.push_back(how_far.diagram);
        last = how_far;
    }
    bool stop_requested() override { return stop && stop(); }
    void warning(const std::string& text) override { warnings.push_back(text); }

    std::vector<int> counted;
    std::vector<std::string> warnings;
    CalculationReport last;
    std::function<bool()> stop;
};

// What one run of the stage left and said.
struct StageRun {
    std::vector<std::string> files;  // stage_files in their order
    std::vector<int> statuses;       // as the observer saw them
    std::vector<int> counted;
    std::vector<std::string> warnings;
    unsigned calculated = 0, failed = 0;
};

class ParallelCalculation : public ::testing::Test {
protected:
    void SetUp() override {
        saved_paths = work_paths;
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        load_model_tables(2);
        ASSERT_EQ(parse_model(2, true), 1) << model.error_text;
    }
    void TearDown() override {
        calculation_observer = {};
        directories.clear();
        work_paths = saved_paths;
        model = ModelState{};
        diagrams = DiagramsState{};
    }
    // A working directory of its own with the squared diagrams of u,d from
    // the first beam and U,D from the second to e1,E1,A: two subprocesses.
    void squared_process(const std::string& name) {
        directories.emplace_back("parallel_" + name + "_" + std::to_string(directories.size()));
        set_plain_process({"u", "U"}, {"e1", "E1", "A"}, 500);
        const std::array<std::array<const char*, 2>, 2> beams = {{{"u", "d"}, {"U", "D"}}};
        for (std::size_t b = 0; b < 2; ++b) {
            InParticle& in = diagrams.process.in[b];
            in.name = b == 0 ? "q" : "Q";
            in.count = 2;
            for (std::size_t k = 0; k < 2; ++k) in.partons[k] = find_particle(beams[b][k]);
        }
        diagrams.process.text = "q,Q" + diagrams.process.text.substr(diagrams.process.text.find(" ->"));
        ASSERT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        ASSERT_GT(square_unwatched(diagrams.process).squared, 0);
    }
    // The stage in the latest directory, on so many threads.
    StageRun run(unsigned threads) {
        RecordingProgress progress;
        StageRun result;
        calculation_observer.diagram_done = [&](int status, std::size_t, std::size_t) {
            result.statuses.push_back(status);
        };
        calculate_all(diagrams.process, progress, threads);
        result.counted = progress.counted;
        result.warnings = progress.warnings;
        result.calculated = progress.last.calculated;
        result.failed = progress.last.failed;
        result.files = files();
        return result;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> texts;
        for (const char* name : stage_files) texts.push_back(file_text(directories.back().tmp(name)));
        return texts;
    }
    static void expect_same(const StageRun& got, const StageRun& expected, const std::string& what) {
        for (std::size_t f = 0; f < stage_files.size(); ++f)
            EXPECT_TRUE(got.files[f] == expected.files[f]) << stage_files[f] << " differs, " << what;
        EXPECT_EQ(got.statuses, expected.statuses) << what;
        EXPECT_EQ(got.counted, expected.counted) << what;
        EXPECT_EQ(got.warnings, expected.warnings) << what;
        EXPECT_EQ(got.calculated, expected.calculated) << what;
        EXPECT_EQ(got.failed, expected.failed) << what;
    }

    std::deque<WorkDirectory> directories;  // the last one named by the working paths
    WorkPaths saved_paths;
};

TEST_F(ParallelCalculation, EveryThreadCountStoresTheBytesOfOneThread) {
    squared_process("serial");
    const StageRun serial = run(1);
    ASSERT_GT(serial.statuses.size(), 100u);
    ASSERT_EQ(std::count(serial.counted.begin(), serial.counted.end(), 1), 2) << "two subprocesses";
    ASSERT_GT(serial.counted.back(), 50) << "the second one has many diagrams too";
    for (unsigned threads : {2u, 4u, 0u}) {
        squared_process("threads");
        const std::size_t baseline = arena.total;
        expect_same(run(threads), serial, std::to_string(threads) + " threads");
        EXPECT_EQ(arena.total, baseline);
    }
}

// A stop between two stored diagrams (after 10), or at once (inside the
// first diagrams or after the first one stored, as the threads go): what is
// stored is the beginning of the archive and catalog of one run, and a
// restart on four threads completes them.
TEST_F(ParallelCalculation, StopLeavesTheBeginningOfOneRunAndTheRestartCompletesIt) {
    squared_process("whole");
    const StageRun serial = run(1);
    for (std::size_t stop_after : {10u, 0u}) {
        squared_process("stopped");
        const std::size_t baseline = arena.total;
        RecordingProgress stopping;
        std::size_t stored = 0;
        calculation_observer.diagram_done = [&](int, std::size_t, std::size_t) { ++stored; };
        stopping.stop = [&] { return stored >= stop_after; };
        try {
            calculate_all(diagrams.process, stopping, 4);
        } catch (const StoppedByUser&) {
            EXPECT_EQ(stop_after, 0u) << "a stop between diagrams ends the stage without an error";
        }
        if (stop_after > 0) {
            EXPECT_EQ(stored, stop_after);
        }
        EXPECT_EQ(arena.total, baseline);
        EXPECT_FALSE(memory_error_hook) << "the stage's hooks are removed";
        EXPECT_FALSE(symbolic.pool.memory_observer);
        const std::vector<std::string> left = files();
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_EQ(left[f], serial.files[f].substr(0, left[f].size())) << stage_files[f] << " after " << stop_after;

        const StageRun resumed = run(4);
        for (std::size_t f = 0; f < stage_files.size(); ++f)
            EXPECT_TRUE(resumed.files[f] == serial.files[f]) << stage_files[f] << " differs after " << stop_after;
    }
}

TEST_F(ParallelCalculation, DiagramsThatFailFailAsOnOneThread) {
    model = ModelState{};
    model_test::use_model(model_test::oversized_photon_coupling());
    ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    StageRun runs[2];
    for (unsigned threads : {1u, 3u}) {
        directories.emplace_back("parallel_failing_" + std::to_string(threads));
        set_plain_process({"e1", "E1"}, {"e2", "E2"}, 500);
        ASSERT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        ASSERT_EQ(square_unwatched(diagrams.process).squared, 3);
        runs[threads == 1 ? 0 : 1] = run(threads);
    }
    EXPECT_EQ(runs[0].failed, 2u) << "the two diagrams with a photon line";
    EXPECT_EQ(runs[0].warnings.size(), 2u);
    expect_same(runs[1], runs[0], "3 threads");
}

}  // namespace
