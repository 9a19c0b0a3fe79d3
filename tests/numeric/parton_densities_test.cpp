// The parton-density grids against their own files: the values at the
// nodes (read here with a reader of the published layouts), the sum rules,
// the published values at points, no jumps across nodes, the range warnings
// counted at the edges, and the typed error for damaged and missing files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/stage_error.h"
#include "base/work_paths.h"
#include "file_damage.h"
#include "numeric/parton_densities.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

std::string installed(PartonSet set) { return (fs::path(QUORVEL_SHARE) / grid_file_name(set)).string(); }

// Element l - 1 holds line l of the file. A file that cannot be opened gives an empty vector and
// no error here; the layouts then fail on their bounds-checked at() calls.
std::vector<std::string> file_lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line numbers first and last are counted from 1 and both are included; a last beyond the end
// of the file is cut to the file's length. Each line is read only up to its first word that is not
// a number, so trailing text is dropped without notice. For example, (lines, 5, 5) reads lines[4]
// alone.
std::vector<double> numbers_on(const std::vector<std::string>& lines, std::size_t first, std::size_t last)
{
    std::vector<double> numbers;
    for (std::size_t l = first; l <= last && l <= lines.size(); ++l) {
        std::istringstream words(lines[l - 1]);
        for (double v; words >> v;) numbers.push_back(v);
    }
    return numbers;
}

// The CTEQ4M table by its line layout: line 5 holds the counts, lines 8-10 the scale nodes, lines 13-28 the x nodes, lines 30 on
// the grid with x fastest, then Q, then the flavour block.
struct CteqLayout {
    // nx and nt count intervals, not nodes, so there are nx + 1 x nodes and nt + 1 scale nodes.
    // With the delivered header 90, 13, 5 the grid has 91 * 14 * 8 = 10192 values, the 8 being
    // nf_max + 3 flavour blocks.
    int nx = 0, nt = 0, nf_max = 0;
    std::vector<double> q, x, values;

    CteqLayout()
    {
        const std::vector<std::string> lines = file_lines(installed(PartonSet::cteq4m));
        // The counts are read through at(), so a missing or short file ends the constructor with
        // std::out_of_range instead of leaving sizes of zero.
        const std::vector<double> counts = numbers_on(lines, 5, 5);
        nx = static_cast<int>(counts.at(0));
        nt = static_cast<int>(counts.at(1));
        nf_max = static_cast<int>(counts.at(2));
        q = numbers_on(lines, 8, 10);
        x = numbers_on(lines, 13, 28);
        values = numbers_on(lines, 30, lines.size());
    }
    // The set takes s, c and b equal to their antiquarks.
    double at(int parton, int iq, int ix) const
    {
        // Blocks run from parton -nf_max up to 2. With nf_max = 5, parton -5 is block 0, the gluon
        // block 5 and parton 2 block 7; parton 3 has no block of its own and is folded to -3,
        // block 2.
        const int block = (parton >= 3 ? -parton : parton) + nf_max;
        // The flat index has x fastest, then Q, then the block. For nx = 90, nt = 13, the gluon at
        // iq = 1, ix = 2 is (5 * 14 + 1) * 91 + 2 = 6463.
        return values.at(static_cast<std::size_t>((block * (nt + 1) + iq) * (nx + 1) + ix));
    }
};

// The MRS grids by their line layout: 874 lines of eight fields ten wide,
// line 19 n + m at x node n and Q^2 = 5 * 2^m; the columns are x times
// u_v, d_v, g, ubar, cbar, bbar, sbar, dbar.
const double mrs_x[] = {1e-5,  2e-5,  4e-5,  6e-5,  8e-5,  1e-4,  2e-4,  4e-4,  6e-4,  8e-4,  1e-3,  2e-3,
                        4e-3,  6e-3,  8e-3,  1e-2,  2e-2,  4e-2,  6e-2,  8e-2,  0.100, 0.125, 0.150, 0.175,
                        0.200, 0.225, 0.250, 0.275, 0.300, 0.325, 0.350, 0.375, 0.400, 0.425, 0.450, 0.475,
                        0.500, 0.525, 0.550, 0.575, 0.600, 0.65,  0.70,  0.75,  0.80,  0.90,  1.0};
// The files store 46 * 19 = 874 lines, but mrs_x has 47 entries: its last node, x = 1, is not in
// the file, so loops over stored values must stop at mrs_stored_x_nodes.
constexpr int mrs_q2_nodes = 19, mrs_stored_x_nodes = 46;
// Scaling by a power of two is exact, so a test hits each node itself and not a neighbouring
// double. m = 0 gives 5 and m = 18 gives 1310720, the two ends of the grid.
double mrs_q2(int m) { return std::ldexp(5.0, m); }

