// The calculation stage as a whole: memory released after every diagram,
// what it reports, a stop in the middle of a diagram and the resumed run
// (which must store exactly what an uninterrupted run stores), a stop
// between diagrams, a diagram that fails alone, and running out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "algebra/symbolic_state.h"
#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "calculation/calculation.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "unwatched_stages.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps every report and warning; asks to stop when `stop` says so.
class WatchingProgress : public StageProgress<CalculationReport> {
public:
    void report(const CalculationReport& how_far) override {
        reports.push_back(how_far);
        if (on_report) on_report(how_far);
    }
    bool stop_requested() override { return stop && stop(); }
    void warning(const std::string& text) override { warnings.push_back(text); }

    std::vector<CalculationReport> reports;
    std::vector<std::string> warnings;
    std::function<bool()> stop;
    std::function<void(const CalculationReport&)> on_report;
};

class CalculationStage : public ::testing::Test {
protected:
    void SetUp() override {
        model = ModelState{};
        diagrams = DiagramsState{};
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
    // An empty working directory, which the working paths name until the next one.
    fs::path directory(const std::string& name) { return directories.emplace_back("stage_" + name).path(); }
    // A working directory of its own with the squared diagrams of a process.
    fs::path squared_process(const std::string& name, std::vector<const char*> out) {
        fs::path dir = directory(name);
        std::vector<std::string> outgoing(out.begin(), out.end());
        set_plain_process({"e1", "E1"}, outgoing, 500);
        EXPECT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        EXPECT_GT(square_unwatched(diagrams.process).squared, 0);
        return dir;
    }
    std::vector<int> statuses(const fs::path& dir) const {
        std::string bytes = file_text(dir / "tmp" / "csproces.tp");
        std::vector<int> s;
        for (std::size_t at = SquaredRecord::status_offset; at < bytes.size(); at += SquaredRecord::size)
            s.push_back(static_cast<unsigned char>(bytes[at]));
        return s;
    }
    static bool hooks_removed() { return !memory_error_hook && !symbolic.pool.memory_observer; }

    std::deque<WorkDirectory> directories;  // the last one named by the working paths
    WorkPaths saved_paths;
    WatchingProgress progress;
};

TEST_F(CalculationStage, EveryDiagramGivesItsMemoryBack) {
    squared_process("memory", {"e2", "E2", "A"});
    const std::size_t baseline = arena.total;
    std::vector<std::size_t> after;
    std::size_t peak = 0;
    calculation_observer.diagram_done = [&](int, std::size_t in_use, std::size_t left) {
        after.push_back(left);
        peak = std::max(peak, in_use);
    };
    calculate_all(diagrams.process, progress);
    ASSERT_EQ(after.size(), 78u);
    for (std::size_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k], baseline) << "after diagram " << k + 1;
    EXPECT_GT(peak, baseline);
    EXPECT_TRUE(hooks_removed());
}

// The panel is drawn first and cleared last; every record gets its counters
// before the operations of its diagram, which run in the stage's order.
TEST_F(CalculationStage, ReportsTheCountersOfEveryDiagramAndItsOperations) {
    using Part = CalculationReport::Part;
    squared_process("reports", {"e2", "E2"});
    calculate_all(diagrams.process, progress);
    const std::vector<CalculationReport>& r = progress.reports;
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r.front().changed, Part::panel);
    EXPECT_EQ(r.back().changed, Part::done);
    EXPECT_EQ(r.back().calculated, 6u);
    EXPECT_EQ(r.back().failed, 0u);
    std::vector<int> counted;
    std::vector<std::string> operations;
    for (const CalculationReport& one : r) {
        if (one.changed == Part::counters) {
            counted.push_back(one.diagram);
            EXPECT_EQ(one.subprocess.substr(0, one.subprocess.find_last_not_of(' ') + 1), "e1,E1 -> e2,E2")
                << "diagram " << one.diagram;
            EXPECT_EQ(one.calculated, counted.size() - 1) << "diagram " << one.diagram;
        }
        if (one.changed == Part::operation && counted.size() == 1) operations.push_back(one.operation);
    }
    EXPECT_EQ(counted, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.front(), "Factors normalization");
    EXPECT_EQ(operations.back(), "Writing result             ");
    EXPECT_NE(std::find(operations.begin(), operations.end(), "Fermion loops calculation"), operations.end());
    EXPECT_TRUE(progress.warnings.empty());
}

TEST_F(CalculationStage, StopInADiagramKeepsItForTheRestartWhichStoresWhatOneRunStores) {
    fs::path whole = squared_process("whole", {"e2", "E2"});
    calculate_all(diagrams.process, progress);

    fs::path interrupted = squared_process("interrupted", {"e2", "E2"});
    const std::size_t baseline = arena.total;
    WatchingProgress stopping;
    stopping.stop = [] { return true; };  // the first question comes from inside the first diagram
    EXPECT_THROW(calculate_all(diagrams.process, stopping), StoppedByUser);
    EXPECT_EQ(statuses(interrupted), (std::vector<int>(6, 0)));
    EXPECT_EQ(arena.total, baseline);
    EXPECT_TRUE(hooks_removed());

    calculate_all(diagrams.process, progress);
    EXPECT_EQ(statuses(interrupted), statuses(whole));
    EXPECT_EQ(file_text(interrupted / "tmp" / "catalog.tp"), file_text(whole / "tmp" / "catalog.tp"));
    EXPECT_EQ(file_text(interrupted / "tmp" / "archive.bt"), file_text(whole / "tmp" / "archive.bt"));
}

