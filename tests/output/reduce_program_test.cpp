// The REDUCE program read back: REDUCE itself is not at hand, so
// reduce_program_reader.py translates the files into sympy's polynomial
// algebra, checks their form (76 columns, balanced parentheses, every
// variable and index used) and runs them at a phase-space point.  For muon
// pairs and Bhabha scattering (test QED), muon and neutrino pairs in the
// Standard Model in unitary gauge and quarks into gluons in Feynman gauge,
// the sum of totFactor_ * numerator_ / denominator_ over the files must be
// the stored result there, and each file must hold its squared diagram's
// four vertices per subdiagram, its propagators and one trace per fermion
// loop.  Also: deleted diagrams get no file, a stop comes after the current
// file, and the ghost overview of the squared diagrams of e+e- -> W+W- in
// Feynman gauge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client_support.h"
#include "output/reduce_program.h"
#include "result_evaluator.h"

namespace fs = std::filesystem;
using namespace client_test;

namespace {

class ReduceProgram : public CalculatedProcess {
protected:
    // Debian's python3-sympy belongs to the system interpreter, which another
    // python3 earlier on the PATH may hide.
    std::string python_with_sympy() {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (run_program(dir, {candidate, "-c", "import sympy"}).status == 0) return candidate;
        return "";
    }
    std::vector<std::string> program_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "results"))
            if (entry.path().extension() == ".red") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Stops after the first file.
struct StopAtOnce : StageProgress<ReduceProgramReport> {
    bool stop_requested() override { return true; }
};

// What the reader said of one file.
struct ReadFile {
    double value = 0;
    int loops = 0, vertices = 0, propagators = 0, subdiagrams = 0;
};

std::map<std::string, ReadFile> read_output(const std::string& out, std::string& problems) {
    std::map<std::string, ReadFile> files;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name, key;
        words >> kind >> name;
        if (kind != "file") {
            problems += line + "\n";
            continue;
        }
        ReadFile& f = files[name];
        words >> key >> f.value >> key >> f.loops >> key >> f.vertices >> key >> f.propagators >> key >> f.subdiagrams;
    }
    return files;
}

struct ProgramCase {
    const char* story;
    int model;
    std::vector<std::string> in, out;
    std::array<const char*, 4> masses;  // parameter names, "" for massless
    std::map<std::string, int> loops;   // per file, the fermion loops of each subdiagram
};

TEST_F(ReduceProgram, SympyRunsTheProgramsToTheStoredResult) {
    const std::string python = python_with_sympy();
    if (python.empty()) GTEST_SKIP() << "python3 with sympy is not installed";
    const ProgramCase cases[] = {
        {"muon pairs: one s-channel diagram, the two fermion lines traced apart", test_model,
         {"e1", "E1"}, {"e2", "E2"}, {"", "", "Mm", "Mm"}, {{"p1_1.red", 2}}},
        {"Bhabha: the interference of the s and t channels is one loop through all four vertices", test_model,
         {"e1", "E1"}, {"e1", "E1"}, {"", "", "", ""}, {{"p1_1.red", 2}, {"p1_2.red", 1}, {"p1_3.red", 2}}},
        {"muon pairs through photon, Z and Higgs in unitary gauge: g - p p / M^2 by substitution, the "
         "Levi-Civita terms of two gamma-5 traces, and the Z vertex, a sum, in parentheses before the "
         "line's numerator (once written without)",
         3, {"e1", "E1"}, {"e2", "E2"}, {"Me", "Me", "Mmu", "Mmu"},
         {{"p1_1.red", 2}, {"p1_2.red", 2}, {"p1_3.red", 2}, {"p1_4.red", 2}, {"p1_5.red", 2}, {"p1_6.red", 2}}},
        {"neutrino pairs in unitary gauge: the interference of Z and W exchange is one loop whose gamma-5 "
         "part is dropped",
         3, {"e1", "E1"}, {"n1", "N1"}, {"Me", "Me", "", ""}, {{"p1_1.red", 2}, {"p1_2.red", 1}, {"p1_3.red", 2}}},
        {"quarks into gluons in Feynman gauge: ghost loops, three-gluon vertices and colour factors",
         2, {"u", "U"}, {"G", "G"}, {"Mu", "Mu", "", ""},
         {{"p1_1.red", 1}, {"p1_2.red", 1}, {"p1_3.red", 1}, {"p1_4.red", 1}}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.story);
        calculate(c.model, c.in, c.out, 150);
        StageProgress<ReduceProgramReport> unwatched;
        ASSERT_EQ(write_reduce_program(diagrams.process, unwatched), 1);

        int incoming = 0;
        const std::vector<std::string> particles = physics::subprocess_particles(dir / "tmp", 1, incoming);
        const physics::ModelValues values = physics::ModelValues::of_current_model();
        const physics::ResultEvaluator stored(dir / "tmp", 1, incoming, particles, values);
        std::array<double, 4> masses{};
        for (std::size_t k = 0; k < 4; ++k) masses[k] = *c.masses[k] ? values.value(c.masses[k]) : 0;
        const std::vector<physics::FourVector> point = physics::PhaseSpacePoints(20261225).collision(150, masses);

        std::ostringstream input;
        input.precision(17);
        for (const auto& [name, value] : values.values) input << "param " << name << ' ' << value << '\n';
        for (std::size_t k = 0; k < point.size(); ++k) {
            input << "momentum " << k + 1;
            for (double component : point[k]) input << ' ' << component;
            input << '\n';
        }
        std::vector<std::string> arguments{python, std::string(QUORVEL_TEST_DATA) + "/reduce_program_reader.py"};
        const std::vector<std::string> names = program_files();
        for (const std::string& name : names) arguments.push_back("results/" + name);
        const Command run = run_program(dir, arguments, input.str());
        ASSERT_EQ(run.status, 0) << run.err;

        std::string problems;
        const std::map<std::string, ReadFile> read = read_output(run.out, problems);
        EXPECT_EQ(problems, "");
        ASSERT_EQ(read.size(), c.loops.size()) << run.out;
        double sum = 0;
        for (const auto& [name, file] : read) sum += file.value;
        const double expected = stored.diagram_sum(point, values, physics::Widths::zero);
        EXPECT_NEAR(sum, expected, 1e-9 * std::abs(expected)) << run.out;

        for (const physics::DecodedDiagram& d : stored.diagrams()) {
            const std::string name = "p1_" + std::to_string(d.diagram) + ".red";
            ASSERT_EQ(read.count(name), 1u) << name;
            const ReadFile& file = read.at(name);
            int propagators = 0;
            for (const physics::Propagator& p : d.propagators) propagators += p.power;
            EXPECT_EQ(file.propagators, propagators) << name;
            EXPECT_EQ(file.vertices, 4 * file.subdiagrams) << name;
            EXPECT_EQ(file.loops, c.loops.at(name) * file.subdiagrams) << name;
        }
    }
}