// The lines are kept as text and a field is converted only when asked for, which keeps this reader
// independent of the MrsGrid it is compared with.
struct MrsLayout {
    std::vector<std::string> lines;
    explicit MrsLayout(PartonSet set) : lines(file_lines(installed(set))) {}
    double field(int n, int m, int column) const
    {
        return std::stod(lines.at(static_cast<std::size_t>(n * mrs_q2_nodes + m)).substr(10 * column, 10));
    }
    // x f of a parton at a node, from the columns.
    double xf(int parton, int n, int m) const
    {
        // Shifts to columns counted from 1, as in the layout description above. The file stores
        // valence and antiquark parts separately, so a full u is column 1 plus column 4 and a full
        // d is column 2 plus column 8.
        const auto c = [&](int column) { return field(n, m, column - 1); };
        switch (parton) {
        case 0: return c(3);
        case 1: return c(1) + c(4);
        case -1: return c(4);
        case 2: return c(2) + c(8);
        case -2: return c(8);
        case 3: case -3: return c(7);
        case 4: case -4: return c(5);
        default: return c(6);
        }
    }
};

MrsGrid mrs_grid(PartonSet set) { return MrsGrid::read(installed(set)); }

// The session's function reads the grids from the installation directory
// (and keeps them for the program run).
class InstalledPartonSets : public ::testing::Test {
protected:
    // The grid functions that go through work_paths find the installed files only after this;
    // tests that call read() with a full path do not need the fixture.
    void SetUp() override { work_paths.install_prefix = std::string(QUORVEL_SHARE) + "/"; }
    void TearDown() override { work_paths = saved_; }

private:
    // The copy is taken while the fixture object is built, which GoogleTest does anew for each
    // test and before SetUp, so it holds the paths as they were before the change. TearDown puts
    // them back for the tests that follow in the same process.
    WorkPaths saved_ = work_paths;
};

// Composite Simpson on each interval between consecutive breakpoints, where
// the interpolations are smooth, so that kinks at the nodes cost nothing.
double integral_over_nodes(const std::function<double(double)>& f, const std::vector<double>& breaks)
{
    // Simpson's rule needs an even number of panels; an odd value here would give the points wrong
    // weights.
    constexpr int panels = 32;
    double sum = 0;
    // Fewer than two breakpoints leave no interval, and the integral is 0.
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double a = breaks[k], h = (breaks[k + 1] - a) / panels;
        double s = f(a) + f(breaks[k + 1]);
        // Inner points weigh 4 at odd and 2 at even i. For f = 1 on an interval of length 1 this
        // gives 2 + 16 * 4 + 15 * 2 = 96, and 96 * h / 3 with h = 1/32 is 1.
        for (int i = 1; i < panels; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
        sum += s * h / 3;
    }
    return sum;
}

// The breakpoints from 1e-5 to 1: 1e-5 and the nodes above it.
std::vector<double> breaks_from(const std::vector<double>& nodes)
{
    // The lower limit is put in by hand and the nodes are filtered strictly above it, so a node at
    // 1e-5 is not doubled and a node at x = 0 drops out. The nodes must already ascend.
    std::vector<double> breaks{1e-5};
    for (const double x : nodes)
        if (x > 1e-5) breaks.push_back(x);
    return breaks;
}

using Density = std::function<double(int parton, double x)>;

// x times the sum of all partons' densities: the density of the momentum fraction.
double momentum(const Density& f, double x)
{
    // The gluon is counted once, being its own antiparticle; the five quark flavours each enter
    // with their antiquark.
    double sum = f(0, x);
    for (int parton = 1; parton <= 5; ++parton) sum += f(parton, x) + f(-parton, x);
    return x * sum;
}

}  // namespace

// Every node above x = 0, where a negative table value comes out as 0.
TEST(PartonDensities, CteqValuesAtTheNodesAreTheTablesNumbers)
{
    const CteqLayout table;
    // These three size checks must hold before the loops, which index table.q and table.x without
    // bounds checks. They also catch a table whose counts do not fit the line ranges of the
    // layout.
    ASSERT_EQ(table.q.size(), static_cast<std::size_t>(table.nt + 1));
    ASSERT_EQ(table.x.size(), static_cast<std::size_t>(table.nx + 1));
    ASSERT_EQ(table.values.size(), static_cast<std::size_t>((table.nx + 1) * (table.nt + 1) * (table.nf_max + 3)));
    const CteqGrid grid = CteqGrid::read(installed(PartonSet::cteq4m));
    PartonDensityWarnings warnings;
    for (int parton = -5; parton <= 5; ++parton)
        for (int iq = 0; iq <= table.nt; ++iq)
            for (int ix = 1; ix <= table.nx; ++ix) {
                // The table may hold small negative numbers from its fit, while the density is cut
                // at zero, so the same cut is applied to the expected value.
                const double expected = std::max(table.at(parton, iq, ix), 0.0);
                // The comparison is exact: at a node the interpolation has to hand back the stored
                // number with no rounding at all. The assertion stops at the first mismatch, since
                // one fault would otherwise repeat over thousands of nodes.
                ASSERT_EQ(grid.density(parton, table.x[ix], table.q[iq], warnings), expected)
                    << "parton " << parton << " x " << table.x[ix] << " Q " << table.q[iq];
            }
}

