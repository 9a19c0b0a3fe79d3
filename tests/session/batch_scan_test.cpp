// A scan over the collision energy in a batch run: one JSON results file
// with every point, each with its Vegas iterations and mean, that Python's
// json module reads whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// What the reader finds, one line per point: energy, mean, error, the
// number of iterations, the mean of the iterations' integrals recomputed
// from them with their weights.
const char* const reader = R"(
import json, sys
d = json.load(open(sys.argv[1]))
scan = [r for r in d['results'] if r['kind'] == 'scan'][0]
for p in scan['points']:
    v = p['results'][0]
    w = [1 / i['error'] ** 2 for i in v['iterations']]
    recomputed = sum(wi * i['integral'] for wi, i in zip(w, v['iterations'])) / sum(w)
    print(repr(p['value']), repr(v['mean']), repr(v['error']), len(v['iterations']), repr(recomputed),
          repr(v['settings']['parameters']['Energy']))
)";

TEST(BatchScan, AnEnergyScanWritesEveryPointToOneJsonFile) {
    ProgramFixture program("BatchScan");
    program.copy_delivered_models();
    std::ofstream(program.workdir() / "quorvel.ini") << "threads 1\n";
    std::ofstream(program.workdir() / "scan.run") << "model 1\n"
                                                     "process e1,E1 -> e2,E2\n"
                                                     "scan Energy 20 200 4   # 20, 80, 140 and 200 GeV\n"
                                                     "  vegas 3 1000\n"
                                                     "end\n";
    std::ofstream(program.workdir() / "reader.py") << reader;
    const ProgramRun run = program.run({"-batch", "scan.run"});
    ASSERT_EQ(run.status, 0) << run.error_text;
    std::vector<fs::path> documents;
    for (const fs::directory_entry& entry : fs::directory_iterator(program.workdir() / "results"))
        if (entry.path().extension() == ".json") documents.push_back(entry.path());
    ASSERT_EQ(documents.size(), 1u);

    const std::string command = "python3 " + (program.workdir() / "reader.py").string() + " " + documents[0].string();
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<double> energies;
    double energy = 0, mean = 0, error = 0, recomputed = 0, parameter = 0;
    int iterations = 0;
    while (std::fscanf(out, "%lf %lf %lf %d %lf %lf", &energy, &mean, &error, &iterations, &recomputed, &parameter) ==
           6) {
        energies.push_back(energy);
        EXPECT_EQ(parameter, energy);
        EXPECT_EQ(iterations, 3);
        EXPECT_GT(mean, 0);
        EXPECT_GT(error, 0);
        EXPECT_NEAR(recomputed, mean, 1e-12 * mean);
        // e+e- -> mu+mu- falls as 1/s: 86.8 nb GeV^2 / s.
        EXPECT_NEAR(mean, 86.8e3 / (energy * energy), 0.05 * mean + 3 * error) << energy;
    }
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(energies, (std::vector<double>{20, 80, 140, 200}));
}

}  // namespace
