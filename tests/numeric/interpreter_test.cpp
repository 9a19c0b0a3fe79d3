// The interpreter of the stored results against closed textbook formulas and
// against the archive evaluator of the physics tests (written apart from it):
// QED 2 -> 2 processes, identical photons, the Z resonance with its width,
// the session parameters, the stop between sums, and the refusals of
// load_results (a damaged subprocess line among them).
#include <gtest/gtest.h>

#include <cmath>

#include "client_support.h"
#include "textbook_formulas.h"
#include "result_evaluator.h"
#include "diagrams/subprocess_lines.h"
#include "numeric/interpreter.h"

namespace {

using client_test::CalculatedProcess;

constexpr int delivered_qed = 1;
constexpr int standard_model = 2;

std::vector<FourVector> as_four_vectors(const std::vector<physics::FourVector>& p) {
    std::vector<FourVector> out;
    for (const auto& q : p) out.push_back({q[0], q[1], q[2], q[3]});
    return out;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

class Interpreter : public CalculatedProcess {
protected:
    void TearDown() override {
        interpreter = InterpreterState{};
        CalculatedProcess::TearDown();
    }
    double parameter(const std::string& name) const { return *find_parameter_value(name); }
    // Parameter number of a session parameter by name, -1 when it is none.
    int session_number(const std::string& name) const {
        for (int k = 1; k <= session_parameter_count(); ++k) {
            std::string n;
            get_parameter(k, &n, nullptr);
            if (n == name) return k;
        }
        return -1;
    }
    physics::PhaseSpacePoints points{20261222};
    Progress going_on;  // never asks to stop
};

TEST_F(Interpreter, QedPairsEqualTheTextbookFormulas) {
    struct Case {
        const char* out1;
        const char* out2;
    };
    for (const Case& c : {Case{"e2", "E2"}, Case{"e1", "E1"}}) {
        calculate(delivered_qed, {"e1", "E1"}, {c.out1, c.out2});
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        ASSERT_EQ(interpreter.subprocesses.size(), 1u);
        const double e = parameter("EE"), m = parameter("Me"), M = std::string(c.out1) == "e2" ? parameter("Mmu") : m;
        for (int k = 0; k < 5; ++k) {
            const auto p = points.collision(30, {m, m, M, M});
            const physics::Mandelstam v = physics::mandelstam(p);
            int status = -1;
            const double value = squared_matrix_element(1, as_four_vectors(p), status, going_on);
            EXPECT_EQ(status, 0);
            // Bhabha's formula is the massless one: at 30 GeV the electron mass
            // changes it far below the tolerance.
            const double expected = std::string(c.out1) == "e2" ? textbook::muon_pair(e, m, M, v.s, v.t, v.u)
                                                                : textbook::bhabha(e, v.s, v.t, v.u);
            EXPECT_LT(relative(value, expected), 1e-8) << c.out1 << " at point " << k;
        }
    }
}

TEST_F(Interpreter, IdenticalPhotonsAreAveragedOverTheirOrderings) {
    calculate(delivered_qed, {"e1", "E1"}, {"A", "A"});
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const double e = parameter("EE"), m = parameter("Me");
    for (int k = 0; k < 4; ++k) {
        auto p = as_four_vectors(points.collision(10, {m, m, 0, 0}));
        int status = 0;
        const double value = squared_matrix_element(1, p, status, going_on);
        std::swap(p[2], p[3]);
        EXPECT_DOUBLE_EQ(squared_matrix_element(1, p, status, going_on), value);
        const double pk1 = dot(p[0], p[3]), pk2 = dot(p[0], p[2]);
        EXPECT_LT(relative(value, textbook::photon_pair(e, m, pk1, pk2)), 1e-9);
    }
}

TEST_F(Interpreter, ZResonanceWithWidthsAgreesWithTheArchiveEvaluator) {
    calculate(standard_model, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const SubprocessEntry& entry = interpreter.subprocesses[0];
    int with_width = 0, without_width = 0;
    for (const DenominatorEntry& d : entry.denominators) (d.width ? with_width : without_width)++;
    EXPECT_EQ(with_width, 2);     // the Z and the Higgs boson
    EXPECT_EQ(without_width, 1);  // the photon
    int incoming = 0;
    const auto names = physics::subprocess_particles(dir / "tmp", 1, incoming);
    const physics::ModelValues values = physics::ModelValues::of_current_model();
    const physics::ResultEvaluator evaluator(dir / "tmp", 1, incoming, names, values);
    const double m = parameter("Me"), M = parameter("Mmu");
    // The two Breit-Wigner switches, each as the generated C code applies it.
    const struct {
        BreitWigner switches;
        physics::Widths form;
        physics::AbsentWidths absent;
    } settings[] = {{{false, false}, physics::Widths::breit_wigner, physics::AbsentWidths::ignored},
                    {{false, true}, physics::Widths::running, physics::AbsentWidths::ignored},
                    {{true, false}, physics::Widths::breit_wigner, physics::AbsentWidths::factor},
                    {{true, true}, physics::Widths::running, physics::AbsentWidths::factor}};
    for (const auto& setting : settings) {
        interpreter.widths = setting.switches;
        for (double energy : {60.0, 91.0, 91.188, 92.5, 200.0}) {
            const auto p = points.collision(energy, {m, m, M, M});
            int status = 0;
            const double value = squared_matrix_element(1, as_four_vectors(p), status, going_on);
            const double expected = evaluator.squared_matrix_element(p, values, setting.form, setting.absent);
            EXPECT_EQ(status, 0);
            EXPECT_LT(relative(value, expected), 1e-12)
                << "at " << energy << " GeV, gauge invariance " << setting.switches.gauge_invariance
                << ", s-dependence " << setting.switches.s_dependence;
        }
    }
}

TEST_F(Interpreter, MasslessPropagatorOnItsPoleIsAZeroDenominator) {
    calculate(delivered_qed, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    // Two parallel light-like momenta: s = 0 puts the photon on its pole.
    const std::vector<FourVector> p = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    int status = 0;
    EXPECT_EQ(squared_matrix_element(1, p, status, going_on), 0);
    EXPECT_EQ(status, evaluation_status::zero_denominator);
}

TEST_F(Interpreter, SessionParametersAndTheirFunctions) {
    calculate(delivered_qed, {"e1", "E1"}, {"e2", "E2"});
    diagrams.process.energy = 30;  // the session starts at the energy of the process
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    // Used: alfinv, Pi, Me, Mmu set by the user; EE a function of them.
    EXPECT_EQ(independent_parameter_count(), 4);
    EXPECT_EQ(session_parameter_count(), 5);
    std::string name;
    double value = 0;
    ASSERT_EQ(get_parameter(0, &name, &value), 0);
    EXPECT_EQ(name, "Energy");
    EXPECT_EQ(value, 30);
    EXPECT_EQ(get_parameter(6, &name, &value), 1);
    const int ee = session_number("EE"), alfinv = session_number("alfinv");
    ASSERT_EQ(ee, 5);
    EXPECT_NE(set_parameter(ee, 1.0), 0);  // a function cannot be set
    get_parameter(ee, nullptr, &value);
    EXPECT_DOUBLE_EQ(value, parameter("EE"));

    const double m = parameter("Me"), M = parameter("Mmu");
    const auto p = as_four_vectors(points.collision(30, {m, m, M, M}));
    int status = 0;
    const double before = squared_matrix_element(1, p, status, going_on);
    // alpha four times as large: EE doubles and |M|^2 grows by 16.
    const double alfinv_before = parameter("alfinv");
    ASSERT_EQ(set_parameter(alfinv, alfinv_before / 4), 0);
    EXPECT_EQ(parameter("alfinv"), alfinv_before / 4);  // the model's list keeps what the user set
    const double after = squared_matrix_element(1, p, status, going_on);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(after / before, 16, 1e-12);
    double ee_now = 0;
    get_parameter(ee, nullptr, &ee_now);
    EXPECT_NEAR(ee_now, 2 * value, 1e-14);

    double mass = 0;
    ASSERT_EQ(particle_info(1, 3, &name, &mass), 0);
    EXPECT_EQ(name, "e2");
    EXPECT_EQ(mass, M);
    EXPECT_EQ(particle_info(1, 5, nullptr, nullptr), 1);
    EXPECT_EQ(particle_info(2, 1, nullptr, nullptr), 1);
    EXPECT_EQ(subprocess_text(1), "e1, E1 -> e2, E2");
}

// The strong coupling may be reset at every point (a running coupling):
// its new value must reach the terms at once, while the functions are not
// evaluated again on its account.  A mark put into a function's value
// shows whether they were.
TEST_F(Interpreter, StrongCouplingReachesTheTermsWithoutTheFunctions) {
    calculate(standard_model, {"u", "U"}, {"G", "A"});  // e^2 g^2: the charge is a function
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const double mu = parameter("Mu");
    const auto p = as_four_vectors(points.collision(50, {mu, mu, 0, 0}));
    int status = 0;
    const double before = squared_matrix_element(1, p, status, going_on);
    const int gg = session_number("GG"), ee = session_number("EE");
    ASSERT_GT(gg, 0);
    ASSERT_GT(ee, independent_parameter_count());
    const int ee_variable = parameter_position("EE");
    interpreter.variables[static_cast<std::size_t>(ee_variable)].value = -1;
    ASSERT_EQ(set_parameter(gg, 2 * parameter("GG")), 0);
    const double after = squared_matrix_element(1, p, status, going_on);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(after / before, 4, 1e-12);  // g^2
    EXPECT_EQ(interpreter.variables[static_cast<std::size_t>(ee_variable)].value, -1);
    // Any other parameter brings the functions back.
    ASSERT_EQ(set_parameter(session_number("MZ"), parameter("MZ") * 1.0001), 0);
    squared_matrix_element(1, p, status, going_on);
    EXPECT_GT(interpreter.variables[static_cast<std::size_t>(ee_variable)].value, 0);
}

// A Vegas thread's evaluator keeps the factors that do not change from point
// to point; it still gives the interpreter's numbers to the last bit, also
// where the running coupling sits in a diagram's factor and is set anew.
TEST_F(Interpreter, PointEvaluatorGivesTheInterpretersValuesToTheBit) {
    const struct {
        std::vector<std::string> in, out;
        const char* light;
    } cases[] = {{{"e1", "E1"}, {"e2", "E2"}, "Me"}, {{"u", "U"}, {"G", "A"}, "Mu"}};
    for (const auto& c : cases) {
        calculate(standard_model, c.in, c.out);
        ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
        const double m = parameter(c.light), out_mass = c.out[0] == "e2" ? parameter("Mmu") : 0;
        const int gg = session_number("GG");
        PointEvaluator evaluator(1);
        for (const double coupling_factor : {1.0, 1.5}) {
            const double g = coupling_factor * parameter("GG");
            evaluator.set_strong_coupling(g);
            if (gg > 0) {  // e+e- -> mu+mu- has no GG
                ASSERT_EQ(set_parameter(gg, g), 0);
            }
            for (int k = 0; k < 3; ++k) {
                const auto p = as_four_vectors(points.collision(50 + 40 * k, {m, m, out_mass, out_mass}));
                int status = 0, own_status = 0;
                const double expected = squared_matrix_element(1, p, status, going_on);
                EXPECT_EQ(evaluator.squared_matrix_element(p, own_status), expected)
                    << c.out[0] << " at " << 50 + 40 * k << " GeV, GG times " << coupling_factor;
                EXPECT_EQ(own_status, status);
            }
        }
    }
}

TEST_F(Interpreter, DecayHasNoEnergyParameter) {
    calculate(standard_model, {"Z"}, {"e2", "E2"}, 0);
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    EXPECT_EQ(interpreter.nin, 1);
    EXPECT_EQ(get_parameter(0, nullptr, nullptr), 1);
    EXPECT_NE(set_parameter(0, 10), 0);
    // Z -> mu+ mu- at rest: the width formula needs the same |M|^2 in every
    // direction, summed over the final spins and averaged over the Z's three.
    const double MZ = parameter("MZ"), mmu = parameter("Mmu");
    const double pstar = std::sqrt(MZ * MZ / 4 - mmu * mmu);
    int status = 0;
    const double a =
        squared_matrix_element(1, {{MZ, 0, 0, 0}, {MZ / 2, 0, 0, pstar}, {MZ / 2, 0, 0, -pstar}}, status, going_on);
    const double b =
        squared_matrix_element(1, {{MZ, 0, 0, 0}, {MZ / 2, pstar, 0, 0}, {MZ / 2, -pstar, 0, 0}}, status, going_on);
    EXPECT_EQ(status, 0);
    EXPECT_LT(relative(a, b), 1e-12);
}

// The progress is asked after each sum over the diagrams: once per ordering
// of the identical photons.
TEST_F(Interpreter, AStopAskedForBetweenSumsIsAUserBreak) {
    class CountedStop : public Progress {
    public:
        bool stop_requested() override { return ++asked == 2; }
        int asked = 0;
    };
    calculate(delivered_qed, {"e1", "E1"}, {"A", "A"});
    ASSERT_EQ(load_results(diagrams.process, model.parameters), LoadResult::loaded);
    const double m = parameter("Me");
    const auto p = as_four_vectors(points.collision(10, {m, m, 0, 0}));
    CountedStop stop;
    int status = 0;
    squared_matrix_element(1, p, status, stop);
    EXPECT_EQ(stop.asked, 2);
    EXPECT_EQ(status, evaluation_status::user_break);
    squared_matrix_element(1, p, status, going_on);
    EXPECT_EQ(status, 0);
}

TEST_F(Interpreter, RemainingDiagramsOrNoneCalculatedAreRefused) {
    calculate(delivered_qed, {"e1", "E1"}, {"e2", "E2"});
    // Mark the subprocess's diagrams as remaining again, then as deleted.
    auto rewrite = [&](int calculated, int remaining, int deleted) {
        std::FILE* f = std::fopen((dir / "tmp" / "menuq.ch").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::optional<SubprocessLine> line = subprocess_line_read(f, LineFile::squared, 1);
        ASSERT_TRUE(line);
        line->calculated = calculated;
        line->remaining = remaining;
        line->deleted = deleted;
        std::fseek(f, 2, SEEK_SET);
        subprocess_line_write(f, LineFile::squared, *line);
        std::fclose(f);
    };
    rewrite(0, 1, 0);
    EXPECT_EQ(load_results(diagrams.process, model.parameters), LoadResult::diagrams_remaining);
    EXPECT_TRUE(interpreter.subprocesses.empty());
    rewrite(0, 0, 1);
    EXPECT_EQ(load_results(diagrams.process, model.parameters), LoadResult::nothing_calculated);
}

}  // namespace

// A subprocess line naming other particles than the process would number
// the momenta of the stored results wrongly: it is refused as damaged.
TEST_F(Interpreter, ASubprocessLineOfOtherParticlesIsRefusedAsDamaged) {
    calculate(delivered_qed, {"e1", "E1"}, {"e2", "E2"});
    for (const char* name : {"e1,E1 -> e2,E2,A", "e1 -> e2,E2"}) {
        std::FILE* f = std::fopen((dir / "tmp" / "menuq.ch").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::optional<SubprocessLine> line = subprocess_line_read(f, LineFile::squared, 1);
        ASSERT_TRUE(line);
        line->name = name;
        std::fseek(f, 2, SEEK_SET);
        subprocess_line_write(f, LineFile::squared, *line);
        std::fclose(f);
        EXPECT_EQ(load_results(diagrams.process, model.parameters), LoadResult::lines_damaged) << name;
        EXPECT_TRUE(interpreter.subprocesses.empty()) << name;
    }
}