// The preparation divides by (1 - x)^N and below x = 0.1 maps through
// logarithms, so the node values come back to the rounding of those steps.
TEST(PartonDensities, MrsValuesAtTheNodesAreTheGridsNumbers)
{
    for (const PartonSet set : {PartonSet::mrs_a_prime, PartonSet::mrs_g}) {
        const MrsLayout table(set);
        const MrsGrid grid = mrs_grid(set);
        PartonDensityWarnings warnings;
        for (int parton = -5; parton <= 5; ++parton) {
            for (int n = 0; n < mrs_stored_x_nodes; ++n)
                for (int m = 0; m < mrs_q2_nodes; ++m) {
                    const double expected = table.xf(parton, n, m);
                    // The file holds x f and density() returns f, so the result is multiplied by x
                    // before it is compared.
                    const double found = mrs_x[n] * grid.density(parton, mrs_x[n], mrs_q2(m), warnings);
                    // The relative part covers rounding; the small absolute part keeps nodes whose
                    // stored value is 0 from demanding an exact zero.
                    ASSERT_NEAR(found, expected, 1e-12 * std::abs(expected) + 1e-15)
                        << grid_file_name(set) << " parton " << parton << " x " << mrs_x[n] << " Q^2 " << mrs_q2(m);
                }
            // x = 1 is the node that the file leaves out; the density must vanish there exactly.
            for (int m = 0; m < mrs_q2_nodes; ++m) EXPECT_EQ(grid.density(parton, 1.0, mrs_q2(m), warnings), 0);
        }
        // The loops touch the outermost nodes, 1e-5 and 1 in x, 5 and 1310720 in Q^2, so this also
        // shows that the ends of the range count as inside it.
        EXPECT_TRUE(warnings.noted().empty());
    }
}

// The README's sum rules over 1e-5 < x < 1, to the rounding of its table.
TEST(PartonDensities, SumRulesHold)
{
    const CteqGrid cteq = CteqGrid::read(installed(PartonSet::cteq4m));
    const MrsGrid mrs_a = mrs_grid(PartonSet::mrs_a_prime), mrs_g = mrs_grid(PartonSet::mrs_g);
    PartonDensityWarnings warnings;
    // Both MRS sets share one x grid, so one list of breakpoints serves both.
    const std::vector<double> mrs_breaks = breaks_from({std::begin(mrs_x), std::end(mrs_x)});
    struct Case {
        const char* grid;
        Density f;
        std::vector<double> breaks;
        // A proton has two valence u quarks and one valence d quark, and its momentum fractions
        // add up to 1. The numbers below differ slightly from these because the integrals start at
        // 1e-5 and the table is rounded.
        double u_valence, d_valence, momentum;
        double valence_rounding, momentum_rounding;  // half a unit of the table's last digit
    };
    // The lambdas hold references, so the grids and the warnings have to outlive this list. The
    // scale argument differs between the grids: CteqGrid takes Q, here 1.6, and MrsGrid takes Q^2,
    // here 5.
    const std::vector<Case> cases = {
        {"CTEQ4M at Q = 1.6 GeV", [&](int p, double x) { return cteq.density(p, x, 1.6, warnings); },
         breaks_from(CteqLayout().x), 1.990, 0.997, 1.001, 0.0005, 0.0005},
        {"MRS(A') at Q^2 = 5 GeV^2", [&](int p, double x) { return mrs_a.density(p, x, 5, warnings); }, mrs_breaks,
         1.992, 0.983, 0.9985, 0.0005, 0.00005},
        {"MRS(G) at Q^2 = 5 GeV^2", [&](int p, double x) { return mrs_g.density(p, x, 5, warnings); }, mrs_breaks,
         1.994, 0.984, 0.9982, 0.0005, 0.00005},
    };
    for (const Case& c : cases) {
        // Quark minus antiquark leaves the valence part; the sea cancels in the difference.
        const double u_v = integral_over_nodes([&](double x) { return c.f(1, x) - c.f(-1, x); }, c.breaks);
        const double d_v = integral_over_nodes([&](double x) { return c.f(2, x) - c.f(-2, x); }, c.breaks);
        const double p = integral_over_nodes([&](double x) { return momentum(c.f, x); }, c.breaks);
        EXPECT_NEAR(u_v, c.u_valence, c.valence_rounding) << c.grid;
        EXPECT_NEAR(d_v, c.d_valence, c.valence_rounding) << c.grid;
        EXPECT_NEAR(p, c.momentum, c.momentum_rounding) << c.grid;
    }
    // The scales used are the lowest that each table covers, and the x range starts at 1e-5, so
    // the integrals run along the edges without leaving them.
    EXPECT_TRUE(warnings.noted().empty());
}

