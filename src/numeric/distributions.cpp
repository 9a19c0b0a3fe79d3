// Reading the "Distributions" table into histogram records, filling,
// clearing and binning them (see distributions.h).
#include "numeric/distributions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string row_error_text(int row, const std::string& what)
{
    char head[64];
    std::snprintf(head, sizeof head, " Error in  line %d .$", row);
    return head + what + ".$";
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The variable up to the first '|', the lower end up to the next, the upper
// end up to the line's end; an empty field ends the split, and what was
// not reached stays empty.
struct DistributionRow {
    std::string variable, lower, upper;
};

DistributionRow split_row(const std::string& row)
{
    std::vector<char> variable(row.size() + 1, '\0'), lower(row.size() + 1, '\0'), upper(row.size() + 1, '\0');
    std::sscanf(row.c_str(), "%[^|]%*c%[^|]%*c%[^\n]%*c", variable.data(), lower.data(), upper.data());
    return {trimmed(variable.data()), trimmed(lower.data()), trimmed(upper.data())};
}

// An end of the range: an expression of the session parameters with a
// finite value; a blank end is no range.
bool read_end(const std::string& text, const NameToValue& parameter_value, double& value)
{
    return !text.empty() && evaluate_expression(text, parameter_value, value) == 0 && std::isfinite(value);
}

bool same_declaration(const Histogram& a, const Histogram& b)
{
    return a.variable.code == b.variable.code && a.min == b.min && a.max == b.max && a.variable.set == b.variable.set &&
           a.variable.user_function == b.variable.user_function;
}

// The field message of a faulty row, or nothing when it declares a histogram.
std::optional<std::string> read_row(const std::string& row, int nin, int n, const NameToValue& parameter_value,
                                    Histogram& declared)
{
    const DistributionRow fields = split_row(row);
    if (!read_end(fields.lower, parameter_value, declared.min)) return "Wrong field 'Min. bound'";
    if (!read_end(fields.upper, parameter_value, declared.max)) return "Wrong field 'Max bound'";
    if (declared.min > declared.max) std::swap(declared.min, declared.max);
    if (!parse_variable(fields.variable, nin, n, declared.variable)) return "Wrong field 'Parameter'";
    if (declared.variable.code == 'U') return "Wrong field 'Parameter': there are no user functions";
    // A range without width has no bins to divide it into.
    if (declared.min == declared.max) return "Wrong field 'Max bound': equal to the lower end";
    return std::nullopt;
}

}  // namespace

std::optional<TableRowError> read_distribution_table(const Table& table, int nin, int n,
                                                     const NameToValue& parameter_value,
                                                     std::vector<Histogram>& histograms)
{
    std::vector<Histogram> read;
    int row_number = 0;
    for (const std::string& row : table.rows) {
        ++row_number;
        Histogram declared;
        std::optional<std::string> fault = read_row(row, nin, n, parameter_value, declared);
        const auto same = [&](const Histogram& h) { return same_declaration(h, declared); };
        if (!fault && std::any_of(read.begin(), read.end(), same)) fault = " Duplicate record";
        if (fault) return TableRowError{row_number, row_error_text(row_number, *fault)};
        // An unchanged row keeps what its histogram has gathered.
        if (const auto kept = std::find_if(histograms.begin(), histograms.end(), same); kept != histograms.end())
            declared = *kept;
        declared.row = row_number;
        read.push_back(declared);
    }
    histograms = std::move(read);
    return std::nullopt;
}

void fill_distributions(const PhaseSpacePoint& point, double w, std::vector<Histogram>& histograms)
{
    for (Histogram& h : histograms) {
        ++h.fills;
        const double v = variable_value(point, h.variable);
        // Written so that NaN lies outside.
        if (!(h.min < v && v < h.max)) continue;
        // Rounding may put a value just below max at the end of the last bin.
        const int k = std::min(static_cast<int>((v - h.min) * Histogram::fine_bins / (h.max - h.min)),
                               Histogram::fine_bins - 1);
        h.sum[static_cast<std::size_t>(k)] += w;
        h.sum2[static_cast<std::size_t>(k)] += w * w;
    }
}

void clear_distributions(std::vector<Histogram>& histograms)
{
    for (Histogram& h : histograms) {
        h.fills = 0;
        h.sum.fill(0);
        h.sum2.fill(0);
    }
}

BinnedDistribution bin_distribution(const Histogram& histogram, int bins)
{
    BinnedDistribution binned{std::vector<double>(static_cast<std::size_t>(bins), 0.0),
                              std::vector<double>(static_cast<std::size_t>(bins), 0.0)};
    if (histogram.fills == 0) return binned;
    const int per_bin = Histogram::fine_bins / bins;
    const double calls = static_cast<double>(histogram.fills);
    const double factor = bins / (calls * (histogram.max - histogram.min));
    for (int s = 0; s < bins; ++s) {
        double sum = 0, sum2 = 0;
        for (int k = s * per_bin; k < (s + 1) * per_bin; ++k) {
            sum += histogram.sum[static_cast<std::size_t>(k)];
            sum2 += histogram.sum2[static_cast<std::size_t>(k)];
        }
        const double y = factor * sum;
        // The variance of the mean, which rounding may take below 0 when
        // all weights of the bin are equal.
        const double variance = factor * factor * sum2 - y * y / calls;
        binned.values[static_cast<std::size_t>(s)] = y;
        binned.errors[static_cast<std::size_t>(s)] = variance > 0 ? std::sqrt(variance) : 0;
    }
    return binned;
}
