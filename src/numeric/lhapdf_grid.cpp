// LHAPDF6 sets: the search for a set, the reader of its .info file and
// member files, the log-bicubic interpolation with the set's edge rule, and
// the tabulated alpha_s (see lhapdf_grid.h).
#include "numeric/lhapdf_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/files.h"
#include "base/stage_error.h"
#include "base/string_utilities.h"
#include "base/work_paths.h"

namespace {

// ---- text ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view stripped(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string line_name(std::size_t index) { return "line " + std::to_string(index + 1); }

bool is_separator(const std::string& line) { return stripped(line) == "---"; }

// ---- the keys of the .info file and the member's header ----

// A key's value and where it was written.
struct KeyValue {
    std::string value, file;
    std::size_t line = 0;
    [[noreturn]] void damaged(const std::string& problem) const
    {
        throw DamagedFile(file, line_name(line) + ": " + problem);
    }
};
using Keys = std::map<std::string, KeyValue, std::less<>>;

// "Key: value" lines of lines[begin, end) into keys, a later one replacing
// an earlier: the text from a '#' that starts a comment dropped, quotes
// around a value dropped, a list opened by '[' continued over the
// following lines until its ']'.  Lines without a key (the continuations
// of long descriptions) carry nothing a reader uses.
void read_keys(const std::vector<std::string>& lines, std::size_t begin, std::size_t end, const std::string& file,
               Keys& keys)
{
    const auto without_comment = [](std::string_view line) {
        for (std::size_t k = 0; k < line.size(); ++k)
            if (line[k] == '#' && (k == 0 || is_blank(line[k - 1]))) return line.substr(0, k);
        return line;
    };
    for (std::size_t l = begin; l < end; ++l) {
        const std::string_view line = without_comment(lines[l]);
        const std::size_t colon = line.find(':');
        if (line.empty() || is_blank(line.front()) || colon == std::string_view::npos) continue;
        const std::size_t first = l;
        std::string value(stripped(line.substr(colon + 1)));
        if (!value.empty() && value.front() == '[')
            while (value.find(']') == std::string::npos && l + 1 < end)
                value += " " + std::string(stripped(without_comment(lines[++l])));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        keys[std::string(stripped(line.substr(0, colon)))] = {value, file, first};
    }
}

const KeyValue* key(const Keys& keys, std::string_view name)
{
    const auto found = keys.find(name);
    return found == keys.end() ? nullptr : &found->second;
}

// The numbers of a list "[a, b, c]".
std::vector<double> number_list(const KeyValue& entry, const std::string& name)
{
    const std::string_view text = stripped(entry.value);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') entry.damaged(name + " is not a list [ ... ]");
    std::vector<double> numbers;
    for (const std::string_view word : words_of(text.substr(1, text.size() - 2), " \t\r,")) {
        const std::optional<double> value = number_in(word);
        if (!value) entry.damaged(name + " holds \"" + std::string(word) + "\" where a number belongs");
        numbers.push_back(*value);
    }
    return numbers;
}

// NumMembers, 1 to lhapdf_most_members.
long member_count(const Keys& keys, const std::string& info_path)
{
    const KeyValue* members = key(keys, "NumMembers");
    const std::optional<long> count = members ? whole_number_in(members->value) : std::nullopt;
    if (!count || *count < 1 || *count > lhapdf_most_members)
        throw DamagedFile(info_path, "its NumMembers is missing or not a whole number from 1 to " +
                                         std::to_string(lhapdf_most_members));
    return *count;
}

// The edge rule of the Extrapolator, after the checks that the format and
// the interpolation are those this reader knows (keys that are absent
// take them as given).
LhapdfEdgeRule edge_rule(const Keys& keys)
{
    if (const KeyValue* format = key(keys, "Format"); format && format->value != "lhagrid1")
        format->damaged("the Format " + format->value + " is not lhagrid1, the grids this reader knows");
    if (const KeyValue* interpolator = key(keys, "Interpolator");
        interpolator && interpolator->value != "logcubic" && interpolator->value != "logbicubic")
        interpolator->damaged("the Interpolator " + interpolator->value + " is not logcubic, which this reader uses");
    const KeyValue* extrapolator = key(keys, "Extrapolator");
    if (!extrapolator || extrapolator->value == "continuation") return LhapdfEdgeRule::continuation;
    if (extrapolator->value == "nearest") return LhapdfEdgeRule::nearest;
    if (extrapolator->value == "error") return LhapdfEdgeRule::zero;
    extrapolator->damaged("the Extrapolator " + extrapolator->value + " is none of continuation, nearest and error");
}

// The PDG ids of Flavors, which every subgrid must hold.
std::vector<long> named_flavours(const Keys& keys, const std::string& info_path)
{
    const KeyValue* flavour_key = key(keys, "Flavors");
    if (!flavour_key) throw DamagedFile(info_path, "it names no Flavors");
    std::vector<long> flavours;
    for (const double id : number_list(*flavour_key, "Flavors")) {
        if (id != std::floor(id) || std::fabs(id) > 1e9)
            flavour_key->damaged("Flavors holds an id that is not a whole number");
        flavours.push_back(static_cast<long>(id));
    }
    return flavours;
}

// The alpha_s table of AlphaS_Type ipol; none for another type.
std::optional<LhapdfAlphaS> tabulated_alpha_s(const Keys& keys)
{
    const KeyValue* type = key(keys, "AlphaS_Type");
    if (!type || type->value != "ipol") return std::nullopt;
    const KeyValue* qs = key(keys, "AlphaS_Qs");
    const KeyValue* values = key(keys, "AlphaS_Vals");
    if (!qs || !values) type->damaged("AlphaS_Type ipol needs the lists AlphaS_Qs and AlphaS_Vals");
    try {
        return LhapdfAlphaS(number_list(*qs, "AlphaS_Qs"), number_list(*values, "AlphaS_Vals"));
    } catch (const std::invalid_argument& wrong) {
        qs->damaged(wrong.what());
    }
}

// ---- the member file ----

// The slot of a PDG id in a subgrid's columns: -6..6 at pdg + 6, the
// gluon (21, or 0) at 6; -1 for an id no parton of the session has.
int slot_of(long pdg)
{
    if (pdg == 21) return 6;
    return pdg >= -6 && pdg <= 6 ? static_cast<int>(pdg) + 6 : -1;
}

std::string member_file_name(const std::string& set, int member)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", member);
    return set + "_" + digits + ".dat";
}

