// Reading the "Cuts" table into cut records, and the test of a point
// against them (see cut_table.h).
#include "numeric/cut_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

std::string row_error_text(int row, const std::string& what)
{
    char head[64];
    std::snprintf(head, sizeof head, " Error in Cut table line %d .$", row);
    return head + what + ".$";
}

// The three fields of a row, each up to the next '|' (which is skipped):
// an empty field ends the split, and what was not reached stays empty.
struct CutRow {
    std::string variable, lower, upper;
};

CutRow split_row(const std::string& row)
{
    std::vector<char> variable(row.size() + 1, '\0'), lower(row.size() + 1, '\0'), upper(row.size() + 1, '\0');
    std::sscanf(row.c_str(), "%[^|]%*c%[^|]%*c%[^|]", variable.data(), lower.data(), upper.data());
    return {variable.data(), lower.data(), upper.data()};
}

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A limit field: blank for no limit, else an expression of the session
// parameters with a finite value.  False when it cannot be evaluated.
bool read_limit(const std::string& text, const NameToValue& parameter_value, bool& present, double& value)
{
    present = !is_blank(text);
    if (!present) return true;
    return evaluate_expression(text, parameter_value, value) == 0 && std::isfinite(value);
}

double cos_degrees(double angle) { return std::cos(angle * std::numbers::pi / 180); }

// Angles become cosines (the cosine falls as the angle grows, so the
// limits change places) and masses masses squared, keeping the sign of a
// negative mass limit; the particles ascending, an 'S' set in normal form.
void to_stored_form(CutRecord& cut, int n)
{
    ParticleSet& set = cut.variable.set;
    std::sort(set.begin(), set.end());
    if (cut.variable.code == 'A') {
        const CutRecord angle = cut;
        cut.variable.code = 'C';
        cut.has_min = angle.has_max;
        cut.min = angle.has_max ? cos_degrees(angle.max) : 0;
        cut.has_max = angle.has_min;
        cut.max = angle.has_min ? cos_degrees(angle.min) : 0;
    } else if (cut.variable.code == 'M') {
        cut.variable.code = 'S';
        cut.min *= std::fabs(cut.min);
        cut.max *= std::fabs(cut.max);
    }
    if (cut.variable.code == 'S') set = normal_form(set, n);
}

// A repeated cut narrows the stored one: the larger lower and the smaller
// upper limit hold.
void narrow(CutRecord& stored, const CutRecord& cut)
{
    if (cut.has_min && (!stored.has_min || cut.min > stored.min)) {
        stored.has_min = true;
        stored.min = cut.min;
    }
    if (cut.has_max && (!stored.has_max || cut.max < stored.max)) {
        stored.has_max = true;
        stored.max = cut.max;
    }
}

// The field message of a faulty row, or nothing when it was read.
std::optional<std::string> read_row(const std::string& row, int nin, int n, const NameToValue& parameter_value,
                                    std::vector<CutRecord>& records)
{
    const CutRow fields = split_row(row);
    CutRecord cut;
    if (!read_limit(fields.lower, parameter_value, cut.has_min, cut.min)) return "Wrong field 'Min. bound'";
    if (!parse_variable(fields.variable, nin, n, cut.variable)) return "Wrong field 'Parameter'";
    if (cut.variable.code == 'U') return "Wrong field 'Parameter': there are no user functions";
    if (!read_limit(fields.upper, parameter_value, cut.has_max, cut.max)) return "Wrong field 'Max bound'";
    if (!cut.has_min && !cut.has_max) return std::nullopt;
    to_stored_form(cut, n);
    const auto same = std::find_if(records.begin(), records.end(), [&](const CutRecord& stored) {
        return stored.variable.code == cut.variable.code && stored.variable.set == cut.variable.set;
    });
    if (same != records.end()) narrow(*same, cut);
    else if (records.size() >= max_cut_records) return "Too many cuts ";
    else records.push_back(cut);
    return std::nullopt;
}

}  // namespace

std::optional<TableRowError> read_cut_table(const Table& table, int nin, int n, const NameToValue& parameter_value,
                                            std::vector<CutRecord>& records)
{
    records.clear();
    int row_number = 0;
    for (const std::string& row : table.rows) {
        ++row_number;
        if (const std::optional<std::string> fault = read_row(row, nin, n, parameter_value, records)) {
            records.clear();
            return TableRowError{row_number, row_error_text(row_number, *fault)};
        }
    }
    return std::nullopt;
}

double cut_factor(const PhaseSpacePoint& point, const std::vector<CutRecord>& records)
{
    for (const CutRecord& cut : records) {
        const double v = variable_value(point, cut.variable);
        // Written so that NaN fails both comparisons.
        if (cut.has_min && !(v >= cut.min)) return 0;
        if (cut.has_max && !(v <= cut.max)) return 0;
    }
    return 1;
}