// The values the published routines give on these files (to their seven
// digits), through the session's function on the installed grids.
TEST_F(InstalledPartonSets, PublishedValuesAtPoints)
{
    PartonDensityWarnings warnings;
    struct CteqCase {
        double x, q;
        double g, u, d, ubar, dbar, s, c, b;  // f
    };
    const CteqCase cteq_cases[] = {
        {1e-4, 5, 2.769684e+05, 1.278762e+04, 1.271850e+04, 1.261085e+04, 1.262068e+04, 1.029839e+04, 7.981256e+03, 0},
        {0.01, 100, 7.659672e+02, 7.511878e+01, 6.796753e+01, 5.255664e+01, 5.398695e+01, 4.298332e+01, 3.267938e+01,
         2.192157e+01},
        {0.1, 10, 1.201644e+01, 6.419047e+00, 4.027809e+00, 1.036298e+00, 1.384001e+00, 7.499684e-01, 2.898809e-01,
         8.615426e-02},
        {0.5, 91.1876, 2.344049e-02, 2.301668e-01, 4.833764e-02, 7.626231e-04, 2.186087e-03, 9.939398e-04, 5.137311e-04,
         2.272770e-04},
    };
    for (const CteqCase& c : cteq_cases) {
        const auto f = [&](int p) { return parton_density(PartonSet::cteq4m, p, c.x, c.q, warnings); };
        // The order here must match that of expected below, since values are paired by position;
        // the index k in a failure message counts along this order.
        const double found[] = {f(0), f(1), f(2), f(-1), f(-2), f(3), f(4), f(5)};
        const double expected[] = {c.g, c.u, c.d, c.ubar, c.dbar, c.s, c.c, c.b};
        // The tolerance is purely relative, so the b density listed as 0 at x = 1e-4, Q = 5 has to
        // come out as exactly 0.
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(found[k], expected[k], 1e-6 * std::abs(expected[k])) << "CTEQ4M x " << c.x << " Q " << c.q << " value " << k;
    }

    struct MrsCase {
        PartonSet set;
        double x, q2;
        // These are x f with the valence parts listed apart, unlike the CTEQ cases, which list f
        // of whole partons. The b value at x = 0.05, Q^2 = 7 is negative and is expected as such:
        // MRS results are not cut at zero as the CTEQ ones are.
        double u_valence, d_valence, ubar, dbar, s, c, b, g;  // x f
    };
    const MrsCase mrs_cases[] = {
        {PartonSet::mrs_a_prime, 3e-4, 30, 2.993648e-02, 2.379168e-02, 1.055066e+00, 1.059337e+00, 7.280672e-01,
         4.361717e-01, 5.282632e-02, 1.836584e+01},
        {PartonSet::mrs_a_prime, 0.05, 7, 3.931692e-01, 2.151217e-01, 1.701845e-01, 2.131024e-01, 1.000102e-01,
         1.950325e-02, -6.197923e-06, 2.010271e+00},
        {PartonSet::mrs_a_prime, 0.013, 100, 2.284654e-01, 1.292649e-01, 3.713097e-01, 3.954325e-01, 2.496695e-01,
         1.319794e-01, 4.812533e-02, 5.225924e+00},
        {PartonSet::mrs_a_prime, 0.33, 1e4, 3.083915e-01, 8.952610e-02, 4.713253e-03, 9.463121e-03, 4.336843e-03,
         1.829300e-03, 9.014990e-04, 8.133132e-02},
        {PartonSet::mrs_g, 3e-4, 30, 2.792440e-02, 2.251682e-02, 1.122975e+00, 1.126411e+00, 8.556652e-01,
         6.197499e-01, 9.050929e-02, 2.834685e+01},
        {PartonSet::mrs_g, 0.05, 7, 3.978847e-01, 2.191840e-01, 1.665475e-01, 2.117720e-01, 9.841486e-02,
         1.866874e-02, -6.197923e-06, 1.719191e+00},
        {PartonSet::mrs_g, 0.013, 100, 2.308961e-01, 1.304618e-01, 3.719298e-01, 3.964676e-01, 2.487094e-01,
         1.293186e-01, 4.987418e-02, 5.117377e+00},
        {PartonSet::mrs_g, 0.33, 1e4, 3.057913e-01, 8.780251e-02, 4.726103e-03, 8.991188e-03, 4.194912e-03,
         1.753574e-03, 8.715169e-04, 7.798115e-02},
    };
    for (const MrsCase& c : mrs_cases) {
        // parton_density takes Q for every set, so the root of the listed Q^2 is passed.
        const auto xf = [&](int p) { return c.x * parton_density(c.set, p, c.x, std::sqrt(c.q2), warnings); };
        const double found[] = {xf(1) - xf(-1), xf(2) - xf(-2), xf(-1), xf(-2), xf(3), xf(4), xf(5), xf(0)};
        const double expected[] = {c.u_valence, c.d_valence, c.ubar, c.dbar, c.s, c.c, c.b, c.g};
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(found[k], expected[k], 1e-6 * std::abs(expected[k]))
                << grid_file_name(c.set) << " x " << c.x << " Q^2 " << c.q2 << " value " << k;
        // s, c and b equal their antiquarks.
        for (int p = 3; p <= 5; ++p) EXPECT_EQ(xf(p), xf(-p));
    }
    EXPECT_TRUE(warnings.noted().empty());
}