std::string joined(const std::string& directory, const std::string& name)
{
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The lines of a member file from its header on, with what a subgrid needs.
class MemberLines {
public:
    MemberLines(std::string path, std::vector<std::string> lines) : path_(std::move(path)), lines_(std::move(lines)) {}

    [[noreturn]] void damaged(const std::string& problem) const { throw DamagedFile(path_, problem); }
    [[noreturn]] void damaged_here(const std::string& problem) const { damaged(line_name(at_) + " " + problem); }

    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& path() const { return path_; }
    void go_to(std::size_t line) { at_ = line; }

    bool blank_to_end()
    {
        while (at_ < lines_.size() && stripped(lines_[at_]).empty()) ++at_;
        return at_ == lines_.size();
    }

    // The words of the next line of a subgrid, which must not end it.
    std::vector<std::string_view> line_of(const std::string& what, const std::string& subgrid)
    {
        if (at_ == lines_.size()) damaged("it ends inside " + subgrid + " before " + what);
        if (is_separator(lines_[at_])) damaged_here("ends " + subgrid + " before " + what);
        return words_of(lines_[at_++]);
    }

    // Knots of a subgrid, positive and strictly ascending also in their
    // logarithms; at most `most` (x up to 1).
    std::vector<double> knots(const std::string& what, const std::string& subgrid, double most)
    {
        const std::vector<std::string_view> words = line_of("its " + what, subgrid);
        std::vector<double> knots;
        for (const std::string_view word : words) {
            const std::optional<double> value = number_in(word);
            if (!value) number_wanted(at_ - 1, word);
            if (!(*value > 0 && *value <= most))
                damaged(line_name(at_ - 1) + ": the " + what + " " + std::string(word) + " of " + subgrid +
                        " is out of range");
            if (!knots.empty() && !(std::log(*value) > std::log(knots.back())))
                damaged(line_name(at_ - 1) + ": the " + what + " of " + subgrid + " are not ascending at " +
                        std::string(word));
            knots.push_back(*value);
        }
        if (knots.size() < 2)
            damaged(line_name(at_ - 1) + ": " + subgrid + " has " + std::to_string(knots.size()) + " " + what +
                    " where at least two belong");
        return knots;
    }

    std::vector<long> flavour_ids(const std::string& subgrid)
    {
        std::vector<long> ids;
        for (const std::string_view word : line_of("its flavour ids", subgrid)) {
            const std::optional<long> id = whole_number_in(word);
            if (!id) damaged(line_name(at_ - 1) + " holds \"" + std::string(word) + "\" where a flavour id belongs");
            for (long earlier : ids)
                if (earlier == *id || (slot_of(earlier) == 6 && slot_of(*id) == 6))
                    damaged(line_name(at_ - 1) + ": " + subgrid + " names flavour " + std::to_string(*id) + " twice");
            ids.push_back(*id);
        }
        if (ids.empty()) damaged(line_name(at_ - 1) + ": " + subgrid + " names no flavour");
        return ids;
    }

    // count lines of one number per flavour, then the line --- that ends the subgrid.
    std::vector<double> values(std::size_t count, std::size_t flavours, const std::string& subgrid)
    {
        std::vector<double> values;
        values.reserve(count * flavours);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string lines_read =
                std::to_string(k) + " of its " + std::to_string(count) + " lines of values";
            if (at_ == lines_.size()) damaged("it is cut short in " + subgrid + ": " + lines_read);
            if (is_separator(lines_[at_])) damaged_here("ends " + subgrid + " after " + lines_read);
            const std::vector<std::string_view> words = words_of(lines_[at_]);
            if (words.size() != flavours)
                damaged_here("holds " + std::to_string(words.size()) + " numbers where " + std::to_string(flavours) +
                             " belong (one per flavour)");
            for (const std::string_view word : words) {
                const std::optional<double> value = number_in(word);
                if (!value) number_wanted(at_, word);
                values.push_back(*value);
            }
            ++at_;
        }
        if (at_ == lines_.size()) damaged("it is cut short: " + subgrid + " is not closed by a line ---");
        if (!is_separator(lines_[at_]))
            damaged_here("holds more than the " + std::to_string(count) + " lines of values of " + subgrid);
        ++at_;
        return values;
    }

private:
    [[noreturn]] void number_wanted(std::size_t line, std::string_view word) const
    {
        damaged(line_name(line) + " holds \"" + std::string(word) + "\" where a number belongs");
    }

    std::string path_;
    std::vector<std::string> lines_;
    std::size_t at_ = 0;
};

