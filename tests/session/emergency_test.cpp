// The emergency exits: the stage each one saves and the status it ends
// with, for the abort codes, a failed write, a failed allocation and the
// errors that end the symbolic calculation.  (The failed mark of the diagram whose calculation
// broke is the calculation's own, tested there.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "work_directory.h"
#include "base/memory.h"
#include "base/stage_error.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/headless_platform.h"
#include "terminal/terminal_state.h"

namespace fs = std::filesystem;

namespace {

class EmergencyExit : public ::testing::Test {
protected:
    void SetUp() override {
        session = Session{};
        term = TerminalState{};
        term.blind = true;
    }

    int saved_stage() const {
        std::ifstream in(dir / "tmp" / "safe", std::ios::binary);
        Bytes r(session_record_size);
        in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()));
        return get_int32(r, 1272);
    }
    WorkDirectory work{"abort"};
    fs::path dir = work.path();
};

// The codes and stages are those of the state file and of the callers, as numbers.
TEST_F(EmergencyExit, EachCodeSavesItsStageAndEndsWithItsStatus) {
    struct Case {
        int code, stage, status;
    };
    for (Case c : {Case{14, 1, 13}, {-2, 7, 13}, {40, 6, 0}, {7, 9, 13}, {11, 9, 13}, {12, 9, 13}, {-1, 9, 13},
                   {-5, 9, 13}}) {
        fs::remove(dir / "tmp" / "safe");
        EXPECT_EXIT(session_abort(c.code), ::testing::ExitedWithCode(c.status), "") << c.code;
        EXPECT_EQ(saved_stage(), c.stage) << c.code;
    }
}

TEST_F(EmergencyExit, OtherCodesReturnWithoutEffect) {
    session_abort(0);
    session_abort(3);
    EXPECT_FALSE(fs::exists(dir / "tmp" / "safe"));
}

// A failed write and a failed allocation once ended with status 0, as if
// all had gone well; now they end with 13, after their box.
TEST_F(EmergencyExit, DiskErrorSavesTheStageAndEndsWithANonZeroStatus) {
    session.stage = 6;
    EXPECT_EXIT(disk_error("results/sum1.frm"), ::testing::ExitedWithCode(13), "");
    EXPECT_EQ(saved_stage(), 6);
}

// The hook the session installs at start: the box names the amount (the
// box's text is written to standard error where the test can see it).
TEST_F(EmergencyExit, AFailedAllocationShowsTheAmountAndEndsWithANonZeroStatus) {
    session.stage = 2;
    EXPECT_EXIT(
        {
            HeadlessPlatform platform;
            term.blind = false;
            term.platform = &platform;
            term.geometry = platform.open_canvas("test");
            platform.on_wait = [&platform](MouseEvent&) {
                for (const std::string& line : platform.canvas().text_lines()) std::fprintf(stderr, "%s\n", line.c_str());
                return int{'x'};
            };
            memory_error_hook = out_of_memory;
            m_alloc(std::size_t{1} << 60);
        },
        ::testing::ExitedWithCode(13), "Not enough memory: 1152921504606846976 bytes");
    EXPECT_EQ(saved_stage(), 2);
}

// The errors of the calculation end the session as the abort codes and the
// failed write do; any other error goes on to the caller.
TEST_F(EmergencyExit, EachErrorOfTheCalculationEndsTheSessionAsItsExitDoes) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        int stage, status;
    };
    const Case cases[] = {
        {"stopped", [] { throw StoppedByUser(); }, 7, 13},
        {"out of memory", [] { throw OutOfMemory(); }, 9, 13},
        {"disk", [] { throw DiskError("tmp/archive.bt"); }, 6, 13},
    };
    session.stage = 6;
    for (const Case& c : cases) {
        fs::remove(dir / "tmp" / "safe");
        EXPECT_EXIT(
            {
                try {
                    c.fail();
                } catch (const StageError&) {
                    abort_calculation();
                }
            },
            ::testing::ExitedWithCode(c.status), "")
            << c.what;
        EXPECT_EQ(saved_stage(), c.stage) << c.what;
    }
    fs::remove(dir / "tmp" / "safe");
    EXPECT_THROW(
        {
            try {
                throw StageFailed("of its own");
            } catch (const StageError&) {
                abort_calculation();
            }
        },
        StageFailed);
    EXPECT_FALSE(fs::exists(dir / "tmp" / "safe"));
}

}  // namespace
