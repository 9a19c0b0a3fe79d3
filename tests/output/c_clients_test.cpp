// The C writer read by a C compiler: for each case the launcher of the
// installation builds the driver from the C code, and the driver's squared
// matrix element at random points is compared (1e-12 relative) with a
// closed formula of textbook_formulas.h (QED, QCD) or, in the Standard Model
// of Feynman gauge with widths, with the stored results evaluated by
// result_evaluator.h.  The table of processes keeps the generated code's
// width switches at gwidth = rwidth = 0: fixed widths, (m^2-P^2)/((m^2-P^2)^2
// + (m w)^2) per propagator and no factor for diagrams without one; the
// width test sets all four settings of the switches through the driver's
// arguments.  The independent parameters the code uses are passed in full
// (the code holds them to 7 digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "result_evaluator.h"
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

using Points = std::vector<std::vector<FourVector>>;

class CClients : public CalculatedProcess {
protected:
    // Calculates "in1,in2 -> out1,out2", writes the C code and builds the
    // driver; values are the model's, with the changed ones set.
    void build(int model_number, const char* in1, const char* in2, const char* out1, const char* out2,
               const std::vector<std::pair<const char*, double>>& changed = {}) {
        calculate(model_number, {in1, in2}, {out1, out2});
        if (HasFatalFailure()) return;
        values = ModelValues::of_current_model();
        for (const auto& [name, value] : changed) values.values[name] = value;
        int incoming = 0;
        particles = physics::subprocess_particles(dir / "tmp", 1, incoming);
        stored.emplace(dir / "tmp", 1, incoming, particles, values);
        ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
        service = result("cservice.c");
        EXPECT_NE(service.find("int gwidth=0;\nint rwidth=0;\n"), std::string::npos) << service;
        const Command made = run_in(dir, quoted(fs::path(QUORVEL_SHARE) / "launch__n_quorvel") + " c");
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // Two random points at each energy (sqrt(s), GeV), momenta in the order
    // of the particles named.
    Points points(physics::PhaseSpacePoints& random, const std::vector<double>& energies,
                  const std::vector<std::string>& names) const {
        std::array<double, 4> masses{};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string& mass = particle(find_particle(names[k])).mass_name;
            masses[k] = mass == "0" ? 0 : std::abs(values.value(mass));
        }
        Points result;
        for (double energy : energies)
            for (int n = 0; n < 2; ++n) result.push_back(random.collision(energy, masses));
        return result;
    }

    // The driver's squared matrix element of subprocess 1 at the points
    // (momenta in the order of the subprocess), with every independent
    // parameter given and the extra arguments after them.
    std::vector<double> driver(const Points& at, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"results/n_quorvel"};
        for (const std::string& name : independent_parameters(service)) {
            std::ostringstream assignment;
            assignment.precision(17);
            assignment << name << '=' << values.value(name);
            arguments.push_back(assignment.str());
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::ostringstream input;
        input.precision(17);
        for (const std::vector<FourVector>& point : at) {
            input << 1;
            for (const FourVector& p : point)
                for (double component : p) input << ' ' << component;
            input << '\n';
        }
        const Command run = run_program(dir, arguments, input.str());
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream out(run.out);
        std::vector<double> result;
        for (double value; out >> value;) result.push_back(value);
        EXPECT_EQ(result.size(), at.size()) << run.out;
        result.resize(at.size());
        return result;
    }

    ModelValues values;
    std::vector<std::string> particles;
    std::optional<ResultEvaluator> stored;
    std::string service;
};

std::string where(const std::vector<FourVector>& p) {
    const physics::Mandelstam m = physics::mandelstam(p);
    std::ostringstream text;
    text << "sqrt(s)=" << std::sqrt(m.s) << " t=" << m.t;
    return text.str();
}

// Of the momenta in the order of the case's process (the subprocess may
// order the outgoing particles otherwise).
using Expected = std::function<double(const std::vector<FourVector>&, const ModelValues&, const ResultEvaluator&)>;

struct CCase {
    const char* story;
    int model;
    const char *in1, *in2, *out1, *out2;
    std::vector<double> energies;  // sqrt(s), GeV
    std::vector<std::pair<const char*, double>> changed;  // parameter values set for the comparison
    Expected expected;
};

double ee(const ModelValues& v) { return v.value("EE"); }

