// Table files: rows cut and padded to the header's width, reading stops at
// the first "=" line, writing gives every row at the width and the closing line.
#include "base/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

Table read_text(const std::string& text) {
    std::FILE* file = std::tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
    Table table;
    read_table(table, file);
    std::fclose(file);
    return table;
}

std::string written(const Table& table) {
    std::FILE* file = std::tmpfile();
    write_table(table, file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::getc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(TableFile, RowsAreCutOrPaddedToTheHeaderWidth) {
    Table t = read_text("QED\nVariables\nName |Value   |trailing text\n"
                        "e    |0.31333 |\nalphaQED_longer_than_the_header\nMZ|91\n=====\n");
    EXPECT_EQ(t.name, "QED");
    EXPECT_EQ(t.title, "Variables");
    EXPECT_EQ(t.header, "Name |Value   |");
    ASSERT_EQ(t.rows.size(), 3u);
    auto row = t.rows.begin();
    EXPECT_EQ(*row++, "e    |0.31333  ");  // the final "|" of the file row is not kept
    EXPECT_EQ(*row++, "alphaQED_longe ");
    EXPECT_EQ(*row, "MZ|91          ");
    EXPECT_EQ(written(t), "QED\nVariables\nName |Value   |\ne    |0.31333  \nalphaQED_longe \nMZ|91          \n"
                          "===============\n");
}

TEST(TableFile, AnEqualsLineEndsTheTable) {
    EXPECT_TRUE(read_text("m\nt\nA|B|\n=\nrow|x|\n").rows.empty());
    Table t = read_text("m\nt\nA|B|\na|b|\n==\nlost|row|\n");
    EXPECT_EQ(t.rows.size(), 1u);
}

TEST(TableFile, ReadingReplacesTheOldRowsAndAMissingFileGivesAnEmptyTable) {
    Table t = read_text("m\nt\nA|\nx\ny\n=\n");
    EXPECT_EQ(t.rows.size(), 2u);
    EXPECT_FALSE(load_table(t, "/nonexistent/quorvel/table.mdl"));
    EXPECT_TRUE(t.rows.empty());
    EXPECT_TRUE(t.header.empty());
}

}  // namespace
