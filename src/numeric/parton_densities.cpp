// The parton-density grids: the readers of the CTEQ4 table and the MRS 1995
// grids, their published interpolations and the session's f(x, Q) (see
// parton_densities.h).
#include "numeric/parton_densities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/files.h"
#include "base/stage_error.h"
#include "base/string_utilities.h"
#include "base/work_paths.h"

namespace {

template <class... Values>
std::string formatted(const char* format, Values... values)
{
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// Counts one warning; the text is made only for the first.
template <class MakeText>
void note(RangeWarning& warning, MakeText make_text)
{
    if (warning.count++ == 0) warning.first_text = make_text();
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string line_number(std::size_t index) { return "line " + std::to_string(index + 1); }

// ---------------------------------------------------------------- CTEQ4

// The CTEQ table as words over numbered lines: groups of numbers that may
// run across lines, each group followed by the rest of its last line (which
// must be blank) and a label line.
class TableWords {
public:
    explicit TableWords(const std::string& path) : path_(path), lines_(data_file_lines(path)) {}

    [[noreturn]] void damaged(const std::string& problem) const { throw DamagedFile(path_, problem); }

    void skip_line(const std::string& before)
    {
        if (line_ >= lines_.size()) damaged("it ends before " + before);
        ++line_;
        column_ = 0;
    }

    // Ends a group of numbers: the rest of its line, then the label line.
    void next_group(const std::string& group, const std::string& next)
    {
        if (line_ < lines_.size())
            for (std::size_t c = column_; c < lines_[line_].size(); ++c)
                if (!is_blank(lines_[line_][c])) damaged(line_number(line_) + " holds more than " + group);
        ++line_;
        column_ = 0;
        skip_line("the label of " + next);
    }

    bool words_remain()
    {
        skip_blanks();
        return line_ < lines_.size();
    }

    double number(const std::string& what)
    {
        const std::string_view word = next_word(what);
        const std::optional<double> value = number_in(word);
        if (!value) not_a(what, word);
        return *value;
    }

    long whole_number(const std::string& what)
    {
        const std::string_view word = next_word(what);
        const std::optional<long> value = whole_number_in(word);
        if (!value) not_a(what, word);
        return *value;
    }

private:
    void skip_blanks()
    {
        while (line_ < lines_.size()) {
            const std::string& line = lines_[line_];
            while (column_ < line.size() && is_blank(line[column_])) ++column_;
            if (column_ < line.size()) return;
            ++line_;
            column_ = 0;
        }
    }

    std::string_view next_word(const std::string& what)
    {
        if (!words_remain()) damaged("it ends before " + what);
        const std::string_view line = lines_[line_];
        const std::size_t start = column_;
        while (column_ < line.size() && !is_blank(line[column_])) ++column_;
        return line.substr(start, column_ - start);
    }

    [[noreturn]] void not_a(const std::string& what, std::string_view word) const
    {
        damaged(line_number(line_) + " holds \"" + std::string(word) + "\" where " + what + " belongs");
    }

    std::string path_;
    std::vector<std::string> lines_;
    std::size_t line_ = 0, column_ = 0;
};

// Bounds on the table's counts that keep every product of them far inside
// the integers; the published tables have NX = 90, NT = 13 and NfMx = 5.
constexpr long most_x_nodes = 10000, most_q_nodes = 10000, most_flavours = 6;

// Reads count nodes, strictly ascending; one names a node ("a scale node"),
// all of them together ("scale nodes").
std::vector<double> ascending_nodes(TableWords& table, long count, const std::string& one, const std::string& all)
{
    std::vector<double> nodes;
    for (long k = 0; k < count; ++k) {
        nodes.push_back(table.number(one));
        if (k > 0 && !(nodes[k] > nodes[k - 1]))
            table.damaged("its " + all + " are not ascending at number " + std::to_string(k + 1));
    }
    return nodes;
}

// The index of the first of the three nodes that the quadratic
// interpolation at u uses: the last node below u, kept inside the table.
std::size_t first_of_three(const std::vector<double>& nodes, double u)
{
    const long below = std::lower_bound(nodes.begin(), nodes.end(), u) - nodes.begin() - 1;
    return static_cast<std::size_t>(std::clamp(below, 0L, static_cast<long>(nodes.size()) - 3));
}

// The parabola through (u[i], y[i]), i = 0, 1, 2, at `at`, in Lagrange's
// form: at a node it gives that node's value exactly.
double quadratic(const double* u, const double* y, double at)
{
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        double weight = 1;
        for (int k = 0; k < 3; ++k)
            if (k != i) weight *= (at - u[k]) / (u[i] - u[k]);
        sum += y[i] * weight;
    }
    return sum;
}

// ---------------------------------------------------------------- MRS

// The columns of the MRS grid in file order, each x times a density, and
// the powers N of (1 - x) divided out before interpolating.
enum MrsColumn { u_valence, d_valence, gluon, u_sea, charm, bottom, strange, d_sea };
constexpr std::array<int, MrsGrid::columns> mrs_power = {2, 5, 5, 9, 0, 9, 0, 9};

// The x nodes of the published grid; the file holds all but the last.
constexpr std::array<double, MrsGrid::x_nodes> mrs_x = {
    1e-5,  2e-5,  4e-5,  6e-5,  8e-5,  1e-4,  2e-4,  4e-4,  6e-4,  8e-4,  1e-3,  2e-3,
    4e-3,  6e-3,  8e-3,  1e-2,  2e-2,  4e-2,  6e-2,  8e-2,  0.100, 0.125, 0.150, 0.175,
    0.200, 0.225, 0.250, 0.275, 0.300, 0.325, 0.350, 0.375, 0.400, 0.425, 0.450, 0.475,
    0.500, 0.525, 0.550, 0.575, 0.600, 0.65,  0.70,  0.75,  0.80,  0.90,  1.0};
constexpr int mrs_first_linear_node = 20;  // x = 0.1: below it the logarithmic mapping
constexpr int mrs_stored_lines = (MrsGrid::x_nodes - 1) * MrsGrid::q2_nodes;
constexpr double mrs_x_min = 1e-5, mrs_q2_min = 5, mrs_q2_max = 1310720;

// The x variable of the interpolation: log10 x + 1.1 below 0.1, x above;
// the two meet at 0.1.
double mrs_s(double x) { return x < 0.1 ? std::log10(x) + 1.1 : x; }

const std::array<double, MrsGrid::x_nodes>& mrs_s_nodes()
{
    static const std::array<double, MrsGrid::x_nodes> nodes = [] {
        std::array<double, MrsGrid::x_nodes> s{};
        for (int n = 0; n < MrsGrid::x_nodes; ++n) s[n] = mrs_s(mrs_x[n]);
        return s;
    }();
    return nodes;
}

// A line of the MRS grid: its eight values and where it stands in the file.
struct MrsLine {
    std::size_t line;
    std::array<double, MrsGrid::columns> values;
};

std::vector<MrsLine> mrs_lines(const std::string& path)
{
    std::vector<MrsLine> rows;
    const std::vector<std::string> lines = data_file_lines(path);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::vector<std::string_view> words = words_of(lines[l]);
        if (words.empty()) continue;
        if (words.size() != MrsGrid::columns)
            throw DamagedFile(path, line_number(l) + " holds " + std::to_string(words.size()) +
                                        " numbers where eight belong");
        if (rows.size() == mrs_stored_lines)
            throw DamagedFile(path, "it holds more than the " + std::to_string(mrs_stored_lines) + " lines of the grid");
        MrsLine row{l, {}};
        for (int c = 0; c < MrsGrid::columns; ++c) {
            const std::optional<double> value = number_in(words[c]);
            if (!value)
                throw DamagedFile(path, line_number(l) + " holds \"" + std::string(words[c]) +
                                            "\" where a number belongs");
            row.values[c] = *value;
        }
        rows.push_back(row);
    }
    if (rows.size() != mrs_stored_lines)
        throw DamagedFile(path, "it holds " + std::to_string(rows.size()) + " lines of the grid where " +
                                    std::to_string(mrs_stored_lines) + " belong");
    return rows;
}

// The grid files.
std::optional<CteqGrid> installed_cteq;
std::optional<MrsGrid> installed_mrs_a_prime, installed_mrs_g;

std::string installed_path(PartonSet set) { return work_paths.install_prefix + grid_file_name(set); }

const MrsGrid& installed_mrs(PartonSet set)
{
    std::optional<MrsGrid>& grid = set == PartonSet::mrs_g ? installed_mrs_g : installed_mrs_a_prime;
    if (!grid) grid = MrsGrid::read(installed_path(set));
    return *grid;
}

const CteqGrid& installed_cteq4m()
{
    if (!installed_cteq) installed_cteq = CteqGrid::read(installed_path(PartonSet::cteq4m));
    return *installed_cteq;
}

}  // namespace

