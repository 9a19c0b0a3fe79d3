// What the tests of the writers share: reading a file, running a program
// (through the shell for fixed command lines, by fork and exec for argument
// lists built from data), the user's own work added to the FORM output, the
// small QED of the writer tests, and a fixture that generates, squares and
// calculates a process of that QED or of a delivered model into a test
// directory of its own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/work_paths.h"
#include "calculation/calculation.h"
#include "diagrams/process.h"
#include "diagrams/process_text.h"
#include "model/model_state.h"
#include "model/model_tables.h"
#include "model/particles.h"
#include "model_fixture.h"
#include "output/c_writer.h"
#include "output/result_walk.h"
#include "output/writer_input.h"
#include "unwatched_stages.h"
#include "work_directory.h"

namespace client_test {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The paths used here hold no single quote, so quoting them so is enough.
inline std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

struct Command {
    int status;
    std::string out, err;
};

// Runs a shell command line in directory, with input on its standard input.
inline Command run_in(const fs::path& directory, const std::string& line, const std::string& input = "") {
    std::ofstream(directory / "stdin.txt") << input;
    const std::string full = "cd " + quoted(directory) + " && " + line + " <stdin.txt >stdout.txt 2>stderr.txt";
    const int raw = std::system(full.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, file_text(directory / "stdout.txt"),
            file_text(directory / "stderr.txt")};
}

// Runs the program arguments[0] (looked up in PATH) with these arguments in
// directory, by fork and exec, no shell; status 127 when it cannot start.
inline Command run_program(const fs::path& directory, const std::vector<std::string>& arguments,
                           const std::string& input = "") {
    std::ofstream(directory / "stdin.txt") << input;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        const int in = ::open("stdin.txt", O_RDONLY), out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    if (child < 0 || ::waitpid(child, &raw, 0) != child) return {-1, "", "fork failed"};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, file_text(directory / "stdout.txt"),
            file_text(directory / "stderr.txt")};
}

// A rational n/d in lowest terms, as FORM prints it.
inline std::string rational(long n, long d) {
    const long g = std::gcd(n, d);
    n /= g;
    d /= g;
    if (d < 0) n = -n, d = -d;
    return d == 1 ? std::to_string(n) : std::to_string(n) + "/" + std::to_string(d);
}

// The generated usr<k>.frm with the user's own work put into its procedure
// userWork where a user puts it: after the generated definitions and
// momentum rules, before the .sort that ends each diagram's module, so that
// it runs after the generated statements on every diagram; "" when the
// procedure has no such place.
inline std::string with_user_work(const std::string& usr, const std::string& work) {
    const std::size_t at = usr.find("\n.sort\n#if `nnn' == ");
    return at == std::string::npos ? "" : usr.substr(0, at + 1) + work + usr.substr(at + 1);
}

// The user's work that makes one number of the FORM output sum (the text of
// sum<k>.frm): the substitutions on every diagram and, after the last one
// (the diagrams named by the "Local ANS<d>" lines), RESULT = the sum of
// FACTOR<d>*ANS<d>, printed.  Local definitions may not follow statements
// in one module, hence the .sort before RESULT.
inline std::string form_user_work(const std::string& sum, const std::string& substitutions) {
    std::string total, last;
    const std::regex answer(R"(Local ANS([0-9]+) =)");
    for (std::sregex_iterator m(sum.begin(), sum.end(), answer), end; m != end; ++m) {
        last = (*m)[1];
        if (!total.empty()) total += '+';
        total += "FACTOR";
        total += last;
        total += "*ANS";
        total += last;
    }
    return substitutions + "#if `nnn' == " + last + "\n.sort\nLocal RESULT = " + total +
           ";\nPrint RESULT;\n#endif\n";
}

// What FORM prints for RESULT in the file out, "" when it printed nothing.
inline std::string printed_result(const std::string& out) {
    const std::size_t at = out.find("RESULT =");
    if (at == std::string::npos) return "";
    std::string value;
    for (std::size_t k = at + 8; k < out.size() && out[k] != ';'; ++k)
        if (out[k] != ' ' && out[k] != '\n') value += out[k];
    return value;
}