// ---- interpolation ----

// The knot interval that holds u: from the last knot at or below u, kept
// inside the knots (a point on the last knot is the end of the last interval).
std::size_t interval_of(const std::vector<double>& knots, double u)
{
    const long above = std::upper_bound(knots.begin(), knots.end(), u) - knots.begin();
    return static_cast<std::size_t>(std::clamp(above - 1, 0L, static_cast<long>(knots.size()) - 2));
}

// The cubic Hermite polynomial on the interval [u_i, u_i+1] at `at`, with
// the values value(k) at the knots and slopes estimated from them: the mean
// of the difference quotients on both sides of a knot, the one-sided
// quotient at the first and last knot.  Asks only for the knots i-1..i+2
// that exist.  At t = 0 and t = 1 the weights are exactly 1 and 0, so a
// knot gives its own value.
template <class Value>
double hermite(const std::vector<double>& u, std::size_t i, double at, const Value& value)
{
    const double v0 = value(i), v1 = value(i + 1), h = u[i + 1] - u[i];
    const double middle = (v1 - v0) / h;
    const double s0 = i == 0 ? middle : 0.5 * (middle + (v0 - value(i - 1)) / (u[i] - u[i - 1]));
    const double s1 = i + 2 == u.size() ? middle : 0.5 * (middle + (value(i + 2) - v1) / (u[i + 2] - u[i + 1]));
    const double t = (at - u[i]) / h, t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) * h * s0 + (3 * t2 - 2 * t3) * v1 + (t3 - t2) * h * s1;
}