const char* grid_file_name(PartonSet set)
{
    switch (set) {
    case PartonSet::cteq4m: return "cteq4m.tbl";
    case PartonSet::mrs_a_prime: return "mrsA_.tbl";
    case PartonSet::mrs_g: return "mrsG.tbl";
    }
    return "";
}

namespace {

// Every kind of range warning, in the order of the declaration.
constexpr RangeWarning PartonDensityWarnings::*warning_kinds[] = {
    &PartonDensityWarnings::mrs_q2_out_of_range, &PartonDensityWarnings::mrs_x_out_of_range,
    &PartonDensityWarnings::cteq_scale_lowered,  &PartonDensityWarnings::cteq_x_below_xmin,
    &PartonDensityWarnings::cteq_q_below_qini,   &PartonDensityWarnings::cteq_q_above_qmax,
    &PartonDensityWarnings::lhapdf_x_outside,    &PartonDensityWarnings::lhapdf_q_outside};

}  // namespace

std::vector<const RangeWarning*> PartonDensityWarnings::noted() const
{
    std::vector<const RangeWarning*> found;
    for (RangeWarning PartonDensityWarnings::*kind : warning_kinds)
        if ((this->*kind).count > 0) found.push_back(&(this->*kind));
    return found;
}

void PartonDensityWarnings::add(const PartonDensityWarnings& later)
{
    for (RangeWarning PartonDensityWarnings::*kind : warning_kinds) {
        RangeWarning& warning = this->*kind;
        const RangeWarning& other = later.*kind;
        if (warning.count == 0) warning.first_text = other.first_text;
        warning.count += other.count;
    }
}

