// The string helpers: 1-based substrings, searches and insertion,
// formatting of any length, and trimming.
#include "base/string_utilities.h"

#include <gtest/gtest.h>

namespace {

// Checks the string helpers on small tables of cases. Positions count from one throughout, which
// leaves 0 free to mean "not found" in the searches. Substrings reaching past the end are cut
// short, while an insertion out of range ends the process.
TEST(Strings, SubstringsCountFromOne) {
    struct Case {
        const char* text;
        std::size_t start, length;
        const char* expected;
    };
    // A length beyond the end gives what is left, and a start just past the end gives an empty
    // string: "abc" from 4.
    const Case cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 1, 6, "abcdef"}, {"abc", 2, 10, "bc"},
        {"abc", 3, 1, "c"},      {"abc", 4, 2, ""},          {"", 1, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(substring(c.text, c.start, c.length), c.expected) << c.text << " " << c.start;
}

TEST(Strings, SearchesGivePositionsFromOneAndZeroWhenAbsent) {
    EXPECT_EQ(find_substring("p1.p2", ".p"), 3u);
    EXPECT_EQ(find_substring("p1.p2", "p1"), 1u);
    EXPECT_EQ(find_substring("p1.p2", "p3"), 0u);
    EXPECT_EQ(find_character("G(m1)", '('), 2u);
    EXPECT_EQ(find_character("G(m1)", ')'), 5u);
    EXPECT_EQ(find_character("G(m1)", '*'), 0u);
}

TEST(Strings, InsertionPutsThePieceAtItsPosition) {
    struct Case {
        const char* text;
        const char* piece;
        std::size_t position;
        const char* expected;
    };
    // The last valid position is the length plus one, which appends: "ab" takes "c" at 3.
    const Case cases[] = {{"ac", "b", 2, "abc"}, {"bc", "a", 1, "abc"}, {"ab", "c", 3, "abc"}, {"", "x", 1, "x"}};
    for (const Case& c : cases) {
        std::string text = c.text;
        insert_text(text, c.piece, c.position);
        EXPECT_EQ(text, c.expected);
    }
    // For two characters the positions 1 to 3 are valid, so 4 is the first one refused.
    // EXPECT_EXIT runs the call in a child process, so the exit with status 13 does not end the
    // test program.
    std::string text = "ab";
    EXPECT_EXIT(insert_text(text, "x", 4), ::testing::ExitedWithCode(13), "insert_text");
}

TEST(Strings, FormattingHasNoLengthLimit) {
    EXPECT_EQ(format_text("%s.%s", "p1", "p2"), "p1.p2");
    EXPECT_EQ(format_text("%d*%s**%d", 3, "SW", 2), "3*SW**2");
    std::string long_name(5000, 'x');
    EXPECT_EQ(format_text("(%s)", long_name.c_str()), "(" + long_name + ")");
}

TEST(Strings, TrimKeepsTheWordsAndTheBlankBetween) {
    std::string text = "  two words  ";
    EXPECT_EQ(trim(text), "two words");
    std::string blanks = "   ";
    EXPECT_EQ(trim(blanks), "");
}

// Tables written on other systems end their lines in a carriage return, and
// a list in a set's description is separated by commas.
TEST(Strings, WordsOfATableLine) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(words_of("  0.5\t-1.25E-3  7\r"), (Words{"0.5", "-1.25E-3", "7"}));
    EXPECT_EQ(words_of(" \t\r"), Words{});
    // Passing separators replaces the default set, and a run of them counts as one, so " ," leaves
    // no empty word.
    EXPECT_EQ(words_of("1, 2,3 ,4", " \t\r,"), (Words{"1", "2", "3", "4"}));
    // The comma is not a separator by default, so this stays one word.
    EXPECT_EQ(words_of("1,2"), Words{"1,2"});
}

}  // namespace
