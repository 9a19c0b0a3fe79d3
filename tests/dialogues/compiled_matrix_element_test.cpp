// The compiled matrix element of the numerical session: the C writer's
// output built into a library and loaded, against the interpreter at the
// same points (1e-12 relative) with the width switches, changed parameters
// and a running strong coupling; a Vegas run through it against the
// interpreter's with the same seed; compilers that fail; and the Vegas
// menu's item in the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client_support.h"
#include "dialogues/compiled_build.h"
#include "dialogues/compiled_library.h"
#include "dialogues/numeric_session.h"
#include "dialogues/vegas_run.h"
#include "dialogues/vegas_session.h"
#include "numeric/interpreter.h"
#include "numeric/util/random.h"
#include "result_evaluator.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int standard_model = 2;

// An environment variable set (or unset) for one scope.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvironmentSetting()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class CompiledMatrixElement : public client_test::CalculatedProcess {
protected:
    void TearDown() override
    {
        library.reset();
        numeric_session = NumericSessionState{};
        interpreter = InterpreterState{};
        CalculatedProcess::TearDown();
    }

    // Calculates "in -> out", starts the numerical session on it and writes
    // the C code.
    void prepare_session(int model_number, const std::vector<std::string>& in, const std::vector<std::string>& out)
    {
        calculate(model_number, in, out, 200);
        if (HasFatalFailure()) return;
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        work_paths.install_prefix = std::string(QUORVEL_SHARE) + "/";
        session_defaults();
        ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
    }

    // The compiler run to its end.
    static CompilerOutcome compiled()
    {
        std::string fault;
        const std::unique_ptr<CompilerRun> run = CompilerRun::start(c_code_files(), fault);
        if (!run) return {false, fault};
        return *run->wait([] { return false; });
    }

    // The session on "in -> out" with the library built and loaded for threads threads.
    void build(int model_number, const std::vector<std::string>& in, const std::vector<std::string>& out,
               unsigned threads = 1)
    {
        prepare_session(model_number, in, out);
        if (HasFatalFailure()) return;
        const CompilerOutcome outcome = compiled();
        ASSERT_TRUE(outcome.built) << outcome.fault << "\n" << result("matrix_element.log");
        std::string fault;
        library = CompiledMatrixElements::load(CompilerRun::library_path(), threads, fault);
        ASSERT_TRUE(library) << fault;
    }

    static bool compiler_present() { return client_test::run_program(".", {"cc", "--version"}).status != 127; }

    std::unique_ptr<CompiledMatrixElements> library;
};

// Sets the session parameter of that name, which must be one.
void set_session_parameter(const std::string& name, double value)
{
    for (int k = 1; k <= independent_parameter_count(); ++k) {
        std::string known;
        if (get_parameter(k, &known, nullptr) == 0 && known == name) {
            ASSERT_EQ(set_parameter(k, value), 0);
            return;
        }
    }
    FAIL() << "no session parameter " << name;
}

// Three random points at each energy (sqrt(s), GeV) in the order of subprocess 1.
std::vector<std::vector<FourVector>> points(const std::vector<double>& energies)
{
    std::array<double, 4> masses{};
    for (int k = 1; k <= 4; ++k) particle_info(1, k, nullptr, &masses[static_cast<std::size_t>(k - 1)]);
    physics::PhaseSpacePoints random(20240601);
    std::vector<std::vector<FourVector>> result;
    for (double energy : energies)
        for (int n = 0; n < 3; ++n) {
            std::vector<FourVector> point;
            for (const physics::FourVector& p : random.collision(energy, masses)) point.push_back({p[0], p[1], p[2], p[3]});
            result.push_back(point);
        }
    return result;
}

struct AgreementCase {
    const char* story;
    std::vector<std::string> in, out;
    std::vector<double> energies;
    std::vector<std::pair<const char*, double>> changed;  // session parameters set before the points
    std::vector<BreitWigner> widths;                        // each setting in turn
    std::vector<double> couplings;                          // the running coupling, point by point; empty: none
};

