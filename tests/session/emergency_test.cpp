// The emergency exits: the stage each one saves, the status it ends with,
// and the failed mark on the squared diagram whose calculation broke.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/memory.h"
#include "session/session.h"
#include "session/session_state.h"
#include "terminal/terminal_state.h"

namespace fs = std::filesystem;

namespace {

class EmergencyExit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvel_abort_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        session = Session{};
        work_paths.work_prefix = dir.string() + "/";
        term = TerminalState{};
        term.blind = true;
    }
    void TearDown() override { fs::remove_all(dir); }

    int saved_stage() const {
        std::ifstream in(dir / "tmp" / "safe", std::ios::binary);
        Bytes r(session_record_size);
        in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()));
        return get_int32(r, 1272);
    }
    // Three squared-diagram records of 76 bytes, all not yet calculated.
    fs::path write_squared_file() {
        fs::path path = dir / "tmp" / "csproces.tp";
        std::ofstream(path, std::ios::binary) << std::string(3 * 76, '\0');
        return path;
    }
    std::vector<unsigned char> status_bytes(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        return {static_cast<unsigned char>(bytes[68]), static_cast<unsigned char>(bytes[76 + 68]),
                static_cast<unsigned char>(bytes[152 + 68])};
    }
    fs::path dir;
};

TEST_F(EmergencyExit, EachCodeSavesItsStageAndEndsWithItsStatus) {
    struct Case {
        int code, stage, status;
    };
    for (Case c : {Case{14, 1, 13}, {-2, 7, 13}, {40, 6, 0}, {7, 9, 13}, {11, 9, 13}, {12, 9, 13}, {-5, 9, 13}}) {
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

TEST_F(EmergencyExit, CalculationErrorMarksTheRecordJustReadFailed) {
    fs::path path = write_squared_file();
    EXPECT_EXIT(
        {
            session.squared_file = std::fopen(path.c_str(), "r+b");
            unsigned char record[76];
            std::fread(record, 1, 76, session.squared_file);
            std::fread(record, 1, 76, session.squared_file);  // the second diagram is being calculated
            session_abort(11);
        },
        ::testing::ExitedWithCode(13), "");
    EXPECT_EQ(status_bytes(path), (std::vector<unsigned char>{0, 254, 0}));
}

TEST_F(EmergencyExit, OutOfMemoryMarksTheRecordAsACalculationErrorDoes) {
    fs::path path = write_squared_file();
    EXPECT_EXIT(
        {
            session.squared_file = std::fopen(path.c_str(), "r+b");
            unsigned char record[76];
            std::fread(record, 1, 76, session.squared_file);
            for (int i = 0; i < 5; ++i) arena_alloc(8000);
            session_abort(-1);
        },
        ::testing::ExitedWithCode(13), "");
    EXPECT_EQ(status_bytes(path), (std::vector<unsigned char>{254, 0, 0}));
    EXPECT_EQ(saved_stage(), 9);
}

TEST_F(EmergencyExit, DiskErrorSavesTheStageAndEndsWithStatusZero) {
    session.stage = 6;
    EXPECT_EXIT(disk_error(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(saved_stage(), 6);
}

}  // namespace