// The layout: two title lines; order, flavours, Lambda and six quark masses;
// a label and NX, NT, NfMx; a label, Qini, Qmax and the NT + 1 scale nodes;
// a label, Xmin and the NX + 1 x nodes; a label and the grid values to the
// end of the file.
CteqGrid CteqGrid::read(const std::string& path)
{
    TableWords table(path);
    CteqGrid grid;
    table.skip_line("its title");
    table.skip_line("the label of the order, flavours and Lambda");
    table.number("the order");
    table.number("the number of flavours");
    grid.lambda_ = table.number("Lambda");
    for (int quark = 0; quark < 6; ++quark) table.number("a quark mass");
    if (!(grid.lambda_ > 0)) table.damaged("its Lambda " + std::to_string(grid.lambda_) + " is not positive");

    table.next_group("the order, flavours, Lambda and six quark masses", "the counts NX, NT and NfMx");
    const long nx = table.whole_number("the count NX");
    const long nt = table.whole_number("the count NT");
    const long nf_max = table.whole_number("the count NfMx");
    if (nx < 2 || nx > most_x_nodes || nt < 2 || nt > most_q_nodes || nf_max < 2 || nf_max > most_flavours)
        table.damaged("its counts NX = " + std::to_string(nx) + ", NT = " + std::to_string(nt) +
                      ", NfMx = " + std::to_string(nf_max) + " are out of range");
    grid.flavour_blocks_below_gluon_ = static_cast<int>(nf_max);

    table.next_group("the three counts", "Qini, Qmax and the scale nodes");
    grid.q_initial_ = table.number("Qini");
    grid.q_max_ = table.number("Qmax");
    for (const double q : ascending_nodes(table, nt + 1, "a scale node", "scale nodes")) {
        if (!(q > 0)) table.damaged("its scale node " + std::to_string(q) + " is not positive");
        grid.t_nodes_.push_back(std::log(q / grid.lambda_));
        grid.q_nodes_.push_back(q);
    }

    table.next_group("Qini, Qmax and the NT + 1 scale nodes", "Xmin and the x nodes");
    grid.x_min_ = table.number("Xmin");
    grid.x_nodes_ = ascending_nodes(table, nx + 1, "an x node", "x nodes");

    table.next_group("Xmin and the NX + 1 x nodes", "the grid values");
    const std::size_t expected = static_cast<std::size_t>((nx + 1) * (nt + 1) * (nf_max + 3));
    const std::string sizes = "NX, NT and NfMx call for " + std::to_string(expected);
    while (table.words_remain()) {
        if (grid.values_.size() == expected) table.damaged("it holds more grid values than " + sizes);
        grid.values_.push_back(table.number("a grid value"));
    }
    if (grid.values_.size() != expected)
        table.damaged("it holds " + std::to_string(grid.values_.size()) + " grid values where " + sizes);
    return grid;
}

