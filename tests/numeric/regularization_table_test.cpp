// The "Regularization" table: rows read into records linked into lists of
// equal sets, the row errors with their messages, the record limit, and
// the poles a list gives a linearly mapped variable.
#include "numeric/regularization_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Numbers and two session parameters; "Energy" is none of them.
bool session_value(const std::string& token, double& value)
{
    // Names are matched exactly. Any other token must start with a digit, so "Energy", "Gz", an
    // empty token or a leading sign gives false before read_decimal_number is called, with value
    // left untouched.
    if (token == "MZ") value = 91.1876;
    else if (token == "wZ") value = 2.4952;
    else return std::isdigit(static_cast<unsigned char>(token[0])) && read_decimal_number(token, value);
    // Reached for the two named parameters alone, since the number branch returns its own result.
    return true;
}

// The cells of a row are separated by '|' in the header's order: momentum, mass, width, power.
// Padding is left as written, so the tests can pass both padded and tight cells.
Table regularization_table(const std::vector<std::string>& rows)
{
    Table table;
    table.header = " Momentum    |> Mass  <|> Width <| Power|";
    table.rows.assign(rows.begin(), rows.end());
    return table;
}

// A 2->3 subprocess: particles 1, 2 in, 3, 4, 5 out.
constexpr int nin = 2, n = 5;

// Checks the links as well as the fields, because make_poles later collects a whole list from its
// head record.
TEST(RegularizationTable, EqualSetsFormOneListInRowOrder)
{
    // "34", "43" and the complement "125" are one invariant; "45" another.
    const Table table = regularization_table({"  34        |MZ     |wZ     |  2   ", "  45        |10     |0      |  1   ",
                                              "  43        |2*MZ   |0      |  2   ", " 125        |MZ     |1      |  2   "});
    std::vector<RegRecord> records;
    ASSERT_FALSE(read_regularization_table(table, nin, n, session_value, records));
    ASSERT_EQ(records.size(), 4u);
    const ParticleSet pair{3, 4};
    EXPECT_EQ(records[0].set, pair);
    EXPECT_EQ(records[1].set, (ParticleSet{4, 5}));
    EXPECT_EQ(records[2].set, pair);
    EXPECT_EQ(records[3].set, pair);
    // Links are one-based record numbers and 0 ends a list. Record 0 holds 3, which is records[2];
    // that holds 4, which is records[3], where the list ends.
    const int next[] = {3, 0, 4, 0};
    // A head is a record that no other record links to, here the first row of each distinct set.
    const bool head[] = {true, true, false, false};
    for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].next, next[k]) << "record " << k;
        EXPECT_EQ(heads_list(records, k), head[k]) << "record " << k;
    }
    EXPECT_DOUBLE_EQ(records[0].mass, 91.1876);
    EXPECT_DOUBLE_EQ(records[0].width, 2.4952);
    EXPECT_DOUBLE_EQ(records[2].mass, 2 * 91.1876);
    EXPECT_EQ(records[1].power, 1);

    // u = (s - a) * b: the three poles of the list of "34" in list order.
    const double a = 100, b = -0.5;
    std::vector<Pole> poles{{1, 1, 1}};  // appended to, not replaced
    // The start index is zero-based, unlike the links stored in next.
    make_poles(records, 0, a, b, poles);
    ASSERT_EQ(poles.size(), 4u);
    const double m[] = {91.1876, 2 * 91.1876, 91.1876}, gamma[] = {2.4952, 0, 1};
    // For the first pole m^2 = 8315.18, so the position is (8315.18 - 100) * -0.5 = -4107.59 and
    // the width 0.5 * 91.1876 * 2.4952 = 113.77. The width takes |b|, so it stays positive
    // although b is negative.
    for (int k = 0; k < 3; ++k) {
        const Pole& pole = poles[static_cast<std::size_t>(k) + 1];
        EXPECT_DOUBLE_EQ(pole.position, (m[k] * m[k] - a) * b) << "pole " << k;
        EXPECT_DOUBLE_EQ(pole.width, 0.5 * m[k] * gamma[k]) << "pole " << k;
        EXPECT_EQ(pole.power, 2) << "pole " << k;
    }
}

