// The "Cuts" table: rows read into cut records (angles as cosines, masses
// as masses squared, repeated cuts narrowed into one), the row errors with
// their messages, and the test of a point against the records.
#include "numeric/cut_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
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

Table cut_table(const std::vector<std::string>& rows)
{
    Table table;
    table.header = "  Parameter  |> Min bound <|> Max bound <|";
    table.rows.assign(rows.begin(), rows.end());
    return table;
}

double cos_degrees(double angle) { return std::cos(angle * std::numbers::pi / 180); }

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// A stored record, with NaN standing for an absent limit.
struct Expected {
    char code;
    ParticleSet set;
    double min, max;
};

void check_records(const std::vector<CutRecord>& records, const std::vector<Expected>& expected, const std::string& what)
{
    ASSERT_EQ(records.size(), expected.size()) << what;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const CutRecord& r = records[k];
        const Expected& e = expected[k];
        EXPECT_EQ(r.variable.code, e.code) << what;
        EXPECT_EQ(r.variable.set, e.set) << what;
        EXPECT_EQ(r.has_min, !std::isnan(e.min)) << what;
        EXPECT_EQ(r.has_max, !std::isnan(e.max)) << what;
        if (r.has_min) {
            EXPECT_NEAR(r.min, e.min, 1e-12 * (1 + std::fabs(e.min))) << what;
        }
        if (r.has_max) {
            EXPECT_NEAR(r.max, e.max, 1e-12 * (1 + std::fabs(e.max))) << what;
        }
    }
}

TEST(CutTable, RowsBecomeRecordsInStoredForm)
{
    struct Case {
        std::vector<std::string> rows;
        std::vector<Expected> records;
    };
    const Case cases[] = {
        // The larger angle gives the smaller cosine.
        {{" A34 | 10 | 170 "}, {{'C', {3, 4}, cos_degrees(170), cos_degrees(10)}}},
        {{" A43 | 10 |     "}, {{'C', {3, 4}, none, cos_degrees(10)}}},
        // {3, 4} of a 2->2 subprocess has the normal form {1, 2}.
        {{" M34 | 80 |     "}, {{'S', {1, 2}, 6400, none}}},
        {{" M34 | -10 | MZ "}, {{'S', {1, 2}, -100, 91.1876 * 91.1876}}},
        {{" S43 | MZ*MZ/4 |"}, {{'S', {1, 2}, 91.1876 * 91.1876 / 4, none}}},
        {{" C34 | 0.5 |    "}, {{'C', {3, 4}, 0.5, none}}},
        {{" T3  | 10  |    ", " T3 | 20 |  "}, {{'T', {3}, 20, none}}},
        {{" T3  | 10  | 50 ", " T3 | 20 | 40 ", " t3 | 5 | 60 "}, {{'T', {3}, 20, 40}}},
        // A mass cut and a cut on the same invariant written as S narrow each other.
        {{" M34 | 10 |     ", " S12 | 50 | 900 "}, {{'S', {1, 2}, 100, 900}}},
        {{" E43 |  1 |     ", " E34 |    | 40 ", " Y3 | -1 | 1 "}, {{'E', {3, 4}, 1, 40}, {'Y', {3}, -1, 1}}},
        // Rows without limits are ignored.
        {{" E3  |     |    ", " C34 | 0.5 |    "}, {{'C', {3, 4}, 0.5, none}}},
    };
    for (const Case& c : cases) {
        std::vector<CutRecord> records;
        const auto error = read_cut_table(cut_table(c.rows), 2, 4, session_value, records);
        EXPECT_FALSE(error) << c.rows.front() << ": " << error->message;
        check_records(records, c.records, c.rows.front());
    }
}

std::string row_message(int row, const std::string& what)
{
    return " Error in Cut table line " + std::to_string(row) + " .$" + what + ".$";
}

