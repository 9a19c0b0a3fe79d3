// The reader of LHAPDF6 sets: the CTEQ4M table converted by the tests' own
// converter and read back (the table's values at the knots, agreement with
// the CTEQ4 interpolation between them, the sum rules), small sets whose
// densities are linear in (log x, log Q^2) and so interpolated exactly
// (subgrid boundaries, too few Q knots, the edge rules), the set's alpha_s,
// the search for a set, and damaged sets, which give their
// message and leave the beam without a structure function.
#include "numeric/lhapdf_grid.h"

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
#include "cteq_as_lhapdf.h"
#include "file_damage.h"
#include "numeric/qcd_coupling.h"
#include "numeric/structure_functions.h"
#include "numeric/util/simpson.h"
#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

const CteqGrid& cteq4m()
{
    static const CteqGrid grid = CteqGrid::read(std::string(QUORVEL_SHARE) + "/cteq4m.tbl");
    return grid;
}

// The converted CTEQ4M set, written once and read once for the tests here.
class ConvertedCteq : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new WorkDirectory("lhapdf_converted");
        cteq_as_lhapdf::write_set(directory->path(), "CTEQ4M_converted", cteq_as_lhapdf::set_text(cteq4m()));
        member = new LhapdfMember(
            LhapdfMember::read((directory->path() / "CTEQ4M_converted").string(), "CTEQ4M_converted", 0));
    }
    static void TearDownTestSuite()
    {
        delete member;
        delete directory;
    }
    static WorkDirectory* directory;
    static LhapdfMember* member;
    PartonDensityWarnings warnings;
};
WorkDirectory* ConvertedCteq::directory = nullptr;
LhapdfMember* ConvertedCteq::member = nullptr;

const int partons[] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

TEST_F(ConvertedCteq, KnotsGiveTheTablesValues)
{
    const std::vector<double>& x = cteq4m().x_nodes();
    const std::vector<double>& q = cteq4m().q_nodes();
    for (std::size_t ix = 1; ix < x.size(); ++ix)
        for (std::size_t iq = 0; iq < q.size(); ++iq)
            for (int id : cteq_as_lhapdf::pdg_ids()) {
                const double table = cteq4m().node_value(cteq_as_lhapdf::table_parton(id), ix, iq);
                ASSERT_EQ(member->xf(id, x[ix], q[iq], warnings), x[ix] * table)
                    << "id " << id << " at x = " << x[ix] << ", Q = " << q[iq];
            }
    EXPECT_TRUE(warnings.noted().empty());
    EXPECT_EQ(member->x_min(), x[1]);
    EXPECT_EQ(member->q_max(), q.back());
}

// Between the knots the two interpolations differ (cubic Hermite in
// log x and log Q^2 against quadratics in x and ln Q) by terms of the
// third order in the knot spacing: the table's scale knots lie 0.25 to
// 1.3 apart in ln Q.  At the middles of the knot intervals the difference
// stays below 1 % up to x = 0.5 and below 2 % up to x = 0.75, where the
// densities fall fast; c and b in the first interval above their
// threshold, where they rise from zero like ln(Q/m), differ by up to 4 %.
TEST_F(ConvertedCteq, BetweenKnotsAgreesWithTheCteqInterpolation)
{
    const std::vector<double>& x = cteq4m().x_nodes();
    const std::vector<double>& q = cteq4m().q_nodes();
    double worst = 0, worst_at_threshold = 0;
    for (std::size_t ix = 2; ix + 1 < x.size() && x[ix + 1] < 0.75; ++ix)
        for (std::size_t iq = 0; iq + 1 < q.size(); ++iq) {
            const double at_x = std::sqrt(x[ix] * x[ix + 1]), at_q = std::sqrt(q[iq] * q[iq + 1]);
            for (int parton : partons) {
                const double expected = cteq4m().density(parton, at_x, at_q, warnings);
                if (expected < 1e-3) continue;  // a heavy flavour at its threshold
                const double found = member->density(parton, at_x, at_q, warnings);
                const double difference = std::fabs(found / expected - 1);
                const bool at_threshold =
                    (std::abs(parton) == 4 && q[iq] == 1.6) || (std::abs(parton) == 5 && q[iq] == 5);
                const double allowed = at_threshold ? 0.05 : at_x < 0.5 ? 0.015 : 0.025;
                EXPECT_LT(difference, allowed) << "parton " << parton << " at x = " << at_x << ", Q = " << at_q
                                               << ": " << found << " against " << expected;
                double& largest = at_threshold ? worst_at_threshold : worst;
                largest = std::max(largest, difference);
            }
        }
    std::printf("largest relative difference to CTEQ4M between knots: %.2e, c and b at threshold %.2e\n", worst,
                worst_at_threshold);
}