namespace {

// Whether f is continuous at u: its change across a tiny step around u
// (a relative 1e-9) shrinks with the step like that of a function with a
// slope, to a twentieth of its change across a step a hundred times wider.
// A jump would stay the same across both; a zero stretch changes by nothing.
void expect_no_jump(const std::function<double(double)>& f, double u, const std::string& where)
{
    const auto change = [&](double step) { return std::abs(f(u * (1 + step)) - f(u * (1 - step))); };
    // For a function with a slope the narrow step changes f by about 1/100 of the wide one, well
    // under the limit of 1/20; across a jump the ratio is near 1 and the check fails. A mere kink
    // passes. The last term allows for rounding where f is almost flat.
    EXPECT_LE(change(1e-9), 0.05 * change(1e-7) + 1e-12 * std::abs(f(u))) << where << " at " << u;
}

// The points where an interpolation may change its nodes: the nodes and the
// midpoints between them.
std::vector<double> nodes_and_midpoints(const std::vector<double>& nodes)
{
    // The last node itself is not included, only the midpoint before it: nodes 1, 2, 4 give 1,
    // 1.5, 2, 3.
    std::vector<double> points;
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
        points.push_back(nodes[k]);
        points.push_back((nodes[k] + nodes[k + 1]) / 2);
    }
    return points;
}

}  // namespace

// One variable is held at a few fixed values while the other is probed at each node and midpoint,
// for both grid kinds and all partons. Points next to the table's ends are left out, because the
// probe steps to both sides and would fall into the clamped or extrapolated region.
TEST(PartonDensities, NoJumpsAcrossNodes)
{
    PartonDensityWarnings warnings;
    const CteqLayout table;
    const CteqGrid cteq = CteqGrid::read(installed(PartonSet::cteq4m));
    // x from the first node above Xmin to the last below 1, Q inside [Qini, Qmax].
    const std::vector<double> cteq_x(table.x.begin() + 2, table.x.end() - 1);
    // Dropping the first and last scale node keeps the steps around each probed point between Qini
    // and Qmax.
    const std::vector<double> cteq_q(table.q.begin() + 1, table.q.end() - 1);
    for (int parton = -5; parton <= 5; ++parton) {
        const std::string name = "CTEQ4M parton " + std::to_string(parton);
        for (const double q : {1.7, 4.0, 50.0, 3000.0})
            for (const double x : nodes_and_midpoints(cteq_x))
                expect_no_jump([&](double u) { return cteq.density(parton, u, q, warnings); }, x,
                               name + " Q " + std::to_string(q) + ", in x");
        for (const double x : {2e-5, 3e-3, 0.15, 0.7})
            for (const double q : nodes_and_midpoints(cteq_q))
                expect_no_jump([&](double u) { return cteq.density(parton, x, u, warnings); }, q,
                               name + " x " + std::to_string(x) + ", in Q");
    }

    std::vector<double> mrs_inner_q2;
    // m runs from 1 to 17, leaving out the end nodes 5 and 1310720, where one side of the step
    // would be out of range.
    for (int m = 1; m + 1 < mrs_q2_nodes; ++m) mrs_inner_q2.push_back(mrs_q2(m));
    const std::vector<double> mrs_inner_x(std::begin(mrs_x) + 1, std::end(mrs_x) - 1);
    for (const PartonSet set : {PartonSet::mrs_a_prime, PartonSet::mrs_g}) {
        const MrsGrid mrs = mrs_grid(set);
        for (int parton = -5; parton <= 5; ++parton) {
            const std::string name = std::string(grid_file_name(set)) + " parton " + std::to_string(parton);
            for (const double q2 : {7.0, 300.0, 5e4})
                for (const double x : nodes_and_midpoints(mrs_inner_x))
                    expect_no_jump([&](double u) { return mrs.density(parton, u, q2, warnings); }, x,
                                   name + " Q^2 " + std::to_string(q2) + ", in x");
            // x = 0.1 is included because the interpolation changes its mapping there, so the Q^2
            // dependence is also checked right at that boundary.
            for (const double x : {3e-5, 0.05, 0.1, 0.42})
                for (const double q2 : nodes_and_midpoints(mrs_inner_q2))
                    expect_no_jump([&](double u) { return mrs.density(parton, x, u, warnings); }, q2,
                                   name + " x " + std::to_string(x) + ", in Q^2");
        }
    }
    // Confirms that no probe left the tables; a clamped side would be flat and could hide a jump.
    EXPECT_TRUE(warnings.noted().empty());
}