// A deleted squared diagram gets no file, and the others keep their
// numbers; a stop comes after the file being written.
TEST_F(ReduceProgram, DeletedDiagramsAreSkippedAndAStopEndsAfterAFile) {
    calculate(test_model, {"e1", "E1"}, {"e1", "E1"}, 100);
    {
        std::fstream records(dir / "tmp" / "csproces.tp", std::ios::in | std::ios::out | std::ios::binary);
        records.seekp(SquaredRecord::status_offset);
        records.put(static_cast<char>(diagram_status::deleted));
    }
    StageProgress<ReduceProgramReport> unwatched;
    ASSERT_EQ(write_reduce_program(diagrams.process, unwatched), 1);
    EXPECT_EQ(program_files(), (std::vector<std::string>{"p1_2.red", "p1_3.red"}));
    // Two fermion lines, no massive vector: between "numerator_:=0$" and the
    // denominator only products with their Index and RemInd lines.
    const std::string text = result("p1_3.red");
    EXPECT_EQ(text.find("where"), std::string::npos) << text;
    EXPECT_NE(text.find(" Clear p5,p6,p7,p8,p9,p10,p11,p12$\n%\nEnd$\n"), std::string::npos) << text;

    fs::remove_all(dir / "results");
    fs::create_directory(dir / "results");
    StopAtOnce stop;
    EXPECT_EQ(write_reduce_program(diagrams.process, stop), 0);
    EXPECT_EQ(program_files(), (std::vector<std::string>{"p1_2.red"}));
}

// e+e- -> W+W-: the photon and Z exchanges and the neutrino exchange; in
// Feynman gauge the W pair of the triple gauge vertices comes with its
// Goldstone bosons and its ghosts.
TEST_F(ReduceProgram, GhostViewListsTheGhostAndGoldstoneSubdiagrams) {
    calculate(2, {"e1", "E1"}, {"W+", "W-"}, 500);
    const fs::path view = dir / "tmp" / "view.tmp";
    bool ghosts = false, goldstones = false;
    // Three diagrams: the squared diagrams are the three diagonal ones and
    // the three interferences.
    for (long record = 0; record < 6; ++record) {
        ASSERT_EQ(write_ghost_view(diagrams.process, record, view.string()), GhostView::written);
        const std::string text = file_text(view);
        EXPECT_NE(text.find(" total number diagrams of this type is "), std::string::npos) << text;
        EXPECT_NE(text.find(" SymmFact:="), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 5), "End$\n") << text;
        ghosts = ghosts || (text.find(".c") != std::string::npos && text.find("GhostFact:=-1$") != std::string::npos);
        goldstones = goldstones || text.find(".f") != std::string::npos;
    }
    EXPECT_TRUE(ghosts);
    EXPECT_TRUE(goldstones);
}

}  // namespace