TEST(CutTable, FaultyRowsFailTheWholeTable)
{
    struct Case {
        std::vector<std::string> rows;
        int row;
        const char* what;
    };
    const Case cases[] = {
        {{" X34 | 0.5 |  "}, 1, "Wrong field 'Parameter'"},
        {{" C33 | 0.5 |  "}, 1, "Wrong field 'Parameter'"},
        {{"     | 0.5 |  "}, 1, "Wrong field 'Parameter'"},
        // The lower limit is looked at before the variable.
        {{" Z9  | Energy |  "}, 1, "Wrong field 'Min. bound'"},
        {{" T3  | 1/0 |  "}, 1, "Wrong field 'Min. bound'"},
        {{" T3  | 10 | 2**  "}, 1, "Wrong field 'Max bound'"},
        {{" T3  | 10 |  ", " C34 | 0.5 | 2*Energy "}, 2, "Wrong field 'Max bound'"},
        {{" T3  | 10 |  ", " Uabc | 1 |  "}, 2, "Wrong field 'Parameter': there are no user functions"},
    };
    for (const Case& c : cases) {
        std::vector<CutRecord> records;
        const auto error = read_cut_table(cut_table(c.rows), 2, 4, session_value, records);
        ASSERT_TRUE(error) << c.rows.back();
        EXPECT_EQ(error->row, c.row) << c.rows.back();
        EXPECT_EQ(error->message, row_message(c.row, c.what)) << c.rows.back();
        EXPECT_TRUE(records.empty()) << c.rows.back();
    }
}

// Energy cuts on 59 different sets of a 2->4 subprocess fill the records;
// a 60th set is one too many, while narrowing a stored one still works.
TEST(CutTable, AtMostFiftyNineRecords)
{
    std::vector<std::string> rows;
    for (int bits = 1; rows.size() < max_cut_records; ++bits) {
        std::string particles;
        for (int k = 1; k <= 6; ++k)
            if (bits & (1 << (k - 1))) particles += static_cast<char>('0' + k);
        rows.push_back("E" + particles + "|1| ");
    }
    rows.push_back("E1|2| ");
    std::vector<CutRecord> records;
    ASSERT_FALSE(read_cut_table(cut_table(rows), 2, 6, session_value, records));
    EXPECT_EQ(records.size(), std::size_t{max_cut_records});
    EXPECT_EQ(records.front().min, 2);

    rows.push_back("E123456|1| ");
    const auto error = read_cut_table(cut_table(rows), 2, 6, session_value, records);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, row_message(max_cut_records + 2, "Too many cuts "));
}


double factor_of(const std::vector<std::string>& rows, const PhaseSpacePoint& point)
{
    std::vector<CutRecord> records;
    EXPECT_FALSE(read_cut_table(cut_table(rows), point.nin, point.n, session_value, records));
    return cut_factor(point, records);
}

TEST(CutFactor, LimitsAreInclusive)
{
    struct Case {
        std::vector<std::string> rows;
        double factor;
    };
    const Case cases[] = {
        {{}, 1},
        {{"T3|30| "}, 1},
        {{"T3| |30"}, 1},
        {{"T3|30.000001| "}, 0},
        {{"T3| |29.999999"}, 0},
        {{"E3|50|50"}, 1},
        {{"E3|10|60", "C13|0.81| "}, 0},
        {{"E3|10|60", "C13|0.79|0.8"}, 1},
        // cos 36.87 degrees is 0.8 within the limits.
        {{"A13|36|37"}, 1},
        {{"A13|37|40"}, 0},
    };
    const PhaseSpacePoint point = scattering_point();
    for (const Case& c : cases)
        EXPECT_EQ(factor_of(c.rows, point), c.factor) << (c.rows.empty() ? "no cuts" : c.rows.back());
}

// Particle 3 at rest has no direction: its cosine with particle 1 is NaN,
// which fails a lower as well as an upper limit.
TEST(CutFactor, AnUndefinedValueFailsEveryLimit)
{
    PhaseSpacePoint point = scattering_point();
    point.slots[3] = {10, 0, 0, 0};
    point.masses[3] = 10;
    ASSERT_TRUE(std::isnan(variable_value(point, {'C', {1, 3}, {}})));
    EXPECT_EQ(factor_of({"C13|-1| "}, point), 0);
    EXPECT_EQ(factor_of({"C13| |1"}, point), 0);
    EXPECT_EQ(factor_of({"T3| |1"}, point), 1);
}

}  // namespace
