// The C writer read by a C compiler: for each case the launcher of the
// installation builds the driver from the C code, and the driver's squared
// matrix element at random points is compared (1e-12 relative) with a
// closed formula of textbook_formulas.h (QED) or, in the Standard Model of
// Feynman gauge with widths, with the stored results evaluated by
// result_evaluator.h in its Breit-Wigner form.  The generated code's width
// switches stay at gwidth = rwidth = 0: fixed widths, (m^2-P^2)/((m^2-P^2)^2
// + (m w)^2) per propagator and no factor for diagrams without one, the
// evaluator's convention.  The independent parameters the code uses are
// passed in full (the code holds them to 7 digits).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../symbolic/result_evaluator.h"
#include "client_support.h"
#include "output/c_writer.h"
#include "textbook_formulas.h"

namespace fs = std::filesystem;
using namespace client_test;
using physics::FourVector;
using physics::ModelValues;
using physics::ResultEvaluator;

namespace {

// The independent parameters of cservice.c: the names after "Sqrt(S)" in
// vinf_'s table, as many as nvar_ says.
std::vector<std::string> independent_parameters(const std::string& service) {
    const std::size_t nvar = service.find("const int nvar_ = ");
    const int count = std::stoi(service.substr(nvar + 18));
    std::vector<std::string> names;
    std::size_t at = service.find("{\"Sqrt(S)\"");
    for (int k = 0; k < count; ++k) {
        at = service.find("\n,\"", at) + 3;
        names.push_back(service.substr(at, service.find('"', at) - at));
    }
    return names;
}

using Expected = std::function<double(const std::vector<FourVector>&, const ModelValues&, const ResultEvaluator&)>;

struct CCase {
    const char* story;
    int model;
    const char *in1, *in2, *out1, *out2;
    std::vector<double> energies;  // sqrt(s), GeV
    Expected expected;
};

double ee(const ModelValues& v) { return v.value("EE"); }

const std::vector<CCase>& cases() {
    static const std::vector<CCase> table = {
        {"Bhabha, test QED, massless electron", 0, "e1", "E1", "e1", "E1", {10, 500},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             const physics::Mandelstam m = physics::mandelstam(p);
             return textbook::bhabha(ee(v), m.s, m.t, m.u);
         }},
        {"e+e- -> gamma gamma, delivered QED, massive electron, 1/2 for the photons", 1, "e1", "E1", "A", "A",
         {0.0015, 0.01, 3},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             return textbook::photon_pair(ee(v), v.value("Me"), physics::dot(p[0], p[2]), physics::dot(p[0], p[3]));
         }},
        {"e+e- -> mu+mu- near the Z pole, SM Feynman gauge, Breit-Wigner Z", 2, "e1", "E1", "e2", "E2",
         {88, 91.0, 91.188, 91.5, 95},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator& stored) {
             return stored.squared_matrix_element(p, v, physics::Widths::breit_wigner);
         }},
    };
    return table;
}

class CClients : public CalculatedProcess {};

TEST_F(CClients, CompiledCodeMatchesFormulasAndStoredResults) {
    if (run_program(dir, {"cc", "--version"}).status == 127) GTEST_SKIP() << "no C compiler \"cc\" found";
    physics::PhaseSpacePoints random(19991231);
    for (const CCase& c : cases()) {
        SCOPED_TRACE(c.story);
        calculate(c.model, c.in1, c.in2, c.out1, c.out2);
        if (HasFatalFailure()) return;
        const ModelValues values = ModelValues::of_current_model();
        int incoming = 0;
        const std::vector<std::string> particles = physics::subprocess_particles(dir / "tmp", 1, incoming);
        const ResultEvaluator stored(dir / "tmp", 1, incoming, particles, values);
        ASSERT_EQ(write_c_output(), 1);
        const std::string service = result("cservice.c");
        EXPECT_NE(service.find("int gwidth=0;\nint rwidth=0;\n"), std::string::npos) << service;
        const Command made = run_in(dir, quoted(fs::path(QUORVEL_SHARE) / "launch__n_quorvel") + " c");
        ASSERT_EQ(made.status, 0) << made.err;

        std::vector<std::string> arguments = {"results/n_quorvel"};
        for (const std::string& name : independent_parameters(service)) {
            std::ostringstream assignment;
            assignment.precision(17);
            assignment << name << '=' << values.value(name);
            arguments.push_back(assignment.str());
        }
        std::array<double, 4> masses{};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string& mass = particle(find_particle(particles[k])).mass_name;
            masses[k] = mass == "0" ? 0 : std::abs(values.value(mass));
        }
        std::vector<std::vector<FourVector>> points;
        std::ostringstream input;
        input.precision(17);
        for (double energy : c.energies)
            for (int n = 0; n < 2; ++n) {
                points.push_back(random.collision(energy, masses));
                input << 1;
                for (const FourVector& p : points.back())
                    for (double component : p) input << ' ' << component;
                input << '\n';
            }
        const Command run = run_program(dir, arguments, input.str());
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream out(run.out);
        for (std::size_t k = 0; k < points.size(); ++k) {
            double value = 0;
            ASSERT_TRUE(out >> value) << run.out;
            const double expected = c.expected(points[k], values, stored);
            const physics::Mandelstam m = physics::mandelstam(points[k]);
            EXPECT_NEAR(value, expected, 1e-12 * std::abs(expected))
                << "sqrt(s)=" << std::sqrt(m.s) << " t=" << m.t << " driver " << value << " expected " << expected
                << " ratio " << value / expected;
        }
    }
}

}  // namespace
