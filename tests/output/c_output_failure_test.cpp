// The C output failing part way, as on a disk that fills while the diagram
// files are written: the writer names the file it could not write and
// leaves no C file at all (a set the launcher would compile once stood
// there: cf4.c ... cf19.c of zero bytes beside a complete cservice.c).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "base/stage_error.h"
#include "client_support.h"
#include "output/c_writer.h"

namespace fs = std::filesystem;

namespace {

// After so many diagrams every file is limited to a few bytes: the next
// diagram file cannot be written, as on a full disk.
class DiskFillsAfter : public StageProgress<WalkReport> {
public:
    explicit DiskFillsAfter(long diagrams) : diagrams_(diagrams) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~DiskFillsAfter() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    void report(const WalkReport& how_far) override {
        if (how_far.done < diagrams_) return;
        const rlimit full{200, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &full);
    }

private:
    long diagrams_;
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

class COutputFailure : public client_test::CalculatedProcess {
protected:
    static constexpr int standard_model = 2;
    void SetUp() override {
        CalculatedProcess::SetUp();
        calculate(standard_model, {"e1", "E1"}, {"e2", "E2"}, 200);
    }
};

TEST_F(COutputFailure, AFileThatCannotBeWrittenLeavesNoCFile) {
    for (long written : {1, 3}) {
        SCOPED_TRACE(written);
        try {
            DiskFillsAfter full(written);
            write_c_output(writer_input(), panel, full);
            FAIL() << "the failed write was not reported";
        } catch (const DiskError& error) {
            EXPECT_EQ(fs::path(error.file).filename(), "cf" + std::to_string(written + 1) + ".c");
        }
        EXPECT_TRUE(fs::is_empty(dir / "results"));
        EXPECT_FALSE(fs::exists(dir / "tmp" / "den.inf"));
    }
    EXPECT_EQ(write_c_output(writer_input(), panel, walk), 1);
    EXPECT_TRUE(fs::exists(dir / "results" / "cf6.c"));
}

}  // namespace