// QED with a massless electron, and a vector boson Z that couples only to
// muons (so that its decay has a diagram without propagators); the muon mass is a dependent parameter
// (to see a definition with a square root) whose value lies between 10 and
// 100 GeV: Mm = sqrt(MZ**2/4+Mx) = 45.6 GeV.
inline model_test::ModelRows test_qed() {
    model_test::ModelRows rows;
    rows.vars = {{"EE", "0.30282212"}, {"MZ", "91.1876"}, {"Mx", "1.5"}};
    rows.func = {{"Mm", "sqrt(MZ**2/4+Mx)"}};
    rows.prtcls = {{"photon", "A", "A", "2", "0", "0", "1", "G", "A", "A"},
                   {"electron", "e1", "E1", "1", "0", "0", "1", "", "e", "E"},
                   {"muon", "e2", "E2", "1", "Mm", "0", "1", "", "m", "M"},
                   {"muon boson", "Z", "Z", "2", "MZ", "0", "1", "G", "Z", "Z"}};
    rows.lgrng = {{"E1", "e1", "A", "", "-EE", "G(m3)"}, {"E2", "e2", "A", "", "-EE", "G(m3)"},
                  {"E2", "e2", "Z", "", "-EE", "G(m3)"}};
    return rows;
}

// The test QED (model number 0) or a delivered model (1 QED, 2 and 3 the
// Standard Model in Feynman and unitary gauge); calculate() works in a
// directory of its own with tmp and results, and the writers run on it
// with silent progress.
class CalculatedProcess : public ::testing::Test {
protected:
    static constexpr int test_model = 0;

    void SetUp() override { fresh_directory(); }
    void TearDown() override {
        work_.reset();
        model = ModelState{};
        diagrams = DiagramsState{};
    }
    // Generates, squares and calculates "in -> out" (plain particles, all
    // outgoing ones distinct or all equal) at energy GeV (a decay at the
    // mass of its particle) in a fresh dir.
    void calculate(int model_number, const std::vector<std::string>& in, const std::vector<std::string>& out,
                   double energy = 500) {
        use_model(model_number);
        if (HasFatalFailure()) return;
        set_plain_process(in, out, energy);
        calculate_current();
    }
    // The same for a decay typed as process input has it ("Z -> 2*x": every
    // two-body mode, one subprocess each).  With open_at the modes open at
    // that mass of the decaying particle (GeV) are made instead of those
    // open at its own, so that a test can move the mass across thresholds.
    void calculate_decay(int model_number, const std::string& line, std::optional<double> open_at = {}) {
        use_model(model_number);
        if (HasFatalFailure()) return;
        diagrams.process = ProcessData{};
        diagrams.process.text = line;
        ASSERT_FALSE(read_process_line(diagrams.process, nullptr)) << line;
        if (open_at) diagrams.process.energy_margin = *open_at - outgoing_mass(diagrams.process);
        calculate_current();
    }
    // The same for a collision of two composite beams, each given by its
    // partons (one subprocess per pair of partons that has diagrams).
    void calculate_composite(int model_number, const std::array<std::vector<std::string>, 2>& beams,
                             const std::vector<std::string>& out, double energy) {
        use_model(model_number);
        if (HasFatalFailure()) return;
        set_plain_process({beams[0].front(), beams[1].front()}, out, energy);
        for (std::size_t b = 0; b < 2; ++b) {
            InParticle& in = diagrams.process.in[b];
            in.name = b == 0 ? "q" : "Q";
            in.count = static_cast<int>(beams[b].size());
            for (std::size_t k = 0; k < beams[b].size(); ++k) in.partons[k] = find_particle(beams[b][k]);
        }
        diagrams.process.text = "q,Q" + diagrams.process.text.substr(diagrams.process.text.find(" ->"));
        calculate_current();
    }
    std::string result(const std::string& name) const { return file_text(dir / "results" / name); }

    // What the session hands the writers: the current process and model.
    static WriterInput writer_input() { return {diagrams.process, model.parameters}; }

    fs::path dir;
    StageProgress<WalkReport> walk;
    StageProgress<COutputReport> panel;

private:
    // The model parsed, in a fresh dir.
    void use_model(int model_number) {
        model = ModelState{};
        diagrams = DiagramsState{};
        int parsed_as = model_number;
        if (model_number == test_model) {
            model_test::use_model(test_qed());
            parsed_as = model_test::test_model;
        } else {
            work_paths.work_prefix = std::string(QUORVEL_SHARE) + "/";
            load_model_tables(model_number);
        }
        ASSERT_EQ(parse_model(parsed_as, true), 1) << model.error_text;
        fresh_directory();
    }
    void calculate_current() {
        ASSERT_GT(generate_unwatched(diagrams.process).diagrams, 0);
        ASSERT_GT(square_unwatched(diagrams.process).squared, 0);
        StageProgress<CalculationReport> calculation;
        calculate_all(diagrams.process, calculation);
    }
    // An empty dir, named by the working paths until the next one.
    void fresh_directory() {
        work_.reset();
        dir = work_.emplace("clients").path();
    }
    std::optional<WorkDirectory> work_;
};

}  // namespace client_test
