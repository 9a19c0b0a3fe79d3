// The delivered run files of share/quorvel/examples run by the real program
// with "-batch", each against the same calculation typed into the dialogue
// on the headless screen (a fresh working directory, one thread, the
// program's first random stream): every number the dialogue shows equals
// the batch's full-precision number rounded as the dialogue rounds it.  The
// events of the event example are read back by HepMC3's Les Houches reader.
#include <HepMC3/GenEvent.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenRunInfo.h>
#include <HepMC3/LHEFAttributes.h>
#include <HepMC3/ReaderLHEF.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "session_keys.h"

namespace {

namespace fs = std::filesystem;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Numbers of a JSON file picked out by a Python expression over the
// document d, one per line of what it prints (repr keeps every digit).
std::vector<double> json_numbers(const fs::path& file, const std::string& expression) {
    const std::string command = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                "[print(repr(float(v))) for v in (" +
                                expression + ")]\" " + file.string();
    std::vector<double> numbers;
    if (std::FILE* out = popen(command.c_str(), "r")) {
        for (double v = 0; std::fscanf(out, "%lf", &v) == 1;) numbers.push_back(v);
        pclose(out);
    }
    return numbers;
}

// The integrals of the iterations in the numerical session's protocol
// file, from its lines "iteration N: integral X sigma Y ...".
std::vector<double> protocol_integrals(const fs::path& file) {
    std::vector<double> integrals;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        int iteration = 0;
        double integral = 0;
        if (std::sscanf(line.c_str(), "iteration %d: integral %lf", &iteration, &integral) == 2)
            integrals.push_back(integral);
    }
    return integrals;
}

class BatchExamples : public ::testing::Test {
protected:
    BatchExamples() : program(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        program.copy_delivered_models();
        std::ofstream(program.workdir() / "quorvel.ini") << "threads 1\n";
    }
    // The example run in the working directory; its results file.
    fs::path run_example(const std::string& name) {
        const ProgramRun run = program.run({"-batch", std::string(QUORVEL_SHARE) + "/examples/" + name});
        EXPECT_EQ(run.status, 0) << run.error_text;
        return program.workdir() / "results" / "batch_1.json";
    }
    // The same calculation in the dialogue, from a working directory without
    // the batch's files.
    ProgramRun dialogue(const std::string& keys) {
        for (const char* directory : {"tmp", "results"}) {
            fs::remove_all(program.workdir() / directory);
            fs::create_directories(program.workdir() / directory);
        }
        return program.headless(keys);
    }
    ProgramFixture program;
};

// The protocol rows of the Vegas menu: " j    integral     error%   calls" and the mean.
void expect_protocol(const ProgramRun& shown, const std::vector<double>& integrals,
                     const std::vector<double>& percents, const std::vector<double>& mean) {
    ASSERT_FALSE(integrals.empty());
    for (std::size_t j = 0; j < integrals.size(); ++j) {
        const std::string row = formatted("%3.0f", static_cast<double>(j + 1)) + "    " +
                                formatted("%12.4E", integrals[j]) + "     " + formatted("%10.2E", percents[j]);
        EXPECT_TRUE(screen_has(shown, row)) << row;
    }
    ASSERT_EQ(mean.size(), 3u);
    const std::string row = " < >   " + formatted("%12.4E", mean[0]) + "     " + formatted("%10.2E", mean[1]);
    EXPECT_TRUE(screen_has(shown, row)) << row;
    EXPECT_TRUE(screen_has(shown, formatted("%5.2f", mean[2])));
}

TEST_F(BatchExamples, ACrossSectionWithCutsIsTheDialoguesToTheLastDigit) {
    const fs::path results = run_example("cross_section_with_cuts.run");
    const std::string vegas = "d['results'][0]";
    const std::vector<double> integrals = json_numbers(results, "[i['integral'] for i in " + vegas + "['iterations']]");
    const std::vector<double> percents =
        json_numbers(results, "[100*i['error']/abs(i['integral']) for i in " + vegas + "['iterations']]");
    const std::vector<double> mean = json_numbers(
        results, "[" + vegas + "['mean'], 100*" + vegas + "['error']/abs(" + vegas + "['mean']), " + vegas +
                     "['chi_squared']]");
    EXPECT_EQ(integrals.size(), 5u);
    // The histogram's bins, as a table and a plot beside the JSON file.
    EXPECT_EQ(json_numbers(results, vegas + "['histograms'][0]['values']").size(), 20u);
    EXPECT_TRUE(fs::exists(program.workdir() / "results" / "tab_1.txt"));
    EXPECT_TRUE(fs::exists(program.workdir() / "results" / "plot_1.svg"));

    // QED, e1,E1 -> e2,E2 at 90 GeV to the numerical session, the cut typed
    // into " Cuts" (item 6), " Vegas" (item 9) and " Start integration"
    // with its defaults, 5 iterations of 10000 calls.
    const ProgramRun shown = dialogue("x}}}}}}]}]}" "]]]]]}}" "A13\t30\t150{" "]]]}" "}");
    ASSERT_TRUE(screen_has(shown, "Integration is over"));
    expect_protocol(shown, integrals, percents, mean);
    // Every digit: the session's protocol file keeps 17 of them.
    EXPECT_EQ(protocol_integrals(program.workdir() / "results" / "protocol_1.txt"), integrals);
}

