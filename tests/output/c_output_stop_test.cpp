// Esc while the C code is written stops between diagrams: the files written
// so far stay, the rest are not started, and the writer says it stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "headless_fixture.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "output/c_writer.h"
#include "session/session.h"
#include "calculation/calculation.h"

namespace fs = std::filesystem;

namespace {

class COutputStop : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = fs::temp_directory_path() / ("quorvel_c_stop_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "results");
        model = ModelState{};
        session = Session{};
        work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
        session.model = 2;
        term.blind = true;
        load_model_tables(2);
        ASSERT_EQ(parse_model(true), 1) << model.error_text;
        work_paths.work_prefix = dir.string() + "/";
        set_plain_process({"e1", "E1"}, {"e2", "E2"}, 200);
        ASSERT_EQ(generate_diagrams(), 0);
        ASSERT_TRUE(square_diagrams());
        calculate_all();
        term.blind = false;
    }
    void TearDown() override {
        fs::remove_all(dir);
        model = ModelState{};
        HeadlessScreen::TearDown();
    }
    int diagram_files() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir / "results"))
            n += entry.path().filename().string().rfind("cf", 0) == 0;
        return n;
    }
    fs::path dir;
};

TEST_F(COutputStop, EscBetweenDiagramsKeepsWhatWasWritten) {
    ASSERT_EQ(write_c_output(), 1);
    const int all = diagram_files();
    ASSERT_EQ(all, 6);  // photon, Z and Higgs exchange, squared
    fs::remove_all(dir / "results");
    fs::create_directories(dir / "results");

    platform.queued = {key::esc};
    EXPECT_EQ(write_c_output(), 0);
    EXPECT_TRUE(fs::exists(dir / "results" / "cservice.c"));
    EXPECT_TRUE(fs::exists(dir / "results" / "csqme.c"));
    EXPECT_LT(diagram_files(), all);
    EXPECT_FALSE(fs::exists(dir / "tmp" / "den.inf"));
}

}  // namespace