TEST_F(CompiledMatrixElement, AgreesWithTheInterpreterAtTheSamePoints)
{
    if (!compiler_present()) GTEST_SKIP() << "no C compiler \"cc\"";
    const std::vector<AgreementCase> cases = {
        {"e+e- -> mu+mu- around the Z pole, every setting of the width switches, a changed Z width",
         {"e1", "E1"},
         {"e2", "E2"},
         {30, 88, 91.188, 95, 300},
         {{"wZ", 2.7}},
         {{false, false}, {true, false}, {false, true}, {true, true}},
         {}},
        {"u u~ -> g g with the strong coupling running from point to point",
         {"u", "U"},
         {"G", "G"},
         {10, 500},
         {},
         {{false, false}},
         {0.9, 1.1, 1.25, 1.4, 1.05}},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.story);
        build(standard_model, c.in, c.out);
        if (HasFatalFailure()) return;
        for (const auto& [name, value] : c.changed) set_session_parameter(name, value);
        const std::vector<std::vector<FourVector>> at = points(c.energies);
        for (const BreitWigner& widths : c.widths) {
            interpreter.widths = widths;
            PointEvaluator interpreted(1);
            const std::unique_ptr<MatrixElement> compiled = library->evaluator(1, 0);
            ASSERT_EQ(compiled->status(), 0);
            ASSERT_EQ(compiled->has_strong_coupling(), !c.couplings.empty());
            ASSERT_EQ(interpreted.has_strong_coupling(), !c.couplings.empty());
            for (std::size_t k = 0; k < at.size(); ++k) {
                if (!c.couplings.empty()) {
                    interpreted.set_strong_coupling(c.couplings[k % c.couplings.size()]);
                    compiled->set_strong_coupling(c.couplings[k % c.couplings.size()]);
                }
                int interpreted_status = 0, compiled_status = 0;
                const double expected = interpreted.squared_matrix_element(at[k], interpreted_status);
                const double value = compiled->squared_matrix_element(at[k], compiled_status);
                ASSERT_EQ(interpreted_status, 0);
                EXPECT_EQ(compiled_status, 0);
                EXPECT_NEAR(value, expected, 1e-12 * std::abs(expected))
                    << "gauge invariance " << widths.gauge_invariance << ", s-dependent width " << widths.s_dependence
                    << ", point " << k << " at sqrt(s) = " << at[k][0].e + at[k][1].e;
            }
        }
    }
}

// Every iteration's integral and sigma.
struct IterationRecorder : VegasWatcher {
    std::vector<std::pair<double, double>> iterations;
    void iteration_finished(const VegasIterationResult& r) override { iterations.emplace_back(r.integral, r.sigma); }
};

std::vector<std::pair<double, double>> vegas_iterations(unsigned threads, MatrixElementSource& source)
{
    start_random_stream(1);
    VegasRun run(threads);
    run.use_matrix_elements(source);
    const VegasPreparation preparation = run.prepare();
    EXPECT_EQ(preparation.code, 0) << preparation.message;
    IterationRecorder recorder;
    EXPECT_EQ(run.run(4, 4000, recorder).end, VegasRunEnd::completed);
    return recorder.iterations;
}

// With one thread the same seed gives the same points, so the two paths
// differ only by the rounding of |M|^2; with several, each thread
// evaluates through a loaded copy of its own.
TEST_F(CompiledMatrixElement, VegasThroughTheCompiledCodeGivesTheInterpretersNumbers)
{
    if (!compiler_present()) GTEST_SKIP() << "no C compiler \"cc\"";
    build(standard_model, {"e1", "E1"}, {"e2", "E2"}, 3);
    if (HasFatalFailure()) return;
    interpreter.widths = {true, true};
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        const auto expected = vegas_iterations(threads, interpreted_matrix_elements());
        const auto through_library = vegas_iterations(threads, *library);
        ASSERT_EQ(through_library.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(through_library[k].first, expected[k].first, 1e-10 * expected[k].first) << "iteration " << k + 1;
            EXPECT_NEAR(through_library[k].second, expected[k].second, 1e-8 * expected[k].second) << "iteration " << k + 1;
        }
    }
}

struct BrokenCompiler {
    const char* story;
    std::optional<std::string> cc;  // CC, unset when empty
    bool empty_path;                // PATH names a directory without programs
    const char* fault;              // what the box says
};