TEST_F(BatchExamples, AWidthScanIsTheDialoguesToTheLastDigit) {
    const fs::path results = run_example("width_scan.run");
    const std::vector<double> total = json_numbers(results, "[d['results'][0]['total']]");
    ASSERT_EQ(total.size(), 1u);
    const std::vector<double> fractions = json_numbers(results, "[m['fraction'] for m in d['results'][0]['modes']]");
    EXPECT_GT(fractions.size(), 5u);
    const std::vector<double> scanned = json_numbers(results, "[p['result'] for p in d['results'][1]['points']]");
    ASSERT_EQ(scanned.size(), 7u);
    // MZ = 91.187 GeV lies between the scan's points at 91 and 92 GeV.
    EXPECT_LT(scanned[3], total[0]);
    EXPECT_GT(scanned[4], total[0]);
    // The scan's table as the plot module writes it.
    std::string heading;
    const std::vector<double> table = table_values(program.workdir() / "results" / "tab_1.txt", heading);
    ASSERT_EQ(table.size(), scanned.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(formatted("%E", table[i]), formatted("%E", scanned[i]));

    // SM (Feynman gauge), Z -> 2*x to the width menu.
    const ProgramRun shown = dialogue("x]}}Z -> 2*x}" "}" "}" "]}" "]}");
    EXPECT_TRUE(screen_has(shown, " Total width : " + formatted("%13lf", total[0]) + " GeV"));
    for (const double fraction : fractions)
        EXPECT_TRUE(screen_has(shown, formatted("  %5.2lf%%", 100 * fraction))) << fraction;
}

TEST_F(BatchExamples, AHadronColliderProcessIsTheDialoguesToTheLastDigit) {
    const fs::path results = run_example("hadron_collider.run");
    std::vector<std::vector<double>> rounds[3];
    for (int r = 0; r < 2; ++r) {
        const std::string vegas = "d['results'][" + std::to_string(r) + "]";
        const std::vector<double> integrals =
            json_numbers(results, "[i['integral'] for i in " + vegas + "['iterations']]");
        const std::vector<double> percents =
            json_numbers(results, "[100*i['error']/abs(i['integral']) for i in " + vegas + "['iterations']]");
        const std::vector<double> mean = json_numbers(
            results, "[" + vegas + "['mean'], 100*" + vegas + "['error']/abs(" + vegas + "['mean']), " + vegas +
                         "['chi_squared']]");
        rounds[r] = {integrals, percents, mean};
    }
    ASSERT_EQ(rounds[1][0].size(), 3u);

    // SM, u,U -> e2,E2 at 1800 GeV to the numerical session; " IN state"
    // with CTEQ4m on the proton and the antiproton; " QCD scale" running
    // with the pair's mass; the cut and the regularization; " Vegas" with
    // Itmx 3 and nCall 2000, " Start integration", " Clear statistic",
    // nCall 4000 and " Start integration" again.  The screen shows the
    // second round under the first.
    const std::string keys = std::string("x]}}u,U -> e2,E2}1800}" "}" "}" "]}" "]}") + "]}" "}" "]]}" "}" "]}" "]]}" "]}" "{" +
                             "]]}" "]}" "y34}" "{" + "]]}" + table_rows({"M34\t60\t120"}) + "]]}" +
                             table_rows({"34\tMZ\twZ\t2"}) + "]}" + "]}3}" "]}2000}" "[[}" "{" "]]]}" "{" "[}4000}" "[[}";
    const ProgramRun shown = dialogue(keys);
    ASSERT_TRUE(screen_has(shown, "Integration is over"));
    for (int r = 0; r < 2; ++r) expect_protocol(shown, rounds[r][0], rounds[r][1], rounds[r][2]);
}

TEST_F(BatchExamples, TheEventExampleWritesALesHouchesFileThatHepMC3Reads) {
    const fs::path results = run_example("events_lhe.run");
    const std::vector<double> json = json_numbers(results, "[d['results'][1]['events'], d['results'][1]['cross_section']]");
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0], 1000);

    HepMC3::ReaderLHEF reader((program.workdir() / "results" / "events.lhe").string());
    double header_cross_section = 0;
    int events = 0;
    for (;; ++events) {
        HepMC3::GenEvent event;
        reader.read_event(event);
        if (reader.failed()) break;
        if (events == 0)
            for (const double x : reader.run_info()->attribute<HepMC3::HEPRUPAttribute>("HEPRUP")->heprup.XSECUP)
                header_cross_section += x;
        std::vector<int> particles;
        for (const auto& particle : event.particles()) particles.push_back(particle->pid());
        EXPECT_EQ(particles, (std::vector<int>{11, -11, 13, -13})) << "event " << events;
    }
    EXPECT_EQ(events, 1000);
    // The file keeps eleven significant digits of the JSON's number.
    EXPECT_EQ(formatted("%.10e", header_cross_section), formatted("%.10e", json[1]));
}

}  // namespace
