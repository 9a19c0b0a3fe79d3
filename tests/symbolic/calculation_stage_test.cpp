// The calculation stage as a whole: memory released after every diagram,
// an interrupt in the middle of a diagram and the resumed run, which must
// store exactly what an uninterrupted run stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../terminal/headless_fixture.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "session/memory.h"
#include "session/session.h"
#include "symbolic/calculation.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, so two stored files can be compared exactly. A
// file that cannot be opened reads as an empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CalculationStage : public HeadlessScreen {
protected:
    // The model is read from the shared directory first. squared_process() later points
    // work_prefix at a directory of its own, so the model has to be parsed before that.
    void SetUp() override {
        HeadlessScreen::SetUp();
        base = fs::temp_directory_path() / ("quorvel_stage_" + std::to_string(::getpid()));
        fs::remove_all(base);
        model = ModelState{};
        session = Session{};
        session.paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        session.model = 2;
        load_model_tables(2);
        term.blind = true;
        ASSERT_EQ(parse_model(true), 1) << model.error_text;
        term.blind = false;
    }
    void TearDown() override {
        // The observer set by a test captures that test's local variables by reference. They are
        // gone once the test body returns, so the observer must not outlive it.
        calculation_observer = {};
        fs::remove_all(base);
        model = ModelState{};
        HeadlessScreen::TearDown();
    }
    // A working directory of its own with the squared diagrams of a process.
    fs::path squared_process(const std::string& name, std::vector<const char*> out) {
        fs::path dir = base / name;
        fs::create_directories(dir / "tmp");
        // Everything generated, squared and calculated from here on goes under this directory,
        // until the next call moves the prefix again.
        session.paths.work_prefix = dir.string() + "/";
        ProcessData& pr = diagrams.process;
        pr = ProcessData{};
        pr.incoming = 2;
        pr.in[0] = {"e1", 1, {find_particle("e1")}};
        pr.in[1] = {"E1", 1, {find_particle("E1")}};
        double masses = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            pr.outgoing[i] = {find_particle(out[i]), 1};
            masses += particle(find_particle(out[i])).mass;
        }
        pr.outgoing_count = static_cast<int>(out.size());
        pr.energy = 500;
        // The margin is the energy left after the masses of the outgoing particles, each counted
        // once per entry in the list.
        pr.energy_margin = 500 - masses;
        term.blind = true;
        EXPECT_EQ(generate_diagrams(), 0);
        EXPECT_TRUE(square_diagrams());
        term.blind = false;
        return dir;
    }
    std::vector<int> statuses(const fs::path& dir) const {
        std::string bytes = file_text(dir / "tmp" / "csproces.tp");
        std::vector<int> s;
        // The records have a fixed size, so starting at the status byte of the first and stepping
        // by one record visits each status once. The cast keeps values above 127 positive.
        for (std::size_t at = SquaredRecord::status_offset; at < bytes.size(); at += SquaredRecord::size)
            s.push_back(static_cast<unsigned char>(bytes[at]));
        return s;
    }
    fs::path base;
};

TEST_F(CalculationStage, EveryDiagramGivesItsMemoryBack) {
    squared_process("memory", {"e2", "E2", "A"});
    // Taken after squaring, so the comparison covers only what the calculation itself allocates.
    const std::size_t baseline = arena.total;
    std::vector<std::size_t> after;
    std::size_t peak = 0;
    calculation_observer.diagram_done = [&](int, std::size_t in_use, std::size_t left) {
        after.push_back(left);
        peak = std::max(peak, in_use);
    };
    term.blind = true;
    calculate_all();
    ASSERT_EQ(after.size(), 78u);
    for (std::size_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k], baseline) << "after diagram " << k + 1;
    // Without a peak above the baseline, the equalities before it would also hold for a run that
    // allocated nothing.
    EXPECT_GT(peak, baseline);
}

TEST_F(CalculationStage, EscInADiagramKeepsItForTheRestartWhichStoresWhatOneRunStores) {
    fs::path whole = squared_process("whole", {"e2", "E2"});
    term.blind = true;
    calculate_all();
    term.blind = false;

    // This call must come after the whole run, because the resumed calculation works in whichever
    // directory was set last.
    fs::path interrupted = squared_process("interrupted", {"e2", "E2"});
    // The block runs in a child process, so the queued key and the exit stay there. The parent can
    // learn of the interrupted run only through the files it left.
    EXPECT_EXIT(
        {
            platform.queued = {key::esc};
            calculate_all();
        },
        ::testing::ExitedWithCode(13), "");
    EXPECT_EQ(statuses(interrupted), (std::vector<int>(6, 0)));
    std::string safe = file_text(interrupted / "tmp" / "safe");
    ASSERT_EQ(safe.size(), 1280u);
    EXPECT_EQ(safe[1272], 7);

    term.blind = true;
    // The parent now resumes from those files, and the results must match the uninterrupted run
    // byte for byte.
    calculate_all();
    EXPECT_EQ(statuses(interrupted), statuses(whole));
    EXPECT_EQ(file_text(interrupted / "tmp" / "catalog.tp"), file_text(whole / "tmp" / "catalog.tp"));
    EXPECT_EQ(file_text(interrupted / "tmp" / "archive.bt"), file_text(whole / "tmp" / "archive.bt"));
}

}  // namespace