const std::vector<CCase>& cases() {
    static const std::vector<CCase> table = {
        {"Bhabha, test QED, massless electron", 0, "e1", "E1", "e1", "E1", {10, 500}, {},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             const physics::Mandelstam m = physics::mandelstam(p);
             return textbook::bhabha(ee(v), m.s, m.t, m.u);
         }},
        {"e+e- -> gamma gamma, delivered QED, massive electron, 1/2 for the photons", 1, "e1", "E1", "A", "A",
         {0.0015, 0.01, 3}, {},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             return textbook::photon_pair(ee(v), v.value("Me"), physics::dot(p[0], p[2]), physics::dot(p[0], p[3]));
         }},
        {"Compton scattering, delivered QED, massive electron, from near threshold to 1 GeV", 1, "e1", "A", "e1",
         "A", {0.0008, 0.002, 1}, {},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             const physics::Mandelstam m = physics::mandelstam(p);
             return textbook::compton(ee(v), v.value("Me"), m.s, m.u);
         }},
        {"q qbar -> g g, SM Feynman gauge, massless u quark, 1/2 for the gluons", 2, "u", "U", "G", "G", {10, 500},
         {{"Mu", 0}},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator&) {
             const physics::Mandelstam m = physics::mandelstam(p);
             return textbook::gluon_pair(v.value("GG"), m.s, m.t, m.u);
         }},
        {"e+e- -> mu+mu- near the Z pole, SM Feynman gauge, Breit-Wigner Z", 2, "e1", "E1", "e2", "E2",
         {88, 91.0, 91.188, 91.5, 95}, {},
         [](const std::vector<FourVector>& p, const ModelValues& v, const ResultEvaluator& stored) {
             return stored.squared_matrix_element(physics::reorder(p, {"e1", "E1", "e2", "E2"}, stored.particles()),
                                                  v, physics::Widths::breit_wigner);
         }},
    };
    return table;
}

TEST_F(CClients, CompiledCodeMatchesFormulasAndStoredResults) {
    if (run_program(dir, {"cc", "--version"}).status == 127) GTEST_SKIP() << "no C compiler \"cc\" found";
    physics::PhaseSpacePoints random(19991231);
    for (const CCase& c : cases()) {
        SCOPED_TRACE(c.story);
        build(c.model, c.in1, c.in2, c.out1, c.out2, c.changed);
        if (HasFatalFailure()) return;
        const std::vector<std::string> names = {c.in1, c.in2, c.out1, c.out2};
        const Points at = points(random, c.energies, names);
        Points in_subprocess_order;
        for (const std::vector<FourVector>& p : at)
            in_subprocess_order.push_back(physics::reorder(p, names, particles));
        const std::vector<double> values_of_driver = driver(in_subprocess_order);
        for (std::size_t k = 0; k < at.size(); ++k) {
            const double value = values_of_driver[k], expected = c.expected(at[k], values, *stored);
            EXPECT_NEAR(value, expected, 1e-12 * std::abs(expected))
                << where(at[k]) << " driver " << value << " expected " << expected << " ratio " << value / expected;
        }
    }
}

// --- The width switches ---------------------------------------------------------