// What a kill can leave between the steps of storing a diagram: its result
// stored but its status byte still 0, its status written but its line not,
// its catalog record cut off with its result.  The next run calculates only
// the diagram whose result is gone and ends with the files of one run.
TEST_F(CalculationStage, RestartAfterAKillStoresNothingTwiceAndLosesNothing) {
    fs::path whole = squared_process("whole_kill", {"e2", "E2", "A"});
    calculate_all(diagrams.process, progress);
    const std::vector<int> done = statuses(whole);
    ASSERT_GE(std::count(done.begin(), done.end(), 1), 3);

    fs::path killed = squared_process("killed", {"e2", "E2", "A"});
    calculate_all(diagrams.process, progress);
    const fs::path tmp = killed / "tmp";
    std::vector<int> calculated;
    for (std::size_t k = 0; k < done.size(); ++k)
        if (done[k] == 1) calculated.push_back(static_cast<int>(k));
    {
        std::fstream squared(tmp / "csproces.tp", std::ios::binary | std::ios::in | std::ios::out);
        for (int k : {calculated[0], calculated[1]}) {
            squared.seekp(static_cast<long>(k * SquaredRecord::size + SquaredRecord::status_offset));
            squared.put(0);
        }
    }
    std::FILE* lines = std::fopen((tmp / "menuq.ch").c_str(), "r+b");
    std::optional<SubprocessLine> line = subprocess_line_read(lines, LineFile::squared, 1);
    ASSERT_TRUE(line);
    line->calculated -= 3;  // the line lags three diagrams behind the status bytes
    line->remaining += 3;
    subprocess_line_write(lines, LineFile::squared, *line);
    std::fclose(lines);
    const auto catalog_size = fs::file_size(tmp / "catalog.tp");
    fs::resize_file(tmp / "catalog.tp", catalog_size - 20);  // the last result's record never completed
    int recalculated = 0;
    calculation_observer.diagram_done = [&](int, std::size_t, std::size_t) { ++recalculated; };
    calculate_all(diagrams.process, progress);
    EXPECT_EQ(recalculated, 1) << "only the diagram whose record was cut off";
    EXPECT_EQ(statuses(killed), done);
    EXPECT_EQ(fs::file_size(tmp / "catalog.tp"), catalog_size);
    EXPECT_EQ(file_text(tmp / "menuq.ch"), file_text(whole / "tmp" / "menuq.ch"));
}

TEST_F(CalculationStage, StopBetweenDiagramsEndsTheStageAfterTheDiagramCalculated) {
    fs::path dir = squared_process("between", {"e2", "E2"});
    bool diagram_done = false;
    calculation_observer.diagram_done = [&](int, std::size_t, std::size_t) { diagram_done = true; };
    progress.stop = [&] { return diagram_done; };
    calculate_all(diagrams.process, progress);
    const std::vector<int> s = statuses(dir);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_NE(s[0], 0);
    EXPECT_EQ(std::vector<int>(s.begin() + 1, s.end()), std::vector<int>(5, 0));
    EXPECT_EQ(progress.reports.back().changed, CalculationReport::Part::done);
}

TEST_F(CalculationStage, DiagramBeyondTheIntegerRangeFailsAloneAndIsNotRetried) {
    model = ModelState{};
    model_test::use_model(model_test::oversized_photon_coupling());
    ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    fs::path dir = squared_process("overflow", {"e2", "E2"});
    calculate_all(diagrams.process, progress);
    std::vector<int> s = statuses(dir);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(std::count(s.begin(), s.end(), 254), 2) << "the two diagrams with a photon line";
    EXPECT_EQ(std::count(s.begin(), s.end(), 1), 1) << "the Z exchange squared";
    ASSERT_EQ(progress.warnings.size(), 2u);
    EXPECT_NE(progress.warnings[0].find("of subprocess 1 failed"), std::string::npos) << progress.warnings[0];
    EXPECT_EQ(progress.reports.back().failed, 2u);
    EXPECT_EQ(fs::file_size(dir / "tmp" / "catalog.tp"), 20u);
    const std::string archive = file_text(dir / "tmp" / "archive.bt");

    progress.warnings.clear();
    calculate_all(diagrams.process, progress);  // a restart: nothing is tried again
    EXPECT_EQ(statuses(dir), s);
    EXPECT_EQ(file_text(dir / "tmp" / "archive.bt"), archive);
    EXPECT_TRUE(progress.warnings.empty());
}

// An allocation that fails while the second diagram is calculated, through
// the memory hook the stage installs: that diagram is marked failed, so that
// a restart does not try it again, and its memory is given back.
TEST_F(CalculationStage, OutOfMemoryMarksTheDiagramBeingCalculatedFailed) {
    fs::path dir = squared_process("memory_out", {"e2", "E2"});
    const std::size_t baseline = arena.total;
    int counted = 0;
    progress.on_report = [&](const CalculationReport& how_far) {
        if (how_far.changed == CalculationReport::Part::counters) ++counted;
        if (how_far.changed == CalculationReport::Part::memory && counted == 2)
            m_alloc(std::numeric_limits<std::size_t>::max() / 2);
    };
    EXPECT_THROW(calculate_all(diagrams.process, progress), OutOfMemory);
    const std::vector<int> s = statuses(dir);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_NE(s[0], 0);
    EXPECT_EQ(s[1], 254);
    EXPECT_EQ(std::vector<int>(s.begin() + 2, s.end()), std::vector<int>(4, 0));
    EXPECT_EQ(arena.total, baseline);
    EXPECT_TRUE(hooks_removed());
}

TEST_F(CalculationStage, FilesThatCannotBeOpenedAreAWarningAndNothingIsCalculated) {
    directory("empty");
    calculate_all(diagrams.process, progress);
    EXPECT_EQ(progress.warnings, (std::vector<std::string>{" The files of the calculation in tmp cannot be opened $"}));
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0].changed, CalculationReport::Part::panel);
    EXPECT_TRUE(hooks_removed());
}

}  // namespace