double CteqGrid::density(int parton, double x, double q, PartonDensityWarnings& warnings) const
{
    // s, c and b have no blocks of their own: the set takes them equal to
    // their antiquarks.
    const int flavour = parton >= 3 ? -parton : parton;
    if (x > 1 || flavour < -flavour_blocks_below_gluon_ || flavour > 2) return 0;

    if (x < x_min_)
        note(warnings.cteq_x_below_xmin,
             [&] { return formatted("WARNING: X < Xmin, extrapolation used; X=%f, Xmin =%f", x, x_min_); });
    if (q < q_initial_)
        note(warnings.cteq_q_below_qini,
             [&] { return formatted("WARNING: Q < Qini, extrapolation used; Q=%f, Qini =%f", q, q_initial_); });
    else if (q > q_max_)
        note(warnings.cteq_q_above_qmax,
             [&] { return formatted("WARNING: Q > Qmax, extrapolation used; Q=%f, Qmax =%f", q, q_max_); });

    const double t = std::log(q / lambda_);
    const std::size_t ix = first_of_three(x_nodes_, x), iq = first_of_three(t_nodes_, t);
    const std::size_t block = static_cast<std::size_t>(flavour + flavour_blocks_below_gluon_);
    double at_scale_nodes[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const double* row = &values_[(block * t_nodes_.size() + iq + k) * x_nodes_.size() + ix];
        at_scale_nodes[k] = quadratic(&x_nodes_[ix], row, x);
    }
    const double f = quadratic(&t_nodes_[iq], at_scale_nodes, t);
    return f > 0 ? f : 0;
}

double CteqGrid::node_value(int parton, std::size_t ix, std::size_t iq) const
{
    if (parton < -flavour_blocks_below_gluon_ || parton > 2 || ix >= x_nodes_.size() || iq >= t_nodes_.size()) return 0;
    const std::size_t block = static_cast<std::size_t>(parton + flavour_blocks_below_gluon_);
    return values_[(block * t_nodes_.size() + iq) * x_nodes_.size() + ix];
}

// The preparation: each value divided by (1 - x)^N, the node x = 1 added
// as zero, and below x = 0.1 (except for b, which vanishes below its
// threshold) F replaced by F0 ln F / ln F0 with F0 the value at x = 0.1 of
// the same Q^2, so that interpolating linearly and mapping back
// interpolates ln f there.
MrsGrid MrsGrid::read(const std::string& path)
{
    const std::vector<MrsLine> rows = mrs_lines(path);
    MrsGrid grid;
    for (int c = 0; c < columns; ++c)
        for (int n = 0; n + 1 < x_nodes; ++n)
            for (int m = 0; m < q2_nodes; ++m)
                grid.prepared_[c][n][m] = rows[n * q2_nodes + m].values[c] / std::pow(1 - mrs_x[n], mrs_power[c]);

    const auto where = [&](int n, int m, int c) {
        return line_number(rows[n * q2_nodes + m].line) + " column " + std::to_string(c + 1);
    };
    for (int c = 0; c < columns; ++c) {
        if (c == bottom) continue;
        for (int m = 0; m < q2_nodes; ++m) {
            const double f0 = grid.prepared_[c][mrs_first_linear_node][m];
            for (int n = 0; n <= mrs_first_linear_node; ++n)
                if (!(grid.prepared_[c][n][m] > 0))
                    throw DamagedFile(path, where(n, m, c) + " is not positive, but below x = 0.1 its logarithm "
                                                             "is interpolated");
            if (f0 == 1)
                throw DamagedFile(path, where(mrs_first_linear_node, m, c) +
                                            " is 1, whose logarithm the interpolation divides by");
            for (int n = 0; n < mrs_first_linear_node; ++n)
                grid.prepared_[c][n][m] = f0 * std::log(grid.prepared_[c][n][m]) / std::log(f0);
        }
    }
    return grid;
}