double log_q2_of(double q) { return std::log(q * q); }

template <class Make>
void note(RangeWarning& warning, Make make_text)
{
    if (warning.count++ == 0) warning.first_text = make_text();
}

// The members read in this program run, by directory and member.
std::map<std::pair<std::string, int>, LhapdfMember>& members_read()
{
    static std::map<std::pair<std::string, int>, LhapdfMember> members;
    return members;
}

}  // namespace

int pdg_id_of_parton(int parton)
{
    switch (parton) {
    case 0: return 21;
    case 1: return 2;
    case 2: return 1;
    case -1: return -2;
    case -2: return -1;
    default: return parton;
    }
}

// ---- alpha_s ----

LhapdfAlphaS::LhapdfAlphaS(const std::vector<double>& qs, const std::vector<double>& values)
{
    if (qs.size() != values.size())
        throw std::invalid_argument("AlphaS_Qs has " + std::to_string(qs.size()) + " knots and AlphaS_Vals " +
                                    std::to_string(values.size()) + " values");
    if (qs.size() < 2) throw std::invalid_argument("AlphaS_Qs has fewer than two knots");
    for (std::size_t k = 0; k < qs.size(); ++k) {
        if (!(qs[k] > 0)) throw std::invalid_argument("AlphaS_Qs holds a Q that is not positive");
        if (!(values[k] > 0)) throw std::invalid_argument("AlphaS_Vals holds a value that is not positive");
        if (k > 0 && qs[k] < qs[k - 1]) throw std::invalid_argument("AlphaS_Qs is not ascending");
        if (k == 0 || qs[k] == qs[k - 1]) pieces_.emplace_back();
        pieces_.back().log_q.push_back(std::log(qs[k]));
        pieces_.back().values.push_back(values[k]);
    }
    for (const Piece& piece : pieces_)
        if (piece.log_q.size() < 2) throw std::invalid_argument("AlphaS_Qs has a threshold piece with a single knot");
}

double LhapdfAlphaS::value(double q) const
{
    const double log_q = std::log(q);
    std::size_t p = pieces_.size() - 1;
    while (p > 0 && pieces_[p].log_q.front() > log_q) --p;
    const Piece& piece = pieces_[p];
    const double at = std::clamp(log_q, piece.log_q.front(), piece.log_q.back());
    return hermite(piece.log_q, interval_of(piece.log_q, at), at,
                   [&piece](std::size_t k) { return piece.values[k]; });
}

// ---- a member ----