TEST_F(CompiledMatrixElement, ACompilerThatFailsLeavesNoLibrary)
{
    prepare_session(client_test::CalculatedProcess::test_model, {"e1", "E1"}, {"e2", "E2"});
    if (HasFatalFailure()) return;
    const fs::path nothing = dir / "no_programs";
    fs::create_directories(nothing);
    const BrokenCompiler cases[] = {
        {"CC names a compiler that fails", "/bin/false", false, "the C compiler failed; its log is"},
        {"no compiler on the PATH", std::nullopt, true, "no C compiler \"cc\" could be started"},
        {"CC names no program", "no-such-compiler", false, "no C compiler \"no-such-compiler\""},
    };
    for (const BrokenCompiler& c : cases) {
        SCOPED_TRACE(c.story);
        const EnvironmentSetting cc("CC", c.cc ? c.cc->c_str() : nullptr);
        const EnvironmentSetting path("PATH", c.empty_path ? nothing.c_str() : std::getenv("PATH"));
        const CompilerOutcome outcome = compiled();
        EXPECT_FALSE(outcome.built);
        EXPECT_NE(outcome.fault.find(c.fault), std::string::npos) << outcome.fault;
        EXPECT_NE(outcome.fault.find("The interpreter stays"), std::string::npos) << outcome.fault;
        EXPECT_FALSE(fs::exists(CompilerRun::library_path()));
        EXPECT_TRUE(fs::exists(dir / "results" / "matrix_element.log"));
    }
}

// --- The Vegas menu in the real program ---------------------------------------

// The delivered QED's e1,E1 -> e2,E2 at 90 GeV calculated, the numerical
// interpreter, the Vegas menu (keys as in numerical_dialogue_test.cpp).
const std::string to_vegas_menu = std::string("x}}}}}}]}") + "]}" + "]]]]]]]]}";
// The item " Matrix element": the build started and waited for.
const std::string compile = "]]]]]]]]}";
const std::string start_from_the_item = "[[[[[[[[}";

// The weighted mean of the session's protocol file, with all digits.
double protocol_mean(const fs::path& workdir)
{
    std::ifstream file(workdir / "results" / "protocol_1.txt");
    double mean = 0, error = 0;
    for (std::string line; std::getline(file, line);)
        if (std::sscanf(line.c_str(), "mean: %lf error %lf", &mean, &error) == 2) return mean;
    return 0;
}

struct MenuCase {
    const char* story;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* line;  // the row above the protocol
    const char* box;   // a box that must show, or nullptr
};

TEST(CompiledMatrixElementMenu, TheItemBuildsAndChoosesTheCompiledCodeOrSaysWhyNot)
{
    if (client_test::run_program(".", {"cc", "--version"}).status == 127) GTEST_SKIP() << "no C compiler \"cc\"";
    ProgramFixture interpreted("compiled_menu_interpreted");
    interpreted.copy_delivered_models();
    const ProgramRun reference = interpreted.headless(to_vegas_menu + "}");
    ASSERT_EQ(reference.status, 101);
    EXPECT_TRUE(screen_has(reference, " Matrix element: interpreter "));
    const double expected = protocol_mean(interpreted.workdir());
    ASSERT_GT(expected, 0);

    const MenuCase cases[] = {
        {"a compiler: the run goes through the library", {}, " Matrix element: compiled (results/matrix_element.so)",
         nullptr},
        {"a compiler that fails: a box, and the interpreter stays",
         {{"CC", "/bin/false"}},
         " Matrix element: interpreter ",
         "The compiled matrix element was not built"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.story);
        ProgramFixture program("compiled_menu");
        program.copy_delivered_models();
        // The compiler driver finds its own parts through PATH.
        if (const char* path = std::getenv("PATH")) program.environment["PATH"] = path;
        for (const auto& [name, value] : c.environment) program.environment[name] = value;
        const ProgramRun boxed = program.headless(to_vegas_menu + compile);
        if (c.box) {
            EXPECT_TRUE(screen_has(boxed, c.box));
        }
        for (const char* directory : {"tmp", "results"}) {
            fs::remove_all(program.workdir() / directory);
            fs::create_directories(program.workdir() / directory);
        }
        // Afresh, on to the integration; a key closes the box first.
        const ProgramRun run = program.headless(to_vegas_menu + compile + (c.box ? " " : "") + start_from_the_item);
        ASSERT_EQ(run.status, 101);
        EXPECT_TRUE(screen_has(run, c.line));
        EXPECT_TRUE(screen_has(run, "Integration is over"));
        EXPECT_NEAR(protocol_mean(program.workdir()), expected, 1e-10 * expected);
    }
}

}  // namespace