// The integrals over 1e-5 < x < 1 in y = ln x, on each knot interval
// (where the interpolation is smooth) to 1e-7.
double integral_over_x(const std::function<double(double)>& xf)
{
    const std::vector<double>& x = cteq4m().x_nodes();
    double sum = 0;
    for (std::size_t ix = 1; ix + 1 < x.size(); ++ix)
        sum += simpson_integral([&](double y, int&) { return xf(std::exp(y)); }, std::log(x[ix]), std::log(x[ix + 1]),
                                1e-7);
    return sum;
}

// The valence numbers u - ubar = 2 and d - dbar = 1 and the momentum sum 1
// hold through the converted grid as they do through the table (to 1.5 %
// over 1e-5 < x < 1: the table's own 1.990, 0.997 and 1.001 at 1.6 GeV,
// 1.98 for u at 1000 GeV), and the two agree to 3e-3, the interpolation
// difference averaged over x.
TEST_F(ConvertedCteq, SumRulesHold)
{
    for (const double scale : {1.6, 10.0, 100.0, 1000.0}) {
        const auto sums = [&](const std::function<double(int, double)>& f) {
            const double u = integral_over_x([&](double x) { return x * (f(1, x) - f(-1, x)); });
            const double d = integral_over_x([&](double x) { return x * (f(2, x) - f(-2, x)); });
            const double momentum = integral_over_x([&](double x) {
                double sum = 0;
                for (int parton : partons) sum += x * f(parton, x);
                return x * sum;
            });
            return std::array<double, 3>{u, d, momentum};
        };
        const auto grid = sums([&](int p, double x) { return member->density(p, x, scale, warnings); });
        const auto table = sums([&](int p, double x) { return cteq4m().density(p, x, scale, warnings); });
        const std::array<double, 3> expected = {2, 1, 1};
        const char* const names[] = {"u valence", "d valence", "momentum"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(grid[k], expected[k], 0.015 * expected[k]) << names[k] << " at Q = " << scale;
            EXPECT_NEAR(grid[k], table[k], 3e-3 * expected[k]) << names[k] << " at Q = " << scale;
        }
    }
}

// The set's alpha_s: the file's values at its knots, the upper piece at
// the repeated threshold knot, the one-loop curve it tabulates to 1e-3
// between knots, frozen beyond; chosen for the QCD coupling until the
// session's defaults come back.
TEST_F(ConvertedCteq, AlphaSIsTheSetsTable)
{
    ASSERT_TRUE(member->alpha_s());
    const LhapdfAlphaS& alpha = *member->alpha_s();
    const std::vector<double>& knots = cteq_as_lhapdf::alpha_s_knots();
    const std::vector<double> values = cteq_as_lhapdf::alpha_s_values();
    for (std::size_t k = 0; k < knots.size(); ++k) {
        if (k + 1 < knots.size() && knots[k + 1] == knots[k]) continue;  // the upper piece holds at the threshold
        EXPECT_EQ(alpha.value(knots[k]), values[k]) << knots[k];
    }
    for (const double q : {2.0, 4.5, 7.0, 50.0, 3000.0})
        EXPECT_NEAR(alpha.value(q), cteq_as_lhapdf::one_loop_alpha_s(q, q > 5), 1e-3 * alpha.value(q)) << q;
    EXPECT_EQ(alpha.value(1), alpha.value(1.6));
    EXPECT_EQ(alpha.value(1e5), alpha.value(1e4));

    qcd.use_set_coupling(member);
    EXPECT_EQ(alpha_s(91.187), alpha.value(91.187));
    qcd_defaults();
    EXPECT_EQ(qcd.set_coupling(), nullptr);
    EXPECT_NE(alpha_s(91.187), alpha.value(91.187));
}

// ---- small sets ----

// x f = (1 + k/10) (5 + 0.3 ln x + 0.2 ln Q^2) + offset of the subgrid for
// the k-th flavour: linear in (ln x, ln Q^2), which the Hermite cubics with
// difference-quotient slopes reproduce exactly.
double linear_xf(std::size_t k, double x, double q, double offset)
{
    return (1 + 0.1 * static_cast<double>(k)) * (5 + 0.3 * std::log(x) + 0.2 * std::log(q * q)) + offset;
}

