// A stop asked for while the C code is written ends it between diagrams:
// the files written so far stay, the rest are not started, and the writer
// says it stopped.  The stop comes from the panel's poll before a diagram or
// from the walk's after one.
#include <gtest/gtest.h>

#include <filesystem>

#include "client_support.h"
#include "output/c_writer.h"

namespace fs = std::filesystem;

namespace {

// Asks to stop once so many diagrams are written.
template <class Report>
class StopAfter : public StageProgress<Report> {
public:
    explicit StopAfter(long diagrams) : diagrams_(diagrams) {}
    void report(const Report& how_far) override { written_ = written(how_far); }
    bool stop_requested() override { return written_ >= diagrams_; }

private:
    static long written(const COutputReport& how_far) { return how_far.current; }
    static long written(const WalkReport& how_far) { return how_far.done; }
    long diagrams_, written_ = 0;
};

class COutputStop : public client_test::CalculatedProcess {
protected:
    static constexpr int standard_model = 2;

    void SetUp() override {
        CalculatedProcess::SetUp();
        calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
    }
    int diagram_files() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir / "results"))
            n += entry.path().filename().string().rfind("cf", 0) == 0;
        return n;
    }
};

TEST_F(COutputStop, StopBetweenDiagramsKeepsWhatWasWritten) {
    ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
    ASSERT_EQ(diagram_files(), 6);  // photon, Z and Higgs exchange, squared
    constexpr long never = 1000;
    const struct {
        const char* story;
        long panel_stops_at, walk_stops_at;  // diagrams written when it asks to stop
        int files;
    } cases[] = {
        {"the panel, before the first diagram", 0, never, 0},
        {"the panel, after two diagrams", 2, never, 2},
        {"the walk, after the first diagram", never, 1, 1},
        {"the walk, after three diagrams", never, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        fs::remove_all(dir / "results");
        fs::create_directories(dir / "results");
        StopAfter<COutputReport> stopping_panel(c.panel_stops_at);
        StopAfter<WalkReport> stopping_walk(c.walk_stops_at);
        EXPECT_EQ(write_c_output(writer_input(), stopping_panel, stopping_walk), 0);
        EXPECT_TRUE(fs::exists(dir / "results" / "cservice.c"));
        EXPECT_TRUE(fs::exists(dir / "results" / "csqme.c"));
        EXPECT_EQ(diagram_files(), c.files);
        EXPECT_FALSE(fs::exists(dir / "tmp" / "den.inf"));
    }
}

}  // namespace
