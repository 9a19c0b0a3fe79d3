// The FORM and MATHEMATICA writers read by outside programs: FORM runs
// the FORM output of Bhabha scattering in the test QED (massless electron)
// as written, and evaluates it at rational points with the user's own
// substitutions in the generated userWork, and sympy's Mathematica parser reads
// symb1.m of e+e- -> mu+mu- (massless electron, muon mass M), run by
// mathematica_reader.py at random points.  Both against the closed formulas
// of textbook_formulas.h: spin-averaged |M|^2, s = (p1+p2)^2,
// t = (p1-p3)^2, u = (p1-p4)^2.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "result_evaluator.h"
#include "client_support.h"
#include "model/parameters.h"
#include "output/algebra_writers.h"
#include "textbook_formulas.h"

namespace fs = std::filesystem;
using namespace client_test;

namespace {

class AlgebraClients : public CalculatedProcess {};

// --- FORM ---------------------------------------------------------------------

// A rational point (s, t) of a massless 2 -> 2 process, u = -s - t.
struct RationalPoint {
    long s, t;
    long u() const { return -s - t; }
    // 2 pi.pj, i < j, numbered from 1.
    long twice_product(int i, int j) const {
        if (i + j == 3 || i + j == 7) return s;   // p1.p2, p3.p4
        if ((i == 1 && j == 3) || (i == 2 && j == 4)) return -t;
        return -u();                                // p1.p4, p2.p3
    }
    // P.P of a momentum text such as "-p1-p2" or "p1-p3".
    long square(const std::string& momentum) const {
        int c[5] = {0, 0, 0, 0, 0};
        for (std::size_t k = 0; k < momentum.size(); ++k)
            if (momentum[k] == 'p') c[momentum[k + 1] - '0'] = (k > 0 && momentum[k - 1] == '-') ? -1 : 1;
        long sum = 0;
        for (int i = 1; i <= 4; ++i)
            for (int j = i + 1; j <= 4; ++j) sum += c[i] * c[j] * twice_product(i, j);
        return sum;
    }
};

// The user's substitutions for a point: e = 1, factor = 1, the scalar
// products and, for every den(P,m,-k) of sum1.frm (all massless here),
// 1/(m^2 - P.P)^k.
std::string substitutions(const std::string& sum, const RationalPoint& p) {
    std::ostringstream ids;
    ids << "id EE = 1;\nid factor = 1;\n";
    for (int i = 1; i <= 4; ++i) {
        ids << "id p" << i << ".p" << i << " = 0;\n";
        for (int j = i + 1; j <= 4; ++j) ids << "id p" << i << ".p" << j << " = (" << p.twice_product(i, j) << ")/2;\n";
    }
    const std::regex den(R"(den\(([^,()]+),0,-([0-9]+)\))");
    std::set<std::string> seen;
    for (std::sregex_iterator m(sum.begin(), sum.end(), den), end; m != end; ++m)
        if (seen.insert(m->str()).second)
            ids << "id " << m->str() << " = 1/(" << -p.square((*m)[1]) << ")^" << (*m)[2] << ";\n";
    return ids.str();
}

// The generated files run as written; then, with the substitutions added to
// userWork, on diagrams of the s and t channels and their interference.
TEST_F(AlgebraClients, FormEvaluatesBhabhaAsTheTextbookFormula) {
    if (run_program(dir, {"form", "-v"}).status == 127) GTEST_SKIP() << "FORM is not installed";
    calculate(test_model, {"e1", "E1"}, {"e1", "E1"});
    ASSERT_EQ(write_form(writer_input(), walk), 1);
    const fs::path results = dir / "results";
    const std::string usr = result("usr1.frm"), sum = result("sum1.frm");
    const Command as_written = run_program(results, {"form", "-q", "sum1.frm"});
    ASSERT_EQ(as_written.status, 0) << as_written.out << as_written.err;
    ASSERT_NE(sum.find("Local ANS3 ="), std::string::npos) << sum;  // s-channel, t-channel and their interference
    const RationalPoint points[] = {{10, -3}, {50, -17}, {7, -2}, {9, -8}};
    for (const RationalPoint& p : points) {
        const std::string with_work = with_user_work(usr, form_user_work(sum, substitutions(sum, p)));
        ASSERT_NE(with_work, "") << "no place for the user's work in usr1.frm:\n" << usr;
        std::ofstream(results / "usr1.frm") << with_work;
        const Command run = run_program(results, {"form", "-q", "sum1.frm"});
        ASSERT_EQ(run.status, 0) << run.out << run.err << "\nusr1.frm:\n" << with_work;
        // 2[(s^2+u^2)/t^2 + 2u^2/(s t) + (t^2+u^2)/s^2] over the common denominator s^2 t^2.
        const long s = p.s, t = p.t, u = p.u();
        const long numerator = 2 * ((s * s + u * u) * s * s + 2 * u * u * s * t + (t * t + u * u) * t * t);
        EXPECT_EQ(printed_result(run.out), rational(numerator, s * s * t * t))
            << "s=" << s << " t=" << t << "\n" << run.out << "\nusr1.frm:\n" << with_work;
    }
}

// --- MATHEMATICA through sympy ---------------------------------------------------

// What the parser of sympy 1.11 to 1.14 does not take of symb1.m as
// written (the reader goes on without them; the values need none of them):
//  - a list with its line break before the comma ("{\n a -> 1\n,b -> 2\n}",
//    the layout of the parameters block): IndexError; the reader parses it
//    again with the line breaks removed;
//  - the string "E1" in inParticles: the parser hands the string's text to
//    sympify, where E1 is the exponential integral, and fails on it;
//  - the mass-shell rules "p1/: SC[p1,p1] =0^2" (TagSet): read as
//    Set(p1/SC(p1,p1), 0), a division; the numeric momenta are on shell, so
//    the reader does without them.
// Every note of the reader must concern one of these statements.
const char* const known_troubles[] = {"parameters={", "inParticles = ", "p1/: SC[", "p2/: SC[", "p3/: SC["};

bool known(const std::string& note) {
    const std::size_t quote = note.find('\'');
    if (quote == std::string::npos) return false;
    for (const char* start : known_troubles)
        if (note.compare(quote + 1, std::string(start).size(), start) == 0) return true;
    return false;
}

TEST_F(AlgebraClients, SympyReadsTheMathematicaFileOfMuonPairs) {
    // Debian's python3-sympy belongs to the system interpreter, which another
    // python3 earlier on the PATH may hide.
    std::string python;
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (python.empty() && run_program(dir, {candidate, "-c", "import sympy.parsing.mathematica"}).status == 0)
            python = candidate;
    if (python.empty()) GTEST_SKIP() << "python3 with sympy is not installed";
    calculate(test_model, {"e1", "E1"}, {"e2", "E2"});
    ASSERT_EQ(write_mathematica(writer_input(), walk), 1);
    const double e = *find_parameter_value("EE"), M = *find_parameter_value("Mm");
    physics::PhaseSpacePoints random(20261222);
    std::vector<std::vector<physics::FourVector>> points;
    std::ostringstream input;
    input.precision(17);
    for (double energy : {100.0, 200.0, 500.0})
        for (int n = 0; n < 2; ++n) {
            points.push_back(random.collision(energy, {0, 0, M, M}));
            input << 1;
            for (const physics::FourVector& p : points.back())
                for (double component : p) input << ' ' << component;
            input << '\n';
        }
    const Command run = run_program(dir, {python, std::string(QUORVEL_TEST_DATA) + "/mathematica_reader.py",
                                          "results/symb1.m"},
                                    input.str());
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<double> values;
    std::string notes;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("value ", 0) == 0) {
            values.push_back(std::stod(line.substr(6)));
        } else {
            notes += line + "\n";
            EXPECT_TRUE(known(line)) << "a new trouble of the parser: " << line;
        }
    }
    RecordProperty("parser_notes", notes);
    ASSERT_EQ(values.size(), points.size()) << run.out;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const physics::Mandelstam m = physics::mandelstam(points[k]);
        const double expected = textbook::muon_pair(e, 0, M, m.s, m.t, m.u);
        EXPECT_NEAR(values[k], expected, 1e-10 * expected) << "point " << k << " s=" << m.s << " t=" << m.t;
    }
}

}  // namespace