struct Subgrid {
    std::vector<double> x, q;
    double offset = 0;
    // The values when not linear_xf: of (x, Q), the same for every flavour.
    std::function<double(double, double)> values;
};

std::string numbers(const std::vector<double>& values)
{
    std::string text;
    for (const double v : values) text += (text.empty() ? "" : " ") + cteq_as_lhapdf::exact(v);
    return text;
}

// A set "Small" of the flavours 1, 2 and 21 in directory/Small.
void write_small_set(const fs::path& directory, const std::vector<Subgrid>& subgrids,
                     const std::string& info_extra = "")
{
    std::string member = "PdfType: central\n---\n";
    for (const Subgrid& g : subgrids) {
        member += numbers(g.x) + "\n" + numbers(g.q) + "\n1 2 21\n";
        for (const double x : g.x)
            for (const double q : g.q) {
                std::vector<double> row;
                for (std::size_t k = 0; k < 3; ++k)
                    row.push_back(g.values ? g.values(x, q) : linear_xf(k, x, q, g.offset));
                member += numbers(row) + "\n";
            }
        member += "---\n";
    }
    cteq_as_lhapdf::write_set(directory, "Small",
                              {"Format: lhagrid1\nNumMembers: 1\nFlavors: [1, 2, 21]\n" + info_extra, member});
}

LhapdfMember read_small(const fs::path& directory)
{
    return LhapdfMember::read((directory / "Small").string(), "Small", 0);
}

const std::vector<double> small_x = {1e-3, 1e-2, 0.05, 0.2, 0.5, 1};

TEST(LhapdfSmallSets, SubgridsMeetAtTheirBoundaryWhereTheUpperOneHolds)
{
    const WorkDirectory work("lhapdf_subgrids");
    write_small_set(work.path(), {{small_x, {1, 1.5, 2.2, 3, 5}, 0, {}}, {small_x, {5, 8, 20, 50, 100}, 1, {}}});
    const LhapdfMember set = read_small(work.path());
    PartonDensityWarnings warnings;
    struct Case {
        double x, q, offset;
    };
    for (const Case& c : std::vector<Case>{{0.003, 1.2, 0}, {0.1, 4.99, 0}, {0.1, 5, 1}, {0.7, 33, 1}, {1e-3, 100, 1}})
        for (std::size_t k = 0; k < 3; ++k) {
            const int id = k == 2 ? 21 : static_cast<int>(k) + 1;
            EXPECT_NEAR(set.xf(id, c.x, c.q, warnings), linear_xf(k, c.x, c.q, c.offset), 1e-12)
                << "id " << id << " at x = " << c.x << ", Q = " << c.q;
        }
    EXPECT_EQ(set.xf(0, 0.1, 5, warnings), set.xf(21, 0.1, 5, warnings));  // the gluon as 0
    EXPECT_EQ(set.xf(3, 0.1, 5, warnings), 0);                            // a flavour the set does not hold
    EXPECT_NEAR(set.density(1, 0.1, 10, warnings), linear_xf(1, 0.1, 10, 1) / 0.1, 1e-11);  // u is PDG 2
    EXPECT_TRUE(warnings.noted().empty());
}

TEST(LhapdfSmallSets, TooFewQKnotsForACubicGiveLinearInLogQSquared)
{
    const WorkDirectory work("lhapdf_linear");
    const auto curved = [](double, double q) { return std::pow(std::log(q * q), 2); };
    write_small_set(work.path(), {{small_x, {2, 4, 8}, 0, curved}});
    PartonDensityWarnings warnings;
    const double between = read_small(work.path()).xf(21, 0.1, std::sqrt(8.0), warnings);
    EXPECT_NEAR(between, (curved(0, 2) + curved(0, 4)) / 2, 1e-12);
}

