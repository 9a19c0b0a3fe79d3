// Damaged stored results in the real program: the box that names the file
// when the catalog holds its records twice (the cross section stays the
// same), and the question after a record fails its checksum, whose yes
// lets "Symbolic calculations" calculate the diagram again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

// Greeting, the delivered QED, e1,E1 -> e2,E2 at 90 GeV, squaring and the
// symbolic calculation: the output menu, which a later run resumes on item 1.
const std::string to_output_menu = "x}}}}}}]}";
// From the resumed output menu: "Numerical interpreter".
const std::string to_interpreter = "]]}";
// From the numerical session's main menu: "Vegas", "Start integration".
const std::string vegas = "]]]]]]]]}}";

Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The row of the integration protocol with the weighted mean.
std::string mean_row(const ProgramRun& run) {
    for (const std::string& row : run.screen)
        if (row.rfind(" < >", 0) == 0) return row;
    return "";
}

class DamagedResults : public ::testing::Test {
protected:
    DamagedResults() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    fs::path tmp() const { return program.workdir() / "tmp"; }
    ProgramFixture program;
};

TEST_F(DamagedResults, RecordsHeldTwiceAreToldAndCountedOnce) {
    program.headless(to_output_menu);
    const std::string whole = mean_row(program.headless(to_interpreter + vegas));
    ASSERT_FALSE(whole.empty());
    for (const char* name : {"catalog.tp", "catalog.sum"}) {
        Bytes bytes = file_bytes(tmp() / name);
        const Bytes once = bytes;
        bytes.insert(bytes.end(), once.begin(), once.end());
        write_bytes(tmp() / name, bytes);
    }
    EXPECT_TRUE(screen_has(program.headless(to_interpreter), "tmp/catalog.tp holds 1 stored diagram twice."));
    EXPECT_EQ(mean_row(program.headless(to_interpreter + " " + vegas)), whole);
}

TEST_F(DamagedResults, ARecordFailingItsCheckIsCalculatedAgainWhenTheUserSaysYes) {
    program.headless(to_output_menu);
    const std::string whole = mean_row(program.headless(to_interpreter + vegas));
    ASSERT_FALSE(whole.empty());
    Bytes archive = file_bytes(tmp() / "archive.bt");
    archive[archive.size() / 2] ^= 0x10;
    write_bytes(tmp() / "archive.bt", archive);

    const ProgramRun asked = program.headless(to_interpreter);
    EXPECT_TRUE(screen_has(asked, "tmp/archive.bt is damaged: 1 stored diagram fails its check."));
    EXPECT_TRUE(screen_has(asked, "Calculate it again?"));
    // "Write  results", "REDUCE code" asks the same before writing.
    EXPECT_TRUE(screen_has(program.headless("]}}"), "Calculate it again?"));
    EXPECT_TRUE(screen_has(program.headless(to_interpreter + "y"), "1 diagram is marked as not calculated."));
    // The calculation menu again: "Symbolic calculations", then from the
    // output menu on item 2 "Numerical interpreter".
    EXPECT_EQ(mean_row(program.headless("]}]}" + vegas)), whole);
}

}  // namespace