LhapdfMember LhapdfMember::read(const std::string& directory, const std::string& set, int member)
{
    const std::string info_path = joined(directory, set + ".info");
    Keys keys;
    const std::vector<std::string> info = data_file_lines(info_path);
    read_keys(info, 0, info.size(), info_path, keys);
    const long count = member_count(keys, info_path);
    if (member < 0 || member >= count)
        throw DamagedFile(info_path, "member " + std::to_string(member) + " is not one of its " +
                                         std::to_string(count) + " members");

    const std::string member_path = joined(directory, member_file_name(set, member));
    MemberLines file(member_path, data_file_lines(member_path));
    const std::vector<std::string>& lines = file.lines();
    const std::size_t header_end = static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(), is_separator) - lines.begin());
    if (header_end == lines.size()) file.damaged("it ends before the line --- that closes its header");
    read_keys(lines, 0, header_end, file.path(), keys);

    LhapdfMember grid;
    grid.set_ = set;
    grid.member_ = member;
    grid.edges_ = edge_rule(keys);
    const std::vector<long> flavours = named_flavours(keys, info_path);

    file.go_to(header_end + 1);
    while (!file.blank_to_end()) {
        const std::string subgrid = "subgrid " + std::to_string(grid.subgrids_.size() + 1);
        Subgrid block;
        block.x = file.knots("x knots", subgrid, 1);
        block.q = file.knots("Q knots", subgrid, HUGE_VAL);
        const std::vector<long> ids = file.flavour_ids(subgrid);
        // The gluon may be written 21 or 0.
        const auto same_flavour = [](long a, long b) { return a == b || (slot_of(a) == 6 && slot_of(b) == 6); };
        for (const long wanted : flavours)
            if (std::none_of(ids.begin(), ids.end(), [&](long id) { return same_flavour(id, wanted); }))
                file.damaged(subgrid + " lacks flavour " + std::to_string(wanted) + " that Flavors names");
        block.column_of.fill(-1);
        for (std::size_t c = 0; c < ids.size(); ++c)
            if (const int slot = slot_of(ids[c]); slot >= 0)
                block.column_of[static_cast<std::size_t>(slot)] = static_cast<int>(c);
        block.flavours = ids.size();
        block.xf = file.values(block.x.size() * block.q.size(), ids.size(), subgrid);
        if (!grid.subgrids_.empty() && block.q.front() < grid.subgrids_.back().q.back())
            file.damaged(format_text("%s starts at Q = %g GeV, below the end %g GeV of the subgrid before it",
                                     subgrid.c_str(), block.q.front(), grid.subgrids_.back().q.back()));
        for (const double x : block.x) block.log_x.push_back(std::log(x));
        for (const double q : block.q) block.log_q2.push_back(log_q2_of(q));
        grid.subgrids_.push_back(std::move(block));
    }
    if (grid.subgrids_.empty()) file.damaged("it holds no subgrid after its header");
    grid.x_min_ = grid.subgrids_.front().x.front();
    grid.x_max_ = grid.subgrids_.front().x.back();
    for (const Subgrid& block : grid.subgrids_) {
        grid.x_min_ = std::min(grid.x_min_, block.x.front());
        grid.x_max_ = std::max(grid.x_max_, block.x.back());
    }

    grid.alpha_s_ = tabulated_alpha_s(keys);
    return grid;
}

double LhapdfMember::Subgrid::interpolate(int c, double at_x, double at_q) const
{
    const double lx = std::log(at_x), lq2 = log_q2_of(at_q);
    const std::size_t ix = interval_of(log_x, lx), iq = interval_of(log_q2, lq2);
    const auto along_x = [&](std::size_t j) {
        return hermite(log_x, ix, lx, [&](std::size_t k) { return this->at(k, j, c); });
    };
    // Too few Q knots for a cubic: linear in log Q^2.
    if (q.size() < 4) {
        const double t = (lq2 - log_q2[iq]) / (log_q2[iq + 1] - log_q2[iq]);
        return (1 - t) * along_x(iq) + t * along_x(iq + 1);
    }
    return hermite(log_q2, iq, lq2, along_x);
}

// The last subgrid that starts at or below q, so that a Q on a boundary
// takes the upper one; the first below the grid.
const LhapdfMember::Subgrid& LhapdfMember::subgrid_for(double q) const
{
    std::size_t k = subgrids_.size() - 1;
    while (k > 0 && subgrids_[k].q.front() > q) --k;
    return subgrids_[k];
}

