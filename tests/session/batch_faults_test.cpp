// Run files that are wrong: the real program with "-batch" names the line
// and what is wrong there, ends with the status of a bad run file before
// any work, and writes nothing to results; and the JSON writer's strings
// and numbers, which the results files are made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json_writer.h"
#include "run_program.h"

namespace {

// Each test passes its own name to its ProgramFixture and starts with the delivered models copied
// in, so that a model named in a run file can be found.
class BatchFaults : public ::testing::Test {
protected:
    BatchFaults() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
    }
    // The unnamed stream is destroyed at the end of its statement, which closes the file before
    // the program starts. The name is given without a directory, and the expected messages begin
    // with it in the same form, "bad.run:".
    ProgramRun run_text(const std::string& text) {
        std::ofstream(program.workdir() / "bad.run") << text;
        return program.run({"-batch", "bad.run"});
    }
    ProgramFixture program;
};

TEST_F(BatchFaults, EachBadRunFileIsNamedByItsLineBeforeAnyWork) {
    const std::string qed = "model QED (e, mu, photon)\nprocess e1,E1 -> e2,E2\n";
    struct Case {
        std::string text;
        // Looked for as a part of standard error, so it may stop before the end of the program's
        // sentence, as the one on 'e1,E1 -> W+,W-' does.
        std::string message;  // what standard error says
    };
    const Case cases[] = {
        {qed + "energy 90\nvegsa 5 1000\n", "bad.run:4: unknown key 'vegsa'"},
        {"# no such model\nmodel Gravity\nprocess e1,E1 -> e2,E2\n", "bad.run:2: unknown model 'Gravity'"},
        {"model 9\nprocess e1,E1 -> e2,E2\n", "bad.run:1: unknown model '9'"},
        {"model QED (e, mu, photon)\n\nprocess e1,E1 -> W+,W-\n", "bad.run:3: the process 'e1,E1 -> W+,W-'"},
        {qed + "cuts\n  A13 | 30 | 150\n  X3 | 1\nend\n", "bad.run:5: Error in Cut table line 2 . Wrong field 'Parameter'"},
        {qed + "cuts\n  T3 | 1/0\nend\n", "bad.run:4: Error in Cut table line 1 . Wrong field 'Min. bound'"},
        {qed + "beam 1 CTEQ5 ( Proton )\n", "bad.run:3: unknown structure function 'CTEQ5 ( Proton )'"},
        {qed + "beam 2 CTEQ4m (  Proton )\n", "bad.run:3: the structure function 'CTEQ4m (  Proton )' serves no particle of beam 2"},
        {qed + "vegas 5 -1000\n", "bad.run:3: the number of calls must be a whole number of at least 2"},
        {qed + "vegas 0 1000\n", "bad.run:3: the number of iterations must be a whole number of at least 1"},
        {qed + "scan Energy 90 100 5\n  vegas 2 1000\n", "bad.run:3: the scan block has no 'end'"},
        {qed + "widths\n", "bad.run:3: 'widths' is for a 1 -> 2 decay"},
        {"process e1,E1 -> e2,E2\n", "bad.run: the run file names no model"},
        {qed + "vegas 2 1000\nevents 0 lhe\n", "bad.run:4: the number of events must be a whole number of at least 1"},
        {qed + "vegas 2 1000\nevents 10 root\n", "bad.run:4: unknown event format 'root' (lhe or hepmc)"},
        {qed + "vegas 2 1000\nevents 10 lhe ../events.lhe\n", "bad.run:4: the event file '../events.lhe' must be a plain name"},
        {qed + "vegas 2 1000\nevents 10 hepmc /tmp/events.hepmc\n", "bad.run:4: the event file '/tmp/events.hepmc'"},
        {qed + "event-safety 0.9\n", "bad.run:3: the safety factor of the largest weight must be at least 1"},
        {qed + "events 10 lhe\nvegas 2 1000\n", "bad.run:3: 'events' must follow a 'vegas' step"},
        {qed + "vegas 2 1000\nclear\nevents 10 lhe\n", "bad.run:5: 'events' must follow a 'vegas' step"},
    };
    for (const Case& c : cases) {
        // A fresh tmp for each case keeps the check for proces.tp below from seeing a file of an
        // earlier case. The results directory is not emptied, so a file left there fails the later
        // cases too.
        std::filesystem::remove_all(program.workdir() / "tmp");
        std::filesystem::create_directories(program.workdir() / "tmp");
        const ProgramRun run = run_text(c.text);
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_NE(run.error_text.find("quorvel: " + c.message), std::string::npos)
            << c.text << "\n" << run.error_text;
        EXPECT_TRUE(std::filesystem::is_empty(program.workdir() / "results")) << c.text;
        // The check comes before diagram generation.
        EXPECT_FALSE(std::filesystem::exists(program.workdir() / "tmp" / "proces.tp")) << c.text;
    }
}

// Without an installation there is nothing to run: the status must say so.
TEST_F(BatchFaults, NoInstallationIsAFailedRun) {
    // The run file names a model and a process as the good cases do, so status 1 comes from the
    // environment and stays distinct from the 2 of a bad run file.
    program.environment.erase("QUORVEL");
    const ProgramRun run = run_text("model QED (e, mu, photon)\nprocess e1,E1 -> e2,E2\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error_text.find("QUORVEL is not defined"), std::string::npos) << run.error_text;
}

TEST(JsonWriter, StringsAreEscapedAndNumbersKeepEveryDigit) {
    struct Case {
        std::string text, literal;
    };
    // The last string holds raw bytes: each becomes a four-digit escape of its unsigned value, so
    // e9 gives 00e9 with no sign extension.
    const Case strings[] = {
        {"e1, E1 -> e2, E2", "\"e1, E1 -> e2, E2\""},
        {"a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
        {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
        {std::string("\x01\x7f\xe9", 3), "\"\\u0001\\u007f\\u00e9\""},
    };
    for (const Case& c : strings) EXPECT_EQ(json_string(c.text), c.literal);

    JsonWriter json;
    json.begin_object();
    // Seventeen significant digits bring any double back exactly, which is why 0.1 is written as
    // 0.10000000000000001; trailing zeros are dropped, as in 1e+308.
    json.number_array("values", {0.1, 1.0 / 3, -2.5e-300, 1e308});
    // JSON has no literal for NaN, so the field is kept with the value null.
    json.field("nan", std::nan(""));
    json.end_object();
    EXPECT_EQ(json.text(),
              "{\n  \"values\": [\n    0.10000000000000001,\n    0.33333333333333331,\n    -2.5e-300,\n"
              "    1e+308\n  ],\n  \"nan\": null\n}\n");
}

}  // namespace