// Each range warning at its edge: counted once with its text, the clamped
// point giving the value at the edge, which itself warns of nothing.
TEST_F(InstalledPartonSets, RangeWarningsAtTheEdges)
{
    // Grids read directly are needed beside the session's function, because parton_density moves
    // some points back into range before the table sees them, and the table's own handling would
    // then never be reached.
    const CteqGrid cteq = CteqGrid::read(installed(PartonSet::cteq4m));
    const MrsGrid mrs = mrs_grid(PartonSet::mrs_g);
    using Call = std::function<double(PartonDensityWarnings&)>;
    // Packs a call to be run later with whichever warning counter it is given. The arguments are
    // captured by value, since the returned lambda outlives them.
    const auto session = [](PartonSet set, int parton, double x, double q) -> Call {
        return [=](PartonDensityWarnings& w) { return parton_density(set, parton, x, q, w); };
    };
    const PartonSet cteq4m = PartonSet::cteq4m, mrs_a = PartonSet::mrs_a_prime, mrs_g = PartonSet::mrs_g;
    struct Case {
        const char* what;
        Call beyond;
        Call edge;  // empty where the point is extrapolated
        // A pointer to member names which counter the call should raise, so one loop can check
        // every kind.
        RangeWarning PartonDensityWarnings::*kind;  // nullptr: no warning
        const char* text;
    };
    // The same excess can end differently by route. Through the session, CTEQ at Q = 2e4 is
    // lowered to 1e4; asked directly, the table extrapolates and raises another counter. The
    // session lifts a low MRS scale to Q = 2.25, whose square 5.0625 lies just above the grid's
    // lowest 5, without a warning. Q = 2000 squares to 4e6, above 1310720.
    const Case cases[] = {
        {"CTEQ4M Q above 10^4 GeV", session(cteq4m, 0, 0.01, 2e4), session(cteq4m, 0, 0.01, 1e4),
         &PartonDensityWarnings::cteq_scale_lowered, "WARNING: QCD-Scale =20000.000000, IMPROVED TO 10^4 GeV"},
        {"CTEQ4M x below 1e-5", session(cteq4m, 1, 1e-7, 10), session(cteq4m, 1, 1e-5, 10), nullptr, ""},
        {"CTEQ4M Q below Qini", session(cteq4m, 0, 0.01, 1.0), {}, &PartonDensityWarnings::cteq_q_below_qini,
         "WARNING: Q < Qini, extrapolation used; Q=1.000000, Qini =1.600000"},
        {"CTEQ table x below Xmin", [&](auto& w) { return cteq.density(0, 5e-6, 10, w); }, {},
         &PartonDensityWarnings::cteq_x_below_xmin,
         "WARNING: X < Xmin, extrapolation used; X=0.000005, Xmin =0.000010"},
        {"CTEQ table Q above Qmax", [&](auto& w) { return cteq.density(0, 0.01, 2e4, w); }, {},
         &PartonDensityWarnings::cteq_q_above_qmax,
         "WARNING: Q > Qmax, extrapolation used; Q=20000.000000, Qmax =10000.000000"},
        {"CTEQ table x above 1", [&](auto& w) { return cteq.density(1, 1.5, 10, w); }, [](auto&) { return 0.0; },
         nullptr, ""},
        {"MRS Q below 2.25 GeV", session(mrs_a, 0, 0.01, 1.0), session(mrs_a, 0, 0.01, 2.25), nullptr, ""},
        {"MRS x below 1e-5", session(mrs_a, 1, 1e-7, 10), session(mrs_a, 1, 1e-5, 10), nullptr, ""},
        {"MRS x above 1", session(mrs_a, 2, 1.5, 10), session(mrs_a, 2, 1.0, 10),
         &PartonDensityWarnings::mrs_x_out_of_range, "WARNING:  X  VALUE IS OUT OF RANGE"},
        {"MRS Q^2 above 1310720 GeV^2", session(mrs_g, 0, 0.01, 2000),
         [&](auto& w) { return mrs.density(0, 0.01, 1310720, w); }, &PartonDensityWarnings::mrs_q2_out_of_range,
         "WARNING: Q^2 VALUE IS OUT OF RANGE"},
        {"MRS grid Q^2 below 5 GeV^2", [&](auto& w) { return mrs.density(-1, 0.2, 4.99, w); },
         [&](auto& w) { return mrs.density(-1, 0.2, 5, w); }, &PartonDensityWarnings::mrs_q2_out_of_range,
         "WARNING: Q^2 VALUE IS OUT OF RANGE"},
        {"MRS grid x below 1e-5", [&](auto& w) { return mrs.density(0, 9.99e-6, 10, w); },
         [&](auto& w) { return mrs.density(0, 1e-5, 10, w); }, &PartonDensityWarnings::mrs_x_out_of_range,
         "WARNING:  X  VALUE IS OUT OF RANGE"},
    };
    for (const Case& c : cases) {
        PartonDensityWarnings warnings;
        const double value = c.beyond(warnings);
        if (c.kind) {
            // Exactly one kind may be noted, so a point that also set off a second warning fails
            // here, before the expected counter is looked at.
            ASSERT_EQ(warnings.noted().size(), 1u) << c.what;
            EXPECT_EQ((warnings.*c.kind).count, 1) << c.what;
            EXPECT_EQ((warnings.*c.kind).first_text, c.text) << c.what;
        } else {
            EXPECT_TRUE(warnings.noted().empty()) << c.what;
        }
        // An empty std::function tests as false, which skips the comparison for extrapolated
        // points.
        if (c.edge) {
            PartonDensityWarnings at_edge;
            // Equality is exact because a clamped point is evaluated at the edge itself. A
            // separate counter is used so that the warning from beyond the edge does not mix with
            // what the edge reports.
            EXPECT_EQ(value, c.edge(at_edge)) << c.what;
            EXPECT_TRUE(at_edge.noted().empty()) << c.what;
        }
    }
}

