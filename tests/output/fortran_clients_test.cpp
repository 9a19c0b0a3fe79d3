// The Fortran writer read by gfortran: for each case the generated files
// compile with -Wall without a warning that points at a fault and keep
// within 72 columns; the launcher's "f" builds the driver, whose squared
// matrix element agrees (1e-12 relative) with the compiled C code of the
// same results at random points, the Standard Model case under all four
// settings of the width switches; both say the same momentum order.  The
// Real*16 build agrees with the Real*8 one to 1e-12, and at one point per
// case with an exact evaluation of the stored results by sympy (rational
// parameters, momenta and scalar products; roots to 60 digits) to 1e-25:
// far beyond double precision.
// The independent parameters the code uses are passed in full to both
// drivers (the code holds them to 7 digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client_support.h"
#include "output/c_writer.h"
#include "output/fortran_writer.h"
#include "result_evaluator.h"

namespace fs = std::filesystem;
using namespace client_test;
using physics::FourVector;
using physics::ModelValues;
using physics::ResultEvaluator;

namespace {

// The independent parameters of service.f: the names of VINF's table.
std::vector<std::string> independent_parameters(const std::string& service) {
    std::vector<std::string> names;
    const std::size_t data = service.find("      DATA NAMES/");
    if (data == std::string::npos) return names;
    std::string list = service.substr(data + 17, service.find("/\n", data + 17) - data - 17);
    for (std::size_t cut; (cut = list.find("\n     >")) != std::string::npos;) list.erase(cut, 7);
    std::istringstream in(list);
    for (std::string quoted_name; std::getline(in, quoted_name, ',');) names.push_back(quoted_name.substr(1, quoted_name.size() - 2));
    return names;
}

// Warnings of gfortran -Wall that point at no fault of the generated code:
// the DO loops of the fixed texts that end on a shared label or on an
// assignment, the DOUBLE PRECISION results and values of the Real*16 code
// (SQME, VINF), and SQRTS, which VINI of a decay declares but does not set.
bool harmless(const std::string& warning) {
    for (const char* known : {"deleted feature: DO termination statement which is not END DO or CONTINUE",
                              "deleted feature: Shared DO termination", "conversion from REAL(16) to REAL(8)"})
        if (warning.find(known) != std::string::npos) return true;
    return warning.find("Unused variable") != std::string::npos && warning.find("sqrts") != std::string::npos;
}

struct FortranCase {
    const char* story;
    int model;
    std::vector<std::string> in, out;
    std::vector<double> energies;                         // sqrt(s) of collisions, GeV
    std::vector<std::pair<const char*, double>> changed;  // parameter values set
};

const std::vector<FortranCase>& cases() {
    static const std::vector<FortranCase> table = {
        {"e+e- -> mu+mu-, test QED, the muon mass a dependent parameter with a root", 0, {"e1", "E1"}, {"e2", "E2"},
         {100, 500}, {}},
        {"Bhabha, test QED", 0, {"e1", "E1"}, {"e1", "E1"}, {10, 500}, {}},
        {"Compton scattering, delivered QED, massive electron", 1, {"e1", "A"}, {"e1", "A"}, {0.002, 1}, {}},
        {"q qbar -> g g, SM Feynman gauge: identical gluons, SME=SBS2(2,1)/2", 2, {"u", "U"}, {"G", "G"}, {10, 500},
         {{"Mu", 0}}},
        {"e+e- -> mu+mu- near the Z pole, SM Feynman gauge, Z and Higgs widths", 2, {"e1", "E1"}, {"e2", "E2"},
         {88, 91.188, 95}, {}},
        {"Z -> mu+mu-, SM Feynman gauge: a decay, without SQRTS", 2, {"Z"}, {"e2", "E2"}, {}, {}},
    };
    return table;
}

using Point = std::vector<FourVector>;

class FortranClients : public CalculatedProcess {
protected:
    void build(const FortranCase& c) {
        if (c.in.size() == 1) calculate_decay(c.model, c.in[0] + " -> " + c.out[0] + "," + c.out[1]);
        else calculate(c.model, c.in, c.out);
        if (HasFatalFailure()) return;
        values = ModelValues::of_current_model();
        for (const auto& [name, value] : c.changed) values.values[name] = value;
        particles = physics::subprocess_particles(dir / "tmp", 1, incoming);
        stored.emplace(dir / "tmp", 1, incoming, particles, values);
        ASSERT_EQ(write_c_output(writer_input(), panel, walk), 1);
        launch("c", "n_quorvel_c");
    }
    // Writes the Fortran code, checks its text and its warnings, and builds
    // the driver as results/<program>.
    void fortran(bool quadruple, const std::string& program) {
        StageProgress<CodeOutputReport> fortran_panel;
        ASSERT_EQ(write_fortran_output(writer_input(), quadruple, "", fortran_panel, walk), 1);
        service = result("service.f");
        for (const fs::directory_entry& file : fs::directory_iterator(dir / "results"))
            if (file.path().extension() == ".f") check_text_and_warnings(file.path());
        launch("f", program);
    }
    void check_text_and_warnings(const fs::path& file) {
        std::istringstream lines(file_text(file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            EXPECT_LE(line.size(), 72u) << file.filename() << ":" << number << ": " << line;
            if (line.size() > 5 && line[0] == ' ' && line[5] != ' ') {
                EXPECT_TRUE(line.rfind("     >", 0) == 0 || line.rfind("     .", 0) == 0) << line;
            }
        }
        const Command compiled = run_program(dir, {"gfortran", "-Wall", "-fsyntax-only", file.string()});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        std::istringstream err(compiled.err);
        for (std::string line; std::getline(err, line);)
            if (line.rfind("Warning:", 0) == 0) {
                EXPECT_TRUE(harmless(line)) << file.filename() << ": " << line;
            }
    }
    void launch(const char* language, const std::string& program) {
        const Command made = run_in(dir, quoted(fs::path(QUORVEL_SHARE) / "launch__n_quorvel") + " " + language);
        ASSERT_EQ(made.status, 0) << made.err;
        fs::rename(dir / "results" / "n_quorvel", dir / "results" / program);
    }

    // Two points at each energy (one for a decay), momenta in subprocess order.
    std::vector<Point> points(const FortranCase& c) const {
        physics::PhaseSpacePoints random(20261225);
        std::vector<double> masses;
        for (const std::string& name : particles) {
            const std::string& mass = particle(find_particle(name)).mass_name;
            masses.push_back(mass == "0" ? 0 : std::abs(values.value(mass)));
        }
        std::vector<Point> result;
        if (c.in.size() == 1) return {random.decay(masses[0], masses[1], masses[2])};
        for (double energy : c.energies)
            for (int n = 0; n < 2; ++n) result.push_back(random.collision(energy, {masses[0], masses[1], masses[2], masses[3]}));
        return result;
    }

    // The driver's output text at the points, every independent parameter
    // given in full and the extra arguments after them.
    std::vector<std::string> driver(const std::string& program, const std::string& input,
                                    const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"results/" + program};
        for (const std::string& name : independent_parameters(service)) {
            std::ostringstream assignment;
            assignment.precision(17);
            assignment << name << '=' << values.value(name);
            arguments.push_back(assignment.str());
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Command run = run_program(dir, arguments, input);
        EXPECT_EQ(run.status, 0) << program << ": " << run.err;
        std::istringstream out(run.out);
        std::vector<std::string> result;
        for (std::string value; out >> value;) result.push_back(value);
        return result;
    }

    ModelValues values;
    int incoming = 0;
    std::vector<std::string> particles;
    std::optional<ResultEvaluator> stored;
    std::string service;
};

std::string driver_input(const std::vector<Point>& at) {
    std::ostringstream input;
    input.precision(17);
    for (const Point& point : at) {
        input << 1;
        for (const FourVector& p : point)
            for (double component : p) input << ' ' << component;
        input << '\n';
    }
    return input.str();
}

std::vector<double> numbers(const std::vector<std::string>& texts) {
    std::vector<double> result;
    for (const std::string& text : texts) result.push_back(std::stod(text));
    return result;
}

void expect_close(const std::vector<double>& value, const std::vector<double>& expected, std::size_t count,
                  const std::string& what) {
    ASSERT_EQ(value.size(), count) << what;
    ASSERT_EQ(expected.size(), count) << what;
    for (std::size_t k = 0; k < count; ++k)
        EXPECT_NEAR(value[k], expected[k], 1e-12 * std::abs(expected[k])) << what << " at point " << k;
}

// --- The exact evaluation ------------------------------------------------------------

std::string python_polynomial(const physics::NamedPolynomial& p) {
    std::string text = "(0";
    for (const physics::NamedMonomial& m : p) {
        char coefficient[40];
        std::snprintf(coefficient, sizeof coefficient, "%+.0f", m.coefficient);
        text += coefficient;
        for (const auto& [name, power] : m.powers) {
            int i = 0, j = 0;
            text += std::sscanf(name.c_str(), "p%d.p%d", &i, &j) == 2 ? "*pp[(" + std::to_string(i) + "," + std::to_string(j) + ")]"
                                                                     : "*v['" + name + "']";
            text += "**" + std::to_string(power);
        }
    }
    return text + ")";
}

// A sympy program that evaluates the stored diagrams exactly at the point,
// averaged over the orders of identical outgoing particles, with
// propagators D = M^2 - q^2 (q^2 written with the particles' masses, as the
// generated code writes it) in the fixed-width form D/(D^2 + (M w)^2), and
// prints the relative difference from the driver's value.
std::string exact_program(const ResultEvaluator& stored, const ModelValues& values, int incoming,
                          const std::vector<std::string>& particles, const Point& point, const std::string& driver_value) {
    std::ostringstream py;
    py << "from sympy import Rational, Float, N, sqrt\n"
          "from sympy.parsing.sympy_parser import parse_expr, standard_transformations, convert_xor\n"
          "v = {}\n";
    for (std::size_t k = 1; k < model.parameters.size(); ++k) {
        const Parameter& p = model.parameters[k];
        if (p.expression) {
            std::string expression = *p.expression;
            expression = expression.substr(0, expression.find('|'));
            py << "v['" << p.name << "'] = N(parse_expr('" << expression
               << "', local_dict=dict(v), transformations=standard_transformations + (convert_xor,)), 60)\n";
        } else {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", values.value(p.name));
            py << "v['" << p.name << "'] = Rational(float.fromhex('" << hex << "'))\n";
        }
    }
    py << "mass = [0";
    for (const std::string& name : particles) {
        const std::string& m = particle(find_particle(name)).mass_name;
        py << ", " << (m == "0" ? "0" : "v['" + m + "']");
    }
    py << "]\nnin = " << incoming << "\nnames = [''";
    for (const std::string& name : particles) py << ", '" << name << "'";
    py << "]\npoint = [None";
    std::ostringstream component;
    component.precision(17);
    for (const FourVector& p : point) {
        py << ", [";
        for (std::size_t c = 0; c < 4; ++c) {
            component.str("");
            component << p[c];
            py << (c ? ", " : "") << "Rational('" << component.str() << "')";
        }
        py << "]";
    }
    py << "]\n"
          "def q2(pp, momentum):\n"
          "    s = lambda k: 1 if k <= nin else -1\n"
          "    return sum(mass[k]**2 for k in momentum) + 2 * sum(s(a) * s(b) * pp[(a, b)]\n"
          "        for i, b in enumerate(momentum) for a in momentum[:i])\n"
          "def propagator(pp, power, m, w, momentum):\n"
          "    D = m**2 - q2(pp, momentum)\n"
          "    if w == 0: return 1 / D**power\n"
          "    return (D if power == 1 else 1) / (D**2 + (m * w)**2)\n"
          "def diagrams(pp):\n"
          "    return 0";
    for (const physics::DecodedDiagram& d : stored.diagrams()) {
        py << " \\\n        + " << python_polynomial(d.factor_numerator) << " * " << python_polynomial(d.numerator)
           << " / " << python_polynomial(d.factor_denominator);
        for (const physics::Propagator& line : d.propagators) {
            std::vector<int> momentum = line.momentum;
            std::sort(momentum.begin(), momentum.end());
            py << " * propagator(pp, " << line.power << ", " << (line.mass.empty() ? "0" : "v['" + line.mass + "']")
               << ", " << (line.width.empty() ? "0" : "v['" + line.width + "']") << ", [";
            for (std::size_t k = 0; k < momentum.size(); ++k) py << (k ? ", " : "") << momentum[k];
            py << "])";
        }
    }
    py << "\n"
          "from itertools import permutations\n"
          "n = len(point) - 1\n"
          "dot = lambda a, b: a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3]\n"
          "total, orders = 0, 0\n"
          "for out in permutations(range(nin + 1, n + 1)):\n"
          "    order = [0] + list(range(1, nin + 1)) + list(out)\n"
          "    if any(names[order[k]] != names[k] for k in range(1, n + 1)): continue\n"
          "    p = [None] + [point[order[k]] for k in range(1, n + 1)]\n"
          "    pp = {(a, b): dot(p[a], p[b]) for b in range(1, n + 1) for a in range(1, b)}\n"
          "    total, orders = total + diagrams(pp), orders + 1\n"
          "exact = N(total / orders, 50)\n"
          "print(float(abs(exact - Float('"
       << driver_value << "', 50)) / abs(exact)))\n";
    return py.str();
}

std::string python_with_sympy(const fs::path& dir) {
    // Debian's python3-sympy belongs to the system interpreter, which another
    // python3 earlier on the PATH may hide.
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (run_program(dir, {candidate, "-c", "import sympy"}).status == 0) return candidate;
    return "";
}

TEST_F(FortranClients, CompiledCodeMatchesTheCCodeAndQuadruplePrecisionTheExactValue) {
    if (run_program(dir, {"gfortran", "--version"}).status == 127) GTEST_SKIP() << "no gfortran found";
    if (run_program(dir, {"cc", "--version"}).status == 127) GTEST_SKIP() << "no C compiler \"cc\" found";
    const std::string python = python_with_sympy(dir);
    for (const FortranCase& c : cases()) {
        SCOPED_TRACE(c.story);
        build(c);
        if (HasFatalFailure()) return;
        fortran(false, "n_quorvel_8");
        if (HasFatalFailure()) return;
        EXPECT_EQ(service.find("SQRTS=") == std::string::npos, c.in.size() == 1) << service;
        const std::vector<Point> at = points(c);
        const std::string input = driver_input(at);
        const std::vector<double> c_values = numbers(driver("n_quorvel_c", input));
        const std::vector<double> real8 = numbers(driver("n_quorvel_8", input));
        expect_close(real8, c_values, at.size(), "Real*8 against C");
        EXPECT_EQ(run_program(dir, {"results/n_quorvel_8", "-order"}).out,
                  run_program(dir, {"results/n_quorvel_c", "-order"}).out) << "the momentum order";
        if (c.model == 2 && c.out[0] == "e2")
            for (const char* g : {"gwidth=0", "gwidth=1"})
                for (const char* r : {"rwidth=0", "rwidth=1"})
                    expect_close(numbers(driver("n_quorvel_8", input, {g, r})),
                                 numbers(driver("n_quorvel_c", input, {g, r})), at.size(),
                                 std::string("Real*8 against C, ") + g + " " + r);

        fortran(true, "n_quorvel_16");
        if (HasFatalFailure()) return;
        EXPECT_NE(service.find("IMPLICIT REAL*16(A-H,O-Z)"), std::string::npos);
        const std::vector<std::string> real16 = driver("n_quorvel_16", input);
        expect_close(numbers(real16), real8, at.size(), "Real*16 against Real*8");
        if (python.empty() || real16.empty()) continue;
        const std::string program = exact_program(*stored, values, incoming, particles, at[0], real16[0]);
        const Command exact = run_program(dir, {python, "-c", program});
        ASSERT_EQ(exact.status, 0) << exact.err << "\n" << program;
        EXPECT_LT(std::stod(exact.out), 1e-25) << "Real*16 " << real16[0] << " against the exact value";
    }
    if (python.empty()) GTEST_SKIP() << "python3 with sympy is not installed: no exact comparison";
}

}  // namespace