// Beyond the grid by the set's Extrapolator (continuation when it names
// none), each kind of range warning counted.
TEST(LhapdfSmallSets, EdgesFollowTheSetsRule)
{
    const WorkDirectory work("lhapdf_edges");
    const std::vector<double> q = {2, 4, 8, 16, 100};
    // Continuation: ln(x f) linear in ln x through the two lowest knots.
    const double low = linear_xf(2, 1e-3, 10, 0), next = linear_xf(2, 1e-2, 10, 0);
    const double continued = std::exp(std::log(low) + (std::log(1e-5) - std::log(1e-3)) /
                                                          (std::log(1e-2) - std::log(1e-3)) *
                                                          (std::log(next) - std::log(low)));
    struct Case {
        const char* rule;
        double x, q, expected;
    };
    const std::vector<Case> cases = {
        {"", 1e-5, 10, continued},
        {"continuation", 1e-5, 10, continued},
        {"continuation", 0.1, 1, linear_xf(2, 0.1, 2, 0)},
        {"continuation", 0.1, 1000, linear_xf(2, 0.1, 100, 0)},
        {"nearest", 1e-5, 10, low},
        {"nearest", 1e-5, 1000, linear_xf(2, 1e-3, 100, 0)},
        {"error", 1e-5, 10, 0},
        {"error", 0.1, 1000, 0},
    };
    for (const Case& c : cases) {
        const std::string rule = c.rule;
        write_small_set(work.path(), {{small_x, q, 0, {}}}, rule.empty() ? "" : "Extrapolator: " + rule + "\n");
        PartonDensityWarnings warnings;
        EXPECT_NEAR(read_small(work.path()).xf(21, c.x, c.q, warnings), c.expected,
                    1e-12 * std::fabs(c.expected) + 1e-15)
            << rule << " at x = " << c.x << ", Q = " << c.q;
        EXPECT_EQ(warnings.lhapdf_x_outside.count, c.x < 1e-3 ? 1 : 0) << rule;
        EXPECT_EQ(warnings.lhapdf_q_outside.count, c.q < 2 || c.q > 100 ? 1 : 0) << rule;
        EXPECT_NE(warnings.noted().front()->first_text.find("WARNING: Small: "), std::string::npos);
    }
}

// ---- finding a set ----

TEST(LhapdfSearch, FirstDirectoryOfThePathThenTheInstallationHoldsTheSet)
{
    const WorkDirectory work("lhapdf_search");
    for (const char* place : {"a", "b", "install"}) write_small_set(work.path() / place, {{small_x, {2, 4}, 0, {}}});
    fs::remove_all(work.path() / "a" / "Small");
    fs::create_directories(work.path() / "a" / "Small");  // without its .info
    const std::string a = (work.path() / "a").string(), b = (work.path() / "b").string();
    const std::string install = (work.path() / "install").string() + "/";
    const auto found = [&](const std::string& data_path) {
        return find_lhapdf_set("Small", lhapdf_search_directories(data_path, install));
    };
    EXPECT_EQ(found(":" + b + "::" + a), b + "/Small");
    EXPECT_EQ(found(""), install + "Small");
    EXPECT_EQ(lhapdf_search_directories("x::y:", ""), (std::vector<std::string>{"x", "y"}));
    try {
        find_lhapdf_set("Small", {a});
        ADD_FAILURE() << "a directory without its .info was taken";
    } catch (const DamagedFile& missing) {
        EXPECT_EQ(missing.file, a + "/Small/Small.info");
        EXPECT_EQ(missing.problem, "the file is missing");
    }
    try {
        find_lhapdf_set("Other", {a, b});
        ADD_FAILURE() << "a set that is nowhere was found";
    } catch (const DamagedFile& missing) {
        EXPECT_EQ(missing.file, "Other");
        EXPECT_EQ(missing.problem, "no such set in LHAPDF_DATA_PATH nor in the installation");
    }
}

// ---- damaged sets ----