TEST_F(InstalledPartonSets, WarningsAreCountedAndTheFirstTextKept)
{
    PartonDensityWarnings warnings;
    // Three scales above 10^4 GeV raise one counter to 3; its text must keep naming the first,
    // 20000.
    for (const double q : {2e4, 3e4, 5e4}) parton_density(PartonSet::cteq4m, 0, 0.1, q, warnings);
    // Q = 1.2 lies below Qini = 1.6 and raises a different counter, while Q = 50 on the next line
    // is in range and must raise none.
    parton_density(PartonSet::cteq4m, 0, 0.1, 1.2, warnings);
    parton_density(PartonSet::cteq4m, 0, 0.1, 50, warnings);
    EXPECT_EQ(warnings.cteq_scale_lowered.count, 3);
    EXPECT_EQ(warnings.cteq_scale_lowered.first_text, "WARNING: QCD-Scale =20000.000000, IMPROVED TO 10^4 GeV");
    EXPECT_EQ(warnings.cteq_q_below_qini.count, 1);
    // noted() is compared by address and order: it has to point at the members of this very
    // object, the lowered scale before the low Q, and leave out the kinds that did not occur.
    const std::vector<const RangeWarning*> expected = {&warnings.cteq_scale_lowered, &warnings.cteq_q_below_qini};
    EXPECT_EQ(warnings.noted(), expected);
}

