// The Fortran text rules read by gfortran: statements that the line writer
// cuts after column 72 at every position of a number, a name, a power and a
// string compile without warnings and compute what they say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client_support.h"
#include "output/output_state.h"
#include "output/output_text.h"
#include "work_directory.h"

namespace fs = std::filesystem;
using client_test::run_program;

namespace {

struct Cut {
    const char* what;
    std::string piece;    // the expression cut at each of its positions
    std::string printed;  // what the program prints for it: a value or a text
    bool text = false;
};

// ALPHA12 is 2 in the program.
const std::vector<Cut>& cuts() {
    static const std::vector<Cut> table = {
        {"a number with an exponent", "1234567.125D-3", "1.234567125000000E+03"},
        {"a name with digits", "ALPHA12*3", "6.000000000000000E+00"},
        {"a power operator", "ALPHA12**10", "1.024000000000000E+03"},
        {"a call with a subscript", "DSQRT(ALPHA12*8)", "4.000000000000000E+00"},
        {"a string: its blanks count", "'a cut  string'", "a cut  string", true},
    };
    return table;
}

TEST(FortranText, StatementsCutAnywhereReadAsWritten) {
    if (run_program(".", {"gfortran", "--version"}).status == 127) GTEST_SKIP() << "no gfortran found";
    WorkDirectory work("fortran_text");
    output.target = target::fortran;
    OutputFiles files;
    start_output(files, "cuts.f");
    out_printf("      PROGRAM CUTS\n      IMPLICIT DOUBLE PRECISION (A-H,O-Z)\n      CHARACTER*20 T\n      ALPHA12=2\n");
    std::vector<std::string> expected;
    for (const Cut& c : cuts())
        for (std::size_t k = 0; k <= c.piece.size(); ++k) {
            // The piece begins at column 73 - k, so that the cut falls after k of its characters.
            const std::string name = c.text ? "T" : "X";
            const std::string lead = "      " + name + "=";
            out_printf("%s%s%s\n", lead.c_str(), std::string(72 - k - lead.size(), ' ').c_str(), c.piece.c_str());
            out_printf("      WRITE(*,'(%s)') %s\n", c.text ? "A" : "ES23.15", name.c_str());
            expected.push_back(std::string(c.what) + " cut after " + std::to_string(k) + ": " + c.printed);
        }
    out_printf("      END\n");
    finish_output();
    files.commit();

    const fs::path source = work.results("cuts.f");
    std::ifstream in(source);
    for (std::string line; std::getline(in, line);) {
        EXPECT_LE(line.size(), 72u) << line;
        if (line.size() > 6 && line[5] != ' ') {
            EXPECT_EQ(line.substr(0, 6), "     >") << line;
        }
    }
    const client_test::Command compiled =
        run_program(work.path(), {"gfortran", "-Wall", "-o", "cuts", source.string()});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");
    const client_test::Command run = run_program(work.path(), {"./cuts"});
    std::istringstream printed(run.out);
    for (const std::string& what : expected) {
        std::string line;
        std::getline(printed, line);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(what.substr(what.rfind(": ") + 2), line) << what;
    }
    output = OutputState{};
}

}  // namespace