// In each case the faulty row is the last one, so the rows before it must survive as records and
// its one-based number must appear both in the error and in its text.
TEST(RegularizationTable, FaultyRowsStopReadingWithTheirMessage)
{
    struct Case {
        std::vector<std::string> rows;
        int row;
        const char* message;
        std::size_t records_kept;
    };
    // Powers 3, 0 and blank are refused. The momentum cases are a single particle, a repeated one,
    // number 6 where n is 5, and a blank. Among the widths, wZ/0 and 10**400 are well-formed
    // expressions without a finite double value, and Gz is an unknown name.
    const Case cases[] = {
        {{"34|MZ|wZ|3"}, 1, " Error in  regularization table line 1 .$ Power is out of range.$", 0},
        {{"34|MZ|wZ|0"}, 1, " Error in  regularization table line 1 .$ Power is out of range.$", 0},
        {{"34|MZ|wZ|  "}, 1, " Error in  regularization table line 1 .$ Power is out of range.$", 0},
        {{"34|MZ|wZ|2", "3|MZ|wZ|2"}, 2, " Error in  regularization table line 2 .$ Wrong field 'Momentum' .$", 1},
        {{"33|MZ|wZ|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Momentum' .$", 0},
        {{"36|MZ|wZ|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Momentum' .$", 0},
        {{"   |MZ|wZ|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Momentum' .$", 0},
        {{"34|Energy|0|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Mass' .$", 0},
        {{"34|1.2.3|0|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Mass' .$", 0},
        {{"34|  |0|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Mass' .$", 0},
        {{"34|MZ|wZ/0|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Width' .$", 0},
        {{"34|MZ|10**400|2"}, 1, " Error in  regularization table line 1 .$ Wrong field 'Width' .$", 0},
        {{"34|MZ|wZ|2", "45|1|0|1", "45|MZ|Gz|1"}, 3, " Error in  regularization table line 3 .$ Wrong field 'Width' .$", 2},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that records_kept counts the rows of this case alone.
        std::vector<RegRecord> records;
        const auto error = read_regularization_table(regularization_table(c.rows), nin, n, session_value, records);
        // Has to stop the test when there is no error, because the next lines dereference it.
        ASSERT_TRUE(error) << c.rows.back();
        EXPECT_EQ(error->row, c.row) << c.rows.back();
        EXPECT_EQ(error->message, c.message) << c.rows.back();
        EXPECT_EQ(records.size(), c.records_kept) << c.rows.back();
    }
}

// Rows beyond the 199th record are checked but dropped without a message.
TEST(RegularizationTable, RowsBeyondTheRecordLimitAreDropped)
{
    std::vector<std::string> rows(max_regularization_records + 5, "34|MZ|wZ|2");
    std::vector<RegRecord> records;
    EXPECT_FALSE(read_regularization_table(regularization_table(rows), nin, n, session_value, records));
    ASSERT_EQ(records.size(), std::size_t{max_regularization_records});
    // The last but one record links to the last by its one-based number, which equals the limit.
    // The last record must end the list instead of pointing at a dropped row.
    EXPECT_EQ(records[max_regularization_records - 2].next, max_regularization_records);
    EXPECT_EQ(records.back().next, 0);

    // This row is number limit + 6, far past the last stored record, yet its power 5 must still be
    // reported.
    rows.push_back("34|MZ|wZ|5");
    const auto error = read_regularization_table(regularization_table(rows), nin, n, session_value, records);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->row, max_regularization_records + 6);
    EXPECT_EQ(records.size(), std::size_t{max_regularization_records});
}

TEST(RegularizationTable, AListGivesAtMostOneHundredPoles)
{
    // The 150 equal rows stay below the record limit and form one list, so it is the pole limit
    // that cuts the result.
    std::vector<RegRecord> records;
    const std::vector<std::string> rows(150, "34|MZ|wZ|2");
    ASSERT_FALSE(read_regularization_table(regularization_table(rows), nin, n, session_value, records));
    std::vector<Pole> poles;
    // With a = 0 and b = 1 the variable is s itself. The vector starts empty, so its size counts
    // this list's poles alone.
    make_poles(records, 0, 0, 1, poles);
    EXPECT_EQ(poles.size(), std::size_t{max_poles_per_list});
}

}  // namespace