// Inside the subgrid's x range, or beyond it by the edge rule: below the
// lowest x, continuation carries log(x f) on linearly in log x from the
// two lowest knots (x f linearly, when one of them is not positive); above
// the highest x it is frozen, as nearest is at both ends.
double LhapdfMember::inside(const Subgrid& grid, int column, double x, double q) const
{
    if (x >= grid.x.front() && x <= grid.x.back()) return grid.interpolate(column, x, q);
    if (edges_ == LhapdfEdgeRule::zero) return 0;
    if (x > grid.x.back()) return grid.interpolate(column, grid.x.back(), q);
    const double low = grid.interpolate(column, grid.x[0], q);
    if (edges_ == LhapdfEdgeRule::nearest) return low;
    const double next = grid.interpolate(column, grid.x[1], q);
    const double t = (std::log(x) - grid.log_x[0]) / (grid.log_x[1] - grid.log_x[0]);
    if (low > 0 && next > 0) return std::exp(std::log(low) + t * (std::log(next) - std::log(low)));
    return low + t * (next - low);
}

double LhapdfMember::xf(int pdg, double x, double q, PartonDensityWarnings& warnings) const
{
    const int slot = slot_of(pdg == 0 ? 21 : pdg);
    if (slot < 0) return 0;
    const Subgrid& grid = subgrid_for(q);
    const int column = grid.column_of[static_cast<std::size_t>(slot)];
    if (column < 0) return 0;
    const char* rule = edges_ == LhapdfEdgeRule::zero ? "taken as 0" : "continued";
    if (x < grid.x.front() || x > grid.x.back())
        note(warnings.lhapdf_x_outside, [&] {
            return format_text("WARNING: %s: x=%g outside [%g, %g], %s", set_.c_str(), x, grid.x.front(),
                               grid.x.back(), rule);
        });
    double at_q = q;
    if (q < grid.q.front() || q > grid.q.back()) {
        if (q < q_min() || q > q_max())
            note(warnings.lhapdf_q_outside, [&] {
                return format_text("WARNING: %s: Q=%g GeV outside [%g, %g], %s", set_.c_str(), q, q_min(), q_max(),
                                   edges_ == LhapdfEdgeRule::zero ? "taken as 0" : "frozen at the edge");
            });
        if (edges_ == LhapdfEdgeRule::zero) return 0;
        at_q = std::clamp(q, grid.q.front(), grid.q.back());
    }
    return inside(grid, column, x, at_q);
}

double LhapdfMember::density(int parton, double x, double q, PartonDensityWarnings& warnings) const
{
    return xf(pdg_id_of_parton(parton), x, q, warnings) / x;
}

// ---- finding and keeping sets ----

std::vector<std::string> lhapdf_search_directories(const std::string& data_path, const std::string& install_directory)
{
    std::vector<std::string> directories;
    std::size_t start = 0;
    while (start <= data_path.size()) {
        const std::size_t end = std::min(data_path.find(':', start), data_path.size());
        if (end > start) directories.push_back(data_path.substr(start, end - start));
        start = end + 1;
    }
    if (!install_directory.empty()) directories.push_back(install_directory);
    return directories;
}

std::string find_lhapdf_set(const std::string& set, const std::vector<std::string>& directories)
{
    namespace fs = std::filesystem;
    std::optional<std::string> without_info;
    for (const std::string& directory : directories) {
        const std::string candidate = joined(directory, set);
        std::error_code failure;
        if (fs::is_regular_file(joined(candidate, set + ".info"), failure)) return candidate;
        if (!without_info && fs::is_directory(candidate, failure)) without_info = joined(candidate, set + ".info");
    }
    if (without_info) throw DamagedFile(*without_info, "the file is missing");
    throw DamagedFile(set, "no such set in LHAPDF_DATA_PATH nor in the installation");
}

bool lhapdf_set_name_allowed(const std::string& set)
{
    return !set.empty() && set.find_first_of(" \t,/()") == std::string::npos;
}

const LhapdfMember& load_lhapdf_member(const std::string& set, int member, const std::string& data_path)
{
    const std::string directory =
        find_lhapdf_set(set, lhapdf_search_directories(data_path, work_paths.install_prefix));
    auto& members = members_read();
    const std::pair<std::string, int> name(directory, member);
    auto found = members.find(name);
    if (found == members.end()) found = members.emplace(name, LhapdfMember::read(directory, set, member)).first;
    return found->second;
}