double MrsGrid::column_value(int column, double x, double q2) const
{
    const std::array<double, x_nodes>& s_nodes = mrs_s_nodes();
    const double s = mrs_s(x);
    // The lower x node: a point on a node falls at the top of the interval below it.
    const int n = static_cast<int>(std::lower_bound(s_nodes.begin() + 1, s_nodes.end(), s) - s_nodes.begin()) - 1;
    const double a = (s - s_nodes[n]) / (s_nodes[n + 1] - s_nodes[n]);

    const double r = std::log2(q2 / mrs_q2_min);
    const int m = std::min(static_cast<int>(std::floor(r)), q2_nodes - 2);
    const double b = r - m;

    const Table& p = prepared_[column];
    double g = (1 - a) * (1 - b) * p[n][m] + (1 - a) * b * p[n][m + 1] + a * (1 - b) * p[n + 1][m] +
               a * b * p[n + 1][m + 1];
    if (n < mrs_first_linear_node && column != bottom) {
        const double phi = (1 - b) * p[mrs_first_linear_node][m] + b * p[mrs_first_linear_node][m + 1];
        g = std::exp(g / phi * std::log(phi));
    }
    return g * std::pow(1 - x, mrs_power[column]);
}

double MrsGrid::density(int parton, double x, double q2, PartonDensityWarnings& warnings) const
{
    if (parton < -5 || parton > 5) return 0;
    if (x < mrs_x_min || x > 1) {
        note(warnings.mrs_x_out_of_range, [] { return std::string("WARNING:  X  VALUE IS OUT OF RANGE"); });
        x = std::clamp(x, mrs_x_min, 1.0);
    }
    if (q2 < mrs_q2_min || q2 > mrs_q2_max) {
        note(warnings.mrs_q2_out_of_range, [] { return std::string("WARNING: Q^2 VALUE IS OUT OF RANGE"); });
        q2 = std::clamp(q2, mrs_q2_min, mrs_q2_max);
    }
    const auto column = [&](MrsColumn c) { return column_value(c, x, q2); };
    switch (parton) {
    case 0: return column(gluon) / x;
    case 1: return (column(u_valence) + column(u_sea)) / x;
    case -1: return column(u_sea) / x;
    case 2: return (column(d_valence) + column(d_sea)) / x;
    case -2: return column(d_sea) / x;
    case 3:
    case -3: return column(strange) / x;
    case 4:
    case -4: return column(charm) / x;
    default: return column(bottom) / x;
    }
}

void load_parton_set(PartonSet set)
{
    if (set == PartonSet::cteq4m)
        installed_cteq4m();
    else
        installed_mrs(set);
}

double parton_density(PartonSet set, int parton, double x, double q, PartonDensityWarnings& warnings)
{
    constexpr double lowest_x = 1e-5, lowest_mrs_q = 2.25, highest_cteq_q = 1e4;
    x = std::max(x, lowest_x);
    if (set == PartonSet::cteq4m) {
        if (q > highest_cteq_q) {
            note(warnings.cteq_scale_lowered,
                 [&] { return formatted("WARNING: QCD-Scale =%f, IMPROVED TO 10^4 GeV", q); });
            q = highest_cteq_q;
        }
        return installed_cteq4m().density(parton, x, q, warnings);
    }
    q = std::max(q, lowest_mrs_q);
    return installed_mrs(set).density(parton, x, q * q, warnings);
}
