// The "Distributions" table and its histograms: rows read into records
// (reversed ranges turned round, faulty rows named, unchanged rows keeping
// their contents), filling with strict range ends and undefined values,
// and the binning into differential values with errors, checked against
// the mean and standard error of the calls computed here.
#include "numeric/distributions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scattering_point.h"

namespace {

// Numbers and one session parameter; "Energy" is none of them.
bool session_value(const std::string& token, double& value)
{
    if (token != "MZ") return std::isdigit(static_cast<unsigned char>(token[0])) && read_decimal_number(token, value);
    value = 91.1876;
    return true;
}

Table distribution_table(const std::vector<std::string>& rows)
{
    Table table;
    table.header = "  Parameter  |> Min bound <|> Max bound <|";
    table.rows.assign(rows.begin(), rows.end());
    return table;
}

std::vector<Histogram> read_rows(const std::vector<std::string>& rows)
{
    std::vector<Histogram> histograms;
    const auto error = read_distribution_table(distribution_table(rows), 2, 4, session_value, histograms);
    EXPECT_FALSE(error) << rows.front() << ": " << error->message;
    return histograms;
}

// The scattering point with particle 3 at energy e (E3 is then e).
PhaseSpacePoint point_with_energy(double e)
{
    PhaseSpacePoint point = scattering_point();
    point.slots[3].e = e;
    return point;
}

TEST(DistributionTable, RowsBecomeRecordsInRowOrder)
{
    struct Expected {
        char code;
        ParticleSet set;
        double min, max;
    };
    struct Case {
        std::vector<std::string> rows;
        std::vector<Expected> records;
    };
    const Case cases[] = {
        {{"C13          |-1          |1           "}, {{'C', {1, 3}, -1, 1}}},
        // A reversed range declares the same range the right way round.
        {{" E3 | 100 | 10 "}, {{'E', {3}, 10, 100}}},
        {{" m34 | MZ-10 | MZ+10 ", " T3 | 0 | 50 "}, {{'M', {3, 4}, 81.1876, 101.1876}, {'T', {3}, 0, 50}}},
        // The set as written: the first particle of P is the one measured.
        {{" P43 | -1 | 1 ", " P34 | -1 | 1 ", " E3 | 0 | 50 ", " E3 | 0 | 60 "},
         {{'P', {4, 3}, -1, 1}, {'P', {3, 4}, -1, 1}, {'E', {3}, 0, 50}, {'E', {3}, 0, 60}}},
    };
    for (const Case& c : cases) {
        const std::vector<Histogram> histograms = read_rows(c.rows);
        ASSERT_EQ(histograms.size(), c.records.size()) << c.rows.front();
        for (std::size_t k = 0; k < histograms.size(); ++k) {
            const Histogram& h = histograms[k];
            EXPECT_EQ(h.row, static_cast<int>(k) + 1) << c.rows[k];
            EXPECT_EQ(h.variable.code, c.records[k].code) << c.rows[k];
            EXPECT_EQ(h.variable.set, c.records[k].set) << c.rows[k];
            EXPECT_NEAR(h.min, c.records[k].min, 1e-12) << c.rows[k];
            EXPECT_NEAR(h.max, c.records[k].max, 1e-12) << c.rows[k];
            EXPECT_EQ(h.fills, 0) << c.rows[k];
        }
    }
}

TEST(DistributionTable, AFaultyRowIsNamedAndTheRecordsStayAsTheyWere)
{
    struct Case {
        std::vector<std::string> rows;
        int row;
        const char* what;
    };
    const Case cases[] = {
        // Unlike a cut, a histogram needs both ends.
        {{" E3 |    | 100 "}, 1, "Wrong field 'Min. bound'"},
        {{" E3 | 10 |     "}, 1, "Wrong field 'Max bound'"},
        // The ends are looked at before the variable.
        {{" Z9 | Energy | 1 "}, 1, "Wrong field 'Min. bound'"},
        {{" Z9 | 1 | 1/0 "}, 1, "Wrong field 'Max bound'"},
        {{" E3 | 0 | 50 ", " C33 | -1 | 1 "}, 2, "Wrong field 'Parameter'"},
        {{" Uabc | 0 | 1 "}, 1, "Wrong field 'Parameter': there are no user functions"},
        {{" E3 | 50 | 50 "}, 1, "Wrong field 'Max bound': equal to the lower end"},
        {{" E3 | 0 | 50 ", " E3 | 0 | 50 "}, 2, " Duplicate record"},
        {{" E3 | 0 | 50 ", " T3 | 0 | 50 ", " E3 | 50 | 0 "}, 3, " Duplicate record"},
    };
    for (const Case& c : cases) {
        std::vector<Histogram> histograms = read_rows({" E4 | 0 | 50 "});
        fill_distributions(point_with_energy(20), 1, histograms);
        const auto error = read_distribution_table(distribution_table(c.rows), 2, 4, session_value, histograms);
        ASSERT_TRUE(error) << c.rows.back();
        EXPECT_EQ(error->row, c.row) << c.rows.back();
        EXPECT_EQ(error->message, " Error in  line " + std::to_string(c.row) + " .$" + c.what + ".$") << c.rows.back();
        ASSERT_EQ(histograms.size(), 1u) << c.rows.back();
        EXPECT_EQ(histograms[0].variable.code, 'E') << c.rows.back();
        EXPECT_EQ(histograms[0].fills, 1) << c.rows.back();
    }
}

// Editing the table keeps what the unchanged rows gathered, wherever they
// move; a changed range starts empty, and a deleted row's record is gone.
TEST(DistributionTable, UnchangedRowsKeepTheirContentsAcrossAReread)
{
    std::vector<Histogram> histograms = read_rows({" E3 | 0 | 50 ", " E4 | 0 | 100 ", " T3 | 0 | 50 "});
    fill_distributions(point_with_energy(20), 2, histograms);
    const Table edited = distribution_table({" T3 | 0 | 40 ", "E3|50|0", " C13 | -1 | 1 "});
    ASSERT_FALSE(read_distribution_table(edited, 2, 4, session_value, histograms));
    ASSERT_EQ(histograms.size(), 3u);
    EXPECT_EQ(histograms[0].fills, 0);
    EXPECT_EQ(histograms[1].row, 2);
    EXPECT_EQ(histograms[1].variable.code, 'E');
    EXPECT_EQ(histograms[1].fills, 1);
    EXPECT_EQ(histograms[1].sum[120], 2);
    EXPECT_EQ(histograms[1].sum2[120], 4);
    EXPECT_EQ(histograms[2].fills, 0);
}

// The fine bin that a value falls into, none for the ends of the range and
// for values outside it; every call counts.
TEST(DistributionFilling, ValuesStrictlyInsideTheRangeFillTheirFineBin)
{
    struct Case {
        double energy;
        int fine_bin;  // -1 for none
    };
    const Case cases[] = {{10, -1}, {100, -1}, {5, -1}, {101, -1}, {10.1, 0}, {40, 100}, {99.9, 299}, {55.15, 150}};
    for (const Case& c : cases) {
        std::vector<Histogram> histograms = read_rows({" E3 | 100 | 10 "});
        fill_distributions(point_with_energy(c.energy), 0.5, histograms);
        const Histogram& h = histograms[0];
        EXPECT_EQ(h.fills, 1) << c.energy;
        for (int k = 0; k < Histogram::fine_bins; ++k) {
            const double expected = k == c.fine_bin ? 0.5 : 0;
            EXPECT_EQ(h.sum[static_cast<std::size_t>(k)], expected) << c.energy << " in fine bin " << k;
            EXPECT_EQ(h.sum2[static_cast<std::size_t>(k)], expected * expected) << c.energy << " in fine bin " << k;
        }
    }
}

// Particle 3 at rest has no direction: its cosine with particle 1 is NaN,
// which falls into no bin and still counts as a call.
TEST(DistributionFilling, AnUndefinedValueFillsNoBinButCounts)
{
    PhaseSpacePoint point = scattering_point();
    point.slots[3] = {10, 0, 0, 0};
    point.masses[3] = 10;
    ASSERT_TRUE(std::isnan(variable_value(point, {'C', {1, 3}, {}})));
    std::vector<Histogram> histograms = read_rows({" C13 | -1 | 1 "});
    fill_distributions(point, 3, histograms);
    fill_distributions(scattering_point(), 1, histograms);
    EXPECT_EQ(histograms[0].fills, 2);
    for (int bins : distribution_bin_counts) {
        const BinnedDistribution binned = bin_distribution(histograms[0], bins);
        double total = 0;
        for (std::size_t s = 0; s < binned.values.size(); ++s) {
            EXPECT_TRUE(std::isfinite(binned.values[s]) && std::isfinite(binned.errors[s])) << bins << " bins";
            total += binned.values[s] * 2 / bins;
        }
        EXPECT_NEAR(total, 0.5, 1e-12) << bins << " bins: the one defined call of two, weight 1";
    }
}

TEST(DistributionFilling, ClearingEmptiesTheBinsAndKeepsTheRecords)
{
    std::vector<Histogram> histograms = read_rows({" E3 | 0 | 50 ", " T3 | 0 | 50 "});
    fill_distributions(point_with_energy(20), 2, histograms);
    clear_distributions(histograms);
    ASSERT_EQ(histograms.size(), 2u);
    for (const Histogram& h : histograms) {
        EXPECT_EQ(h.fills, 0);
        for (int k = 0; k < Histogram::fine_bins; ++k) EXPECT_EQ(h.sum[static_cast<std::size_t>(k)], 0);
    }
}

// Each bin of every offered count against the mean of the calls' weights
// that fall into it, over its width, and the standard error of that mean,
// both computed here from the list of calls.
TEST(DistributionBinning, BinsAreTheMeanPerCallOverTheBinWidthWithItsStandardError)
{
    std::vector<Histogram> histograms = read_rows({" E3 | 20 | 80 "});
    std::mt19937 random(19);
    std::uniform_real_distribution<double> energy(10, 90), weight(0.1, 2);
    struct Call {
        double energy, weight;
    };
    std::vector<Call> calls;
    for (int i = 0; i < 5000; ++i) {
        calls.push_back({energy(random), weight(random)});
        fill_distributions(point_with_energy(calls.back().energy), calls.back().weight, histograms);
    }
    const double n = static_cast<double>(calls.size());
    for (int bins : distribution_bin_counts) {
        const BinnedDistribution binned = bin_distribution(histograms[0], bins);
        ASSERT_EQ(binned.values.size(), static_cast<std::size_t>(bins));
        const double width = 60.0 / bins;
        for (int s = 0; s < bins; ++s) {
            const double lo = 20 + s * width, hi = lo + width;
            double sum = 0, sum2 = 0;
            for (const Call& c : calls)
                if (c.energy > lo && c.energy < hi) {
                    sum += c.weight;
                    sum2 += c.weight * c.weight;
                }
            const double mean = sum / n, error = std::sqrt((sum2 / n - mean * mean) / n);
            EXPECT_NEAR(binned.values[static_cast<std::size_t>(s)], mean / width, 1e-9 * mean / width)
                << bins << " bins, bin " << s;
            EXPECT_NEAR(binned.errors[static_cast<std::size_t>(s)], error / width, 1e-9 * error / width)
                << bins << " bins, bin " << s;
        }
    }
}

// Three bins are the fine bins 0-99, 100-199 and 200-299: a weight in the
// last fine bin of one and the first of the next stays apart.
TEST(DistributionBinning, ThreeBinsSumAHundredFineBinsEach)
{
    std::vector<Histogram> histograms = read_rows({" E3 | 0 | 300 "});
    const struct {
        double energy, weight;
    } calls[] = {{99.5, 1}, {100.5, 2}, {199.5, 4}, {200.5, 8}, {299.5, 16}, {0.5, 32}};
    for (const auto& c : calls) fill_distributions(point_with_energy(c.energy), c.weight, histograms);
    const BinnedDistribution binned = bin_distribution(histograms[0], 3);
    // factor = 3 bins / (6 calls * 300)
    const double factor = 3.0 / (6 * 300);
    EXPECT_DOUBLE_EQ(binned.values[0], factor * 33);
    EXPECT_DOUBLE_EQ(binned.values[1], factor * 6);
    EXPECT_DOUBLE_EQ(binned.values[2], factor * 24);
}

// A range the variable never reaches, a histogram never filled, and calls
// of one equal weight in one bin, whose variance is 0 but comes out of
// rounding slightly negative (two calls of 0.7 in a bin of width 1/300):
// all values and errors are numbers, the errors 0 up to rounding.
TEST(DistributionBinning, EmptyAndExactBinsHaveErrorZeroNotNaN)
{
    struct Case {
        const char* story;
        const char* row;
        int calls;
        double energy, weight;
        double total;  // the sum of the values times the bin width
    };
    const Case cases[] = {
        {"outside the phase space", " E3 | 200 | 300 ", 1000, 50, 1, 0},
        {"never filled", " E3 | 0 | 100 ", 0, 50, 1, 0},
        {"one weight in one bin", " E3 | 0 | 1 ", 2, 0.5, 0.7, 0.7},
    };
    for (const Case& c : cases) {
        std::vector<Histogram> histograms = read_rows({c.row});
        for (int i = 0; i < c.calls; ++i) fill_distributions(point_with_energy(c.energy), c.weight, histograms);
        for (int bins : distribution_bin_counts) {
            const BinnedDistribution binned = bin_distribution(histograms[0], bins);
            const double width = (histograms[0].max - histograms[0].min) / bins;
            double total = 0;
            for (std::size_t s = 0; s < binned.values.size(); ++s) {
                ASSERT_TRUE(std::isfinite(binned.values[s]) && std::isfinite(binned.errors[s]))
                    << c.story << ", " << bins << " bins, bin " << s;
                EXPECT_LE(binned.errors[s], 1e-6 * binned.values[s]) << c.story << ", " << bins << " bins, bin " << s;
                total += binned.values[s] * width;
            }
            EXPECT_NEAR(total, c.total, 1e-12) << c.story << ", " << bins << " bins";
        }
    }
}

}  // namespace