// e+e- -> mu+mu- in the SM of Feynman gauge, with the Z and the Higgs lines of
// width wZ and wH in the s channel, under the four settings of gwidth and
// rwidth.  Each is compared (1e-12 relative) with the stored results in the
// same width form, and then with what the forms mean:
//  - gwidth=1 treats every diagram alike: the whole squared matrix element is
//    the one without widths times D^2/(D^2 + (m w)^2) of every width line
//    (D = m^2 - s; s w/m in place of m w with rwidth=1), whether a diagram
//    has the line or not;
//  - at s = MZ^2 the running width P^2 wZ/MZ is wZ itself;
//  - close to the pole either switch changes the result visibly: the photon
//    diagram gets the small factor of the Z line, and the running width
//    differs from the fixed one by about 2(s - MZ^2)/MZ^2;
//  - far below the pole, where photon exchange dominates, every setting is
//    the result without widths up to the relative size (m w/D)^2 of the
//    width term of the Z line (twice it as the bound).  Far above the pole
//    the running width grows with s, and the photon-Z interference, which
//    changes sign with the angle, can make the total small, so there no
//    bound of the kind holds point by point.
TEST_F(CClients, WidthSwitchesOfTheCompiledCode) {
    if (run_program(dir, {"cc", "--version"}).status == 127) GTEST_SKIP() << "no C compiler \"cc\" found";
    build(2, "e1", "E1", "e2", "E2");
    if (HasFatalFailure()) return;
    using physics::AbsentWidths;
    using physics::Widths;
    const double mz = values.value("MZ"), wz = values.value("wZ");
    enum Region { below, shoulder, near_pole, pole, above };
    const std::vector<std::pair<double, Region>> energies = {{10, below},       {30, below}, {88, shoulder},
                                                             {91.0, near_pole}, {mz, pole},  {91.5, near_pole},
                                                             {95, shoulder},    {500, above}};
    std::vector<double> sqrt_s;
    for (const auto& e : energies) sqrt_s.push_back(e.first);
    physics::PhaseSpacePoints random(20250105);
    const Points at = points(random, sqrt_s, particles);  // two at each energy
    const auto region = [&](std::size_t k) { return energies[k / 2].second; };

    struct Setting {
        int gwidth, rwidth;
        Widths form;
        AbsentWidths absent;
        std::vector<double> value;  // by the driver, at every point
    };
    std::vector<Setting> settings = {{0, 0, Widths::breit_wigner, AbsentWidths::ignored, {}},
                                     {0, 1, Widths::running, AbsentWidths::ignored, {}},
                                     {1, 0, Widths::breit_wigner, AbsentWidths::factor, {}},
                                     {1, 1, Widths::running, AbsentWidths::factor, {}}};
    for (Setting& w : settings) {
        w.value = driver(at, {"gwidth=" + std::to_string(w.gwidth), "rwidth=" + std::to_string(w.rwidth)});
        for (std::size_t k = 0; k < at.size(); ++k) {
            const double expected = stored->squared_matrix_element(at[k], values, w.form, w.absent);
            EXPECT_NEAR(w.value[k], expected, 1e-12 * std::abs(expected))
                << "gwidth=" << w.gwidth << " rwidth=" << w.rwidth << " " << where(at[k]) << " driver " << w.value[k]
                << " stored results " << expected;
        }
    }
    ASSERT_FALSE(HasFailure());

    // The distinct width lines of the subprocess, from the stored diagrams:
    // the Z and the Higgs in the s channel.
    std::vector<physics::Propagator> width_lines;
    for (const physics::DecodedDiagram& d : stored->diagrams())
        for (const physics::Propagator& line : d.propagators)
            if (!line.width.empty() && std::none_of(width_lines.begin(), width_lines.end(), [&](const auto& known) {
                    return known.momentum == line.momentum && known.mass == line.mass && known.width == line.width;
                }))
                width_lines.push_back(line);
    ASSERT_EQ(width_lines.size(), 2u);
    for (const physics::Propagator& line : width_lines) ASSERT_EQ(line.momentum, (std::vector<int>{1, 2}));

    const Setting &fixed = settings[0], &running = settings[1], &overall = settings[2];
    for (std::size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE(where(at[k]));
        const double s = physics::mandelstam(at[k]).s, fixed_value = fixed.value[k];
        if (region(k) == pole) {
            EXPECT_NEAR(running.value[k], fixed_value, 1e-12 * fixed_value) << "running and fixed width at the pole";
            continue;  // the result without widths has no value here
        }
        const double zero = stored->squared_matrix_element(at[k], values, Widths::zero);
        for (const Setting& w : settings)
            if (w.gwidth) {
                double factor = 1;
                for (const physics::Propagator& line : width_lines) {
                    const double m = values.value(line.mass), width = values.value(line.width), d = m * m - s;
                    const double mw = w.rwidth ? s * width / m : m * width;
                    factor *= d * d / (d * d + mw * mw);
                }
                EXPECT_NEAR(w.value[k], zero * factor, 1e-12 * std::abs(w.value[k]))
                    << "gwidth=1 rwidth=" << w.rwidth << ": the result without widths times the width factors";
            }
        if (region(k) == near_pole) {
            EXPECT_GT(std::abs(running.value[k] - fixed_value), 1e-3 * fixed_value) << "rwidth near the pole";
            EXPECT_GT(std::abs(overall.value[k] - fixed_value), 1e-3 * fixed_value) << "gwidth near the pole";
        }
        const double size = std::pow(mz * wz / (mz * mz - s), 2);
        if (region(k) == below)
            for (const Setting& w : settings) {
                EXPECT_NEAR(w.value[k], zero, 2 * size * std::abs(zero))
                    << "gwidth=" << w.gwidth << " rwidth=" << w.rwidth << " far from the pole, (m w/D)^2 = " << size;
            }
    }
}

}  // namespace