// The converted set's texts with one fault each, the message that names
// it, and the beam left without a kind when prepared.
struct Fault {
    const char* story;
    std::function<void(cteq_as_lhapdf::SetText&)> damage;
    const char* file;  // the file named, in the set's directory
    std::string message;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The line of the member text with this index, from 0.
std::size_t line_start(const std::string& text, int line)
{
    std::size_t at = 0;
    for (int k = 0; k < line; ++k) at = text.find('\n', at) + 1;
    return at;
}

TEST(LhapdfDamage, DamagedSetsAreSaidAndTheStructureFunctionStaysOff)
{
    const WorkDirectory work("lhapdf_damage");
    const std::string x1 = cteq_as_lhapdf::exact(cteq4m().x_nodes()[1]);
    const std::string x2 = cteq_as_lhapdf::exact(cteq4m().x_nodes()[2]);
    const std::vector<Fault> faults = {
        {"the .info is missing", [](auto& t) { t.info.clear(); }, "Set.info", "the file is missing"},
        {"the member file is missing", [](auto& t) { t.member.clear(); }, "Set_0000.dat", "the file is missing"},
        {"the member is cut short inside a line", [](auto& t) { t.member.resize(t.member.size() / 6); },
         "Set_0000.dat", "numbers where 11 belong (one per flavour)"},
        // The header's 3 lines, subgrid 1's 3 + 90 x 5 + 1, subgrid 2's 3 and 500 of its 90 x 10.
        {"the member is cut short after a line",
         [](auto& t) { t.member.resize(line_start(t.member, 3 + 454 + 3 + 500)); }, "Set_0000.dat",
         "it is cut short in subgrid 2: 500 of its 900 lines of values"},
        {"the x knots are not ascending", [&](auto& t) { t.member = replaced(t.member, x1 + " " + x2, x2 + " " + x1); },
         "Set_0000.dat", "line 4: the x knots of subgrid 1 are not ascending at " + x1},
        {"a flavour of Flavors is missing", [](auto& t) { t.member = replaced(t.member, " 5 21\n", " 5 22\n"); },
         "Set_0000.dat", "subgrid 1 lacks flavour 21 that Flavors names"},
        {"a line of values holds a word",
         [](auto& t) {
             const std::size_t start = line_start(t.member, 10);
             t.member.replace(start, t.member.find(' ', start) - start, "abc");
         },
         "Set_0000.dat", "line 11 holds \"abc"},
        {"the second subgrid begins below the first's end",
         [](auto& t) { t.member = replaced(t.member, "\n5 7.9", "\n4.9 7.9"); }, "Set_0000.dat",
         "subgrid 2 starts at Q = 4.9 GeV, below the end 5 GeV of the subgrid before it"},
        {"another format in the member's header, which overrides the .info",
         [](auto& t) { t.member = replaced(t.member, "lhagrid1", "lhagrid2"); }, "Set_0000.dat",
         "line 2: the Format lhagrid2 is not lhagrid1"},
        {"a set without members", [](auto& t) { t.info = replaced(t.info, "NumMembers: 1", "NumMembers: 0"); },
         "Set.info", "its NumMembers is missing"},
        {"alpha_s lists of different lengths",
         [](auto& t) { t.info = replaced(t.info, "AlphaS_Vals: [", "AlphaS_Vals: [0.3, "); },
         "Set.info", "AlphaS_Qs has 24 knots and AlphaS_Vals 25 values"},
    };
    const std::string directory = (work.path() / "Set").string();
    for (const Fault& f : faults) {
        fs::remove_all(directory);
        cteq_as_lhapdf::SetText text = cteq_as_lhapdf::set_text(cteq4m());
        f.damage(text);
        cteq_as_lhapdf::write_set(work.path(), "Set", text);
        if (text.info.empty()) fs::remove(directory + "/Set.info");
        if (text.member.empty()) fs::remove(directory + "/Set_0000.dat");
        try {
            LhapdfMember::read(directory, "Set", 0);
            ADD_FAILURE() << f.story << ": read";
        } catch (const DamagedFile& damaged) {
            EXPECT_EQ(damaged.file, directory + "/" + f.file) << f.story;
            EXPECT_NE(damaged.problem.find(f.message), std::string::npos) << f.story << ": " << damaged.problem;
        }
        StructureFunctionState state;
        state.lhapdf_data_path = work.path().string();
        state.beam(1).kind = StructureKind::lhapdf;
        state.beam(1).lhapdf.set = "Set";
        EXPECT_THROW(prepare_beam(state, 1, "u", 1800), StructureFunctionUnavailable) << f.story;
        EXPECT_EQ(state.beam(1).kind, StructureKind::none) << f.story;
    }
}

// Seeded damage of the member file: the reader takes it or throws its
// typed error, nothing else.
TEST(LhapdfDamage, SeededDamageGivesTheTypedErrorOrAReadableSet)
{
    const WorkDirectory work("lhapdf_fuzz");
    cteq_as_lhapdf::write_set(work.path(), "Set", cteq_as_lhapdf::set_text(cteq4m()));
    const fs::path file = work.path() / "Set" / "Set_0000.dat";
    const file_damage::Bytes original = file_damage::read_bytes(file);
    for (const file_damage::Damage& d : file_damage::damages(original.size(), 2812, 60)) {
        file_damage::write_bytes(file, file_damage::damaged(original, d));
        try {
            LhapdfMember::read((work.path() / "Set").string(), "Set", 0);
        } catch (const DamagedFile&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << file_damage::describe(d) << ": " << other.what();
        }
    }
}

}  // namespace
