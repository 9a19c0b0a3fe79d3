// Histograms of phase-space variables filled during Vegas: the rows of the
// "Distributions" table read into histogram records (Histogram,
// read_distribution_table), their filling and clearing, and the binning
// into bins of a differential cross section with errors (bin_distribution).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "algebra/evaluator.h"
#include "base/table.h"
#include "numeric/cut_table.h"
#include "numeric/kinematic_variables.h"

// One histogram: a variable over [min, max] in fine_bins equal bins, each
// holding the sum of the weights that fell into it and the sum of their
// squares.  A weight is the integrand value times the Vegas weight of a
// call, so that the sum over all calls divided by their number estimates
// the integral (pb for collisions, GeV for decays).
struct Histogram {
    static constexpr int fine_bins = 300;
    int row = 0;  // the table row that declares it, from 1
    PhaseSpaceVariable variable;
    double min = 0, max = 0;  // min < max
    long fills = 0;           // fill calls since the last clear, inside the range or not
    std::array<double, fine_bins> sum{};
    std::array<double, fine_bins> sum2{};
};

// Reads every row of the table ("variable | lower | upper") into records
// for a subprocess with nin incoming of n particles.  The ends are
// expressions of the session parameters (parameter_value), both required;
// a reversed range is turned round, a range without width is refused, and
// so are user functions.  A row equal to an existing record (code, set as
// written, ends) takes it over with its contents; new rows get empty
// records, and records no row takes are dropped.  The first faulty row
// stops reading: its error, and the records as they were.
std::optional<TableRowError> read_distribution_table(const Table& table, int nin, int n,
                                                     const NameToValue& parameter_value,
                                                     std::vector<Histogram>& histograms);

// Adds one call of weight w to every record: its fine bin gets w when the
// variable lies strictly inside the range; the fill count grows in every
// case, also when the variable is undefined (NaN) at the point.
void fill_distributions(const PhaseSpacePoint& point, double w, std::vector<Histogram>& histograms);

// Empties the bins and the fill counts; the records stay.
void clear_distributions(std::vector<Histogram>& histograms);

// The bin counts a histogram may be shown with: each divides fine_bins.
constexpr int distribution_bin_counts[] = {300, 150, 100, 75, 60, 50, 30, 25, 20, 15, 12, 10, 6, 5, 4, 3, 2};

// The histogram in `bins` equal bins (a divisor of fine_bins): each value
// is the mean of the weights per call that fell into the bin divided by
// the bin width (a differential cross section), each error the standard
// error of that mean.  All zero for a histogram without fills.
struct BinnedDistribution {
    std::vector<double> values, errors;
};
BinnedDistribution bin_distribution(const Histogram& histogram, int bins);
