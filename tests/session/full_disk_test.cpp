// A full disk in the real program, made by a limit on the size of every file
// it writes (a write past it fails as on a full disk): a writer of results
// says which file could not be written, leaves none of its files, and the
// dialogue goes on so that the user can make room and write again; a full
// disk under the calculation ends the program with its box and status 13.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// More than the state file tmp/safe and the headless screen file (6293
// bytes), less than the REDUCE file, the FORM sum1.frm and the results
// archive of e+e- -> mu+mu- photon in QED; its usr1.frm and its C files fit.
// (The C writer failing part way is the C writer's own test.)
constexpr long full_disk = 8000;

// Greeting, QED, the process at 90 GeV, squaring.
const std::string squared = "x}}e1,E1 -> e2,E2,A}}}}";
const std::string calculated = squared + "]}";

class FullDisk : public ::testing::Test {
protected:
    FullDisk() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    // Everything in results, temporaries included.
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program.workdir() / "results"))
            names.push_back(entry.path().filename());
        return names;
    }
    ProgramFixture program;
};

// Zero-byte cf4.c ... cf19.c beside a complete cservice.c once stood ready to
// be compiled; a sum1.frm was cut at 61,440 bytes.
TEST_F(FullDisk, AWriterOfResultsNamesTheFileLeavesNothingAndTheDialogueGoesOn) {
    program.headless(calculated);
    const struct {
        const char* writer;
        std::string keys;  // from the output menu of a resumed session
        const char* file;
    } cases[] = {
        {"REDUCE", "]}}", "results/symb1.red"},
        {"FORM, whose usr1.frm fits but sum1.frm does not", "]}]]}", "results/sum1.frm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        program.file_size_limit = full_disk;
        const ProgramRun failed = program.headless(c.keys);
        EXPECT_TRUE(screen_has(failed, c.file + std::string(" could not be written:")));
        EXPECT_TRUE(screen_has(failed, "No file of this"));
        EXPECT_TRUE(results().empty());
        const ProgramRun went_on = program.headless(c.keys + " ");
        EXPECT_EQ(screen_cells(went_on, 57, 6, 22), " Write  results       ");
        EXPECT_EQ(went_on.status, 101);  // the keys ran out in the menu

        program.file_size_limit.reset();
        program.headless(c.keys);
        EXPECT_TRUE(fs::is_regular_file(program.workdir() / c.file));
        fs::remove_all(program.workdir() / "results");
        fs::create_directories(program.workdir() / "results");
    }
}

// The results archive of tmp cannot grow: the calculation cannot go on, and
// the program ends with the disk box naming the file and a status that says so.
TEST_F(FullDisk, AFullDiskUnderTheCalculationEndsWithItsBoxAndStatus13) {
    program.headless(squared);
    program.file_size_limit = full_disk;
    // A resumed session opens at the squaring menu: squaring again, then the calculation.
    const ProgramRun boxed = program.headless("}]}");
    EXPECT_TRUE(screen_has(boxed, "Error in writing on the disk."));
    EXPECT_TRUE(screen_has(boxed, "archive.bt"));
    ProgramFixture again("full_disk_status");
    again.copy_delivered_models();
    again.headless(squared);
    again.file_size_limit = full_disk;
    EXPECT_EQ(again.headless("}]}x").status, 13);
}

}  // namespace
