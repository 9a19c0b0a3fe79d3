// The calculation stage as a whole: memory released after every diagram,
// an interrupt in the middle of a diagram and the resumed run, which must
// store exactly what an uninterrupted run stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "headless_fixture.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "base/memory.h"
#include "session/session.h"
#include "calculation/calculation.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CalculationStage : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        base = fs::temp_directory_path() / ("quorvel_stage_" + std::to_string(::getpid()));
        fs::remove_all(base);
        model = ModelState{};
        session = Session{};
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        session.model = 2;
        load_model_tables(2);
        term.blind = true;
        ASSERT_EQ(parse_model(true), 1) << model.error_text;
        term.blind = false;
    }
    void TearDown() override {
        calculation_observer = {};
        fs::remove_all(base);
        model = ModelState{};
        HeadlessScreen::TearDown();
    }
    // A working directory of its own with the squared diagrams of a process.
    fs::path squared_process(const std::string& name, std::vector<const char*> out) {
        fs::path dir = base / name;
        fs::create_directories(dir / "tmp");
        work_paths.work_prefix = dir.string() + "/";
        std::vector<std::string> outgoing(out.begin(), out.end());
        set_plain_process({"e1", "E1"}, outgoing, 500);
        term.blind = true;
        EXPECT_EQ(generate_diagrams(), 0);
        EXPECT_TRUE(square_diagrams());
        term.blind = false;
        return dir;
    }
    std::vector<int> statuses(const fs::path& dir) const {
        std::string bytes = file_text(dir / "tmp" / "csproces.tp");
        std::vector<int> s;
        for (std::size_t at = SquaredRecord::status_offset; at < bytes.size(); at += SquaredRecord::size)
            s.push_back(static_cast<unsigned char>(bytes[at]));
        return s;
    }
    fs::path base;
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
    term.blind = true;
    calculate_all();
    ASSERT_EQ(after.size(), 78u);
    for (std::size_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k], baseline) << "after diagram " << k + 1;
    EXPECT_GT(peak, baseline);
}

TEST_F(CalculationStage, EscInADiagramKeepsItForTheRestartWhichStoresWhatOneRunStores) {
    fs::path whole = squared_process("whole", {"e2", "E2"});
    term.blind = true;
    calculate_all();
    term.blind = false;

    fs::path interrupted = squared_process("interrupted", {"e2", "E2"});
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
    calculate_all();
    EXPECT_EQ(statuses(interrupted), statuses(whole));
    EXPECT_EQ(file_text(interrupted / "tmp" / "catalog.tp"), file_text(whole / "tmp" / "catalog.tp"));
    EXPECT_EQ(file_text(interrupted / "tmp" / "archive.bt"), file_text(whole / "tmp" / "archive.bt"));
}

// A photon coupling so large that the total factor of a diagram with two
// photon lines leaves the range of the stored integers; the Z couples as usual.
model_test::ModelRows oversized_photon_coupling() {
    model_test::ModelRows rows;
    rows.vars = {{"EE", "0.31"}, {"MZ", "91.19"}, {"wZ", "2.5"}, {"Mm", "0.105"}};
    rows.func = {};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"Z boson", "Z", "Z", "2", "MZ", "wZ", "1", "", "Z", "Z"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"}};
    rows.lgrng = {{"E1", "e1", "A", "", "46341*EE", "G(m3)"}, {"E2", "e2", "A", "", "46341*EE", "G(m3)"},
                  {"E1", "e1", "Z", "", "EE", "G(m3)"},       {"E2", "e2", "Z", "", "EE", "G(m3)"}};
    return rows;
}

TEST_F(CalculationStage, DiagramBeyondTheIntegerRangeFailsAloneAndIsNotRetried) {
    model = ModelState{};
    model_test::use_model(oversized_photon_coupling());
    term.blind = true;
    ASSERT_EQ(parse_model(true), 1) << model.error_text;
    term.blind = false;
    fs::path dir = squared_process("overflow", {"e2", "E2"});
    std::vector<std::string> boxes;
    for (int k = 0; k < 2; ++k)
        answers.push_back([&](MouseEvent&) {
            for (const std::string& row : screen_text())
                if (row.find("failed") != std::string::npos) boxes.push_back(row);
            return int{' '};
        });
    calculate_all();
    std::vector<int> s = statuses(dir);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(std::count(s.begin(), s.end(), 254), 2) << "the two diagrams with a photon line";
    EXPECT_EQ(std::count(s.begin(), s.end(), 1), 1) << "the Z exchange squared";
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("of subprocess 1 failed"), std::string::npos) << boxes[0];
    EXPECT_EQ(fs::file_size(dir / "tmp" / "catalog.tp"), 20u);
    const std::string archive = file_text(dir / "tmp" / "archive.bt");

    calculate_all();  // a restart: nothing is tried again
    EXPECT_EQ(statuses(dir), s);
    EXPECT_EQ(file_text(dir / "tmp" / "archive.bt"), archive);
}

}  // namespace