namespace {

std::string text_of(const std::string& path)
{
    const file_damage::Bytes bytes = file_damage::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The text with its first `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // A pattern that is not found is recorded as a failure, because the case would otherwise run
    // on an undamaged file. EXPECT is used since ASSERT cannot return from a function with a
    // result; the text then goes back unchanged.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The grid that was read is thrown away; callers only care whether reading throws.
void read_grid(PartonSet set, const std::string& path)
{
    if (set == PartonSet::cteq4m)
        CteqGrid::read(path);
    else
        MrsGrid::read(path);
}

}  // namespace

TEST(PartonDensities, DamagedAndMissingFilesGiveTheTypedError)
{
    const WorkDirectory work("parton_grids");
    const std::string cteq = text_of(installed(PartonSet::cteq4m)), mrs = text_of(installed(PartonSet::mrs_a_prime));
    // The line break is kept, so appending this adds one complete, well-formed line and the only
    // damage is the count.
    const std::string first_mrs_line = mrs.substr(0, mrs.find('\n') + 1);
    // Takes the first 800 lines with their line breaks, so the cut falls between lines and each
    // remaining line is still whole.
    std::string mrs_800_lines;
    for (std::size_t at = 0, line = 0; line < 800; ++line, at = mrs.find('\n', at) + 1)
        mrs_800_lines += mrs.substr(at, mrs.find('\n', at) + 1 - at);
    struct Case {
        const char* what;
        PartonSet set;
        std::string text;
        const char* problem;  // a part of what the error says
    };
    const Case cases[] = {
        {"CTEQ cut in the grid", PartonSet::cteq4m, cteq.substr(0, cteq.size() / 2), "grid values where"},
        {"CTEQ cut in the header", PartonSet::cteq4m, cteq.substr(0, 200), "it ends before"},
        {"CTEQ empty", PartonSet::cteq4m, "", "it ends before its title"},
        {"CTEQ NX one too large", PartonSet::cteq4m, replaced(cteq, "   90   13    5", "   91   13    5"),
         "line 29 holds \"Parton\" where an x node belongs"},
        {"CTEQ NT one too small", PartonSet::cteq4m, replaced(cteq, "   90   13    5", "   90   12    5"),
         "line 10 holds more than Qini, Qmax and the NT + 1 scale nodes"},
        {"CTEQ NfMx far too large", PartonSet::cteq4m, replaced(cteq, "   90   13    5", "   90   13   99"),
         "are out of range"},
        {"CTEQ NX not a whole number", PartonSet::cteq4m, replaced(cteq, "   90   13", "  9.0   13"),
         "where the count NX belongs"},
        {"CTEQ a grid value not a number", PartonSet::cteq4m, replaced(cteq, " 5.80147E-07", " 5.80l47E-07"),
         "line 1728 holds \"5.80l47E-07\" where a grid value belongs"},
        {"CTEQ x nodes not ascending", PartonSet::cteq4m,
         replaced(cteq, "1.24433E-05 1.54836E-05", "1.54836E-05 1.24433E-05"), "x nodes are not ascending"},
        {"CTEQ a grid value too many", PartonSet::cteq4m, cteq + " 1.00000E+00\n",
         "more grid values than NX, NT and NfMx call for 10192"},
        {"CTEQ Lambda zero", PartonSet::cteq4m, replaced(cteq, "0.2020", "0.0000"), "Lambda"},
        {"MRS cut at a line", PartonSet::mrs_a_prime, mrs_800_lines, "it holds 800 lines of the grid where 874 belong"},
        {"MRS cut in a line", PartonSet::mrs_a_prime, mrs.substr(0, 81 * 100 + 35),
         "line 101 holds 4 numbers where eight belong"},
        {"MRS a line too many", PartonSet::mrs_a_prime, mrs + first_mrs_line, "more than the 874 lines"},
        {"MRS not a number", PartonSet::mrs_a_prime, replaced(mrs, "   0.00341", "   0.0034l"),
         "line 1 holds \"0.0034l\" where a number belongs"},
        {"MRS no logarithm below x = 0.1", PartonSet::mrs_a_prime, replaced(mrs, "  16.34894", "   0.00000"),
         "line 1 column 3 is not positive"},
    };
    const std::string path = work.path() / "grid";
    for (const Case& c : cases) {
        // Every case overwrites the same file, so nothing of the previous damage remains.
        file_damage::write_bytes(path, file_damage::Bytes(c.text.begin(), c.text.end()));
        try {
            read_grid(c.set, path);
            // Without this line a reader that accepted the damaged file would pass the case
            // unnoticed.
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const DamagedFile& damage) {
            EXPECT_EQ(damage.file, path) << c.what;
            // Only a part of the message is compared, and the full text is printed when it does
            // not match.
            EXPECT_NE(damage.problem.find(c.problem), std::string::npos) << c.what << ": " << damage.problem;
        }
    }
    for (const PartonSet set : {PartonSet::cteq4m, PartonSet::mrs_g}) {
        // The cases above write only to the name "grid", so a file with the set's own name does
        // not exist in the work directory.
        const std::string missing = (work.path() / grid_file_name(set)).string();
        try {
            read_grid(set, missing);
            ADD_FAILURE() << missing << " read without an error";
        } catch (const DamagedFile& damage) {
            EXPECT_EQ(damage.file, missing);
            EXPECT_EQ(damage.problem, "the file is missing");
        }
    }
}

// Seeded damage of both kinds of grid: every damaged file is read or
// refused with the typed error, and a grid read from one evaluates without
// reading outside its tables (which the sanitizer build watches).
TEST(PartonDensities, SeededDamageIsReadOrRefused)
{
    const WorkDirectory work("parton_grid_damage");
    const std::string path = work.path() / "grid";
    for (const PartonSet set : {PartonSet::cteq4m, PartonSet::mrs_a_prime}) {
        const file_damage::Bytes original = file_damage::read_bytes(installed(set));
        for (const file_damage::Damage& d : file_damage::damages(original.size(), 20240601, 150)) {
            file_damage::write_bytes(path, file_damage::damaged(original, d));
            // The counter is only there to satisfy the call: damaged nodes may move the range
            // limits, so warnings are neither expected nor forbidden.
            PartonDensityWarnings warnings;
            try {
                if (set == PartonSet::cteq4m) {
                    const CteqGrid grid = CteqGrid::read(path);
                    // The values are ignored; the point is the table lookup at the low end, in the
                    // middle and at x = 1, the last node, where an index one too high would show.
                    // The third argument, 20, is Q here and Q^2 for the MRS grid below.
                    for (const double x : {1e-5, 0.3, 1.0}) grid.density(1, x, 20, warnings);
                } else {
                    const MrsGrid grid = MrsGrid::read(path);
                    for (const double x : {1e-5, 0.3, 1.0}) grid.density(1, x, 20, warnings);
                }
            } catch (const DamagedFile& damage) {
                EXPECT_EQ(damage.file, path) << file_damage::describe(d);
            } catch (const std::exception& other) {
                // Any other exception means that damage got past the reader's own checks. It is
                // recorded with the description of the damage, and the loop goes on to the next
                // one.
                ADD_FAILURE() << grid_file_name(set) << " " << file_damage::describe(d) << ": " << other.what();
            }
        }
    }
}
