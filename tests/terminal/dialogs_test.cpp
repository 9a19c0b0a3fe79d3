// Boxes, questions, the line editor, prompted numbers, the progress bar and
// the placeholders of menu items.
#include "terminal/dialogs.h"

#include <gtest/gtest.h>

#include "headless_fixture.h"

namespace {

using DialogTest = HeadlessScreen;

// The text has 26 characters. Two blanks on either side and the two borders make the box 32
// columns wide. Screen columns count from 1 but find() counts from 0, so column 13 is found at 12.
TEST_F(DialogTest, MessageBoxGeometryAndColours) {
    const auto before = screen_text();
    snapshot_then(' ');
    message_box(10, 10, "directory RESULTS is empty$");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(cells(shot, 10, 10, 32), "+------------------------------+");
    EXPECT_EQ(cells(shot, 10, 11, 32), "|  directory RESULTS is empty  |");
    EXPECT_EQ(shot[10].find("directory"), 12u);  // column 13
    EXPECT_EQ(cells(shot, 10, 12, 32), "+--------Press any key --------+");
    EXPECT_EQ(shot[11].find("Press any key"), 18u);  // column 19
    EXPECT_EQ(colour(shot_colours, 13, 11), "f1");
    // The box must put back what it covered, so the screen is compared with the copy taken before
    // it opened.
    EXPECT_EQ(screen_text(), before);
    EXPECT_EQ(platform.beeps, 1);
}

// A "$" ends a piece, so "one$$two$" holds an empty piece between the two words. It is skipped,
// and "two" lands directly below "one".
TEST_F(DialogTest, EmptyPiecesTakeNoRow) {
    snapshot_then(' ');
    text_box(5, 5, "one$$two$");
    EXPECT_EQ(cells(shot, 5, 6, 9), "|  one  |");
    EXPECT_EQ(cells(shot, 5, 7, 9), "|  two  |");
    EXPECT_EQ(cells(shot, 5, 9, 9), "+-------+");
}

TEST_F(DialogTest, QuestionIsAskedAgainUntilYesOrNo) {
    keys({'x', 'n'});
    EXPECT_EQ(ask_yes_no(10, 10, " Delete files $"), 0);
    EXPECT_EQ(platform.beeps, 2);
    keys({'Y'});
    EXPECT_EQ(ask_yes_no(10, 10, " Delete files $"), 1);
}

// The label fills columns 13 to 23 of the bottom border. The clicks fall just beside it: column 12
// on the left means yes, column 24 on the right means no, so a click need not hit the letter.
TEST_F(DialogTest, QuestionAnsweredByClickingTheBottomBorder) {
    snapshot_then(0);  // a key that is no answer
    click(12, 12);
    EXPECT_EQ(ask_yes_no(10, 10, "Delete?$"), 1);
    EXPECT_EQ(cells(shot, 13, 12, 11), "( Y / N ?) ");
    click(5, 5);  // outside: ignored
    click(24, 12);
    EXPECT_EQ(ask_yes_no(10, 10, "Delete?$"), 0);
}

TEST_F(DialogTest, BlindQuestionsSayYesWithoutTakingKeys) {
    term.blind = true;
    set_key_script("n");
    EXPECT_EQ(ask_yes_no(10, 10, "Quit?$"), 1);
    message_box(10, 10, "note$");
    // The scripted "n" is still there, which proves that neither the question nor the box consumed
    // it.
    EXPECT_EQ(get_key(), 'n');
}

TEST_F(DialogTest, YesNoAtTheCursorIgnoresSpecialKeys) {
    goto_xy(3, 3);
    keys({key::down, 'q', 'y'});
    EXPECT_EQ(yes_no_here(), 1);
    // The prompt is erased once an answer is accepted.
    EXPECT_EQ(cells(3, 3, 6), "      ");
}

// One editing session: the text and the 1-based cursor position it starts with, the field width,
// the keys pressed, and the text and ending key expected. The width includes a cell for the cursor
// behind the text, so width 5 holds four characters.
struct EditCase {
    const char* story;
    std::string start;
    int position;
    int width;
    std::vector<int> keys;
    std::string result;
    int ending;
};

// The first key decides whether the old text survives: a character replaces it, while a move keeps
// it for editing. In the tab case the cursor goes from position 1 to the comma at position 3, and
// "Z" is inserted before it, giving "e1Z,E1 -> e2".
TEST_F(DialogTest, LineEditorKeys) {
    const std::vector<EditCase> cases = {
        {"first key replaces the text", "90", 1, 20, {'1', key::enter}, "1", key::enter},
        {"a move first keeps the text", "90", 1, 20, {key::right, '1', key::enter}, "910", key::enter},
        {"backspace at position 1 does nothing", "abc", 1, 20, {key::backspace, key::enter}, "abc", key::enter},
        {"backspace deletes left of the cursor", "abc", 3, 20, {key::backspace, key::down}, "ac", key::down},
        {"delete at the cursor", "abc", 1, 20, {key::del, key::pgdn}, "bc", key::pgdn},
        {"esc restores the original", "e1,E1", 1, 20, {'x', 'y', key::esc}, "e1,E1", key::esc},
        {"tab goes to the next comma", "e1,E1 -> e2", 1, 20, {key::tab, 'Z', key::enter}, "e1Z,E1 -> e2", key::enter},
        {"end then typing appends", "ab", 1, 20, {key::end, 'c', key::up}, "abc", key::up},
        {"home then typing inserts in front", "ab", 3, 20, {key::home, 'c', key::f1}, "cab", key::f1},
        {"a full field drops its last character", "abcd", 1, 5, {key::home, 'x', key::enter}, "xabc", key::enter},
        {"a text too long is cut", "abcdefg", 1, 5, {key::enter}, "abcd", key::enter},
    };
    for (const EditCase& c : cases) {
        std::string field = c.start;
        // Each list finishes with a key that ends the editor, so no key is left over for the next
        // case.
        for (int k : c.keys) keys({k});
        goto_xy(10, 20);
        int ending = edit_line(field, c.position, c.width);
        EXPECT_EQ(field, c.result) << c.story;
        EXPECT_EQ(ending, c.ending) << c.story;
    }
}

TEST_F(DialogTest, LineEditorShowsTheFieldAndItsCursorCell) {
    std::string field = "ab";
    goto_xy(4, 6);
    snapshot_then(key::enter);
    edit_line(field, 2, 6);
    EXPECT_EQ(cells(shot, 4, 6, 6), "ab    ");
    EXPECT_EQ(colour(shot_colours, 4, 6), "e0");
    // The field starts at column 4, so cursor position 2 is column 5, shown with colours different
    // from the rest of the field.
    EXPECT_EQ(colour(shot_colours, 5, 6), "0f");
}

TEST_F(DialogTest, ClickMovesTheCursorWithinTheField) {
    std::string field = "abcdef";
    goto_xy(10, 8);
    // Moving first keeps the text from being replaced by the "X". The click on column 12 then puts
    // the cursor on the third character of a field starting at column 10, so "X" goes in before
    // "c".
    keys({key::right});
    click(12, 8);
    keys({'X', key::enter});
    edit_line(field, 1, 10);
    EXPECT_EQ(field, "abXcdef");
}

TEST_F(DialogTest, NumbersAreReadByTheirLeadingPart) {
    int n = 7;
    keys({'1', '2', 'a', 'b', key::enter});
    EXPECT_EQ(read_int(1, 20, "n = ", n, true), 1);
    EXPECT_EQ(n, 12);

    snapshot_then(' ');  // the " incorrect number " box waits for a key
    // Answers pushed to the front come out in reverse order of pushing: "x", Enter, then the blank
    // that closes the error box, then "5" and Enter for the repeated prompt.
    answers.push_front([](MouseEvent&) { return static_cast<int>(key::enter); });
    answers.push_front([](MouseEvent&) { return 'x'; });
    keys({'5', key::enter});
    EXPECT_EQ(read_int(1, 20, "n = ", n, true), 1);
    EXPECT_EQ(n, 5);
    EXPECT_NE(shot[10].find("incorrect number"), std::string::npos);

    double energy = 90;
    // End comes first so that "e3" is appended to the shown "90" instead of replacing it.
    keys({key::end, 'e', '3', key::enter});
    EXPECT_EQ(read_double(1, 20, "E = ", energy, false), 1);
    EXPECT_DOUBLE_EQ(energy, 90e3);
    EXPECT_EQ(cells(1, 20, 9), "E = 90e3 ");

    long count = 3;
    // Esc makes the call return 0 and drops the typed 9, so the variable keeps its old value.
    keys({'9', key::esc});
    EXPECT_EQ(read_long(1, 21, "N = ", count, true), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(cells(1, 21, 6), "      ");
}

TEST_F(DialogTest, TextInputIsTrimmed) {
    std::string name = "old";
    // The leading blank replaces "old", and the field then grows to " mod  ". Blanks are removed
    // at both ends.
    keys({' ', key::end, 'm', 'o', 'd', ' ', ' ', key::enter});
    EXPECT_EQ(read_text(1, 20, "Model name: ", name, 20, true), 1);
    EXPECT_EQ(name, "mod");
}

TEST_F(DialogTest, ProgressBarFillsAndClears) {
    progress_bar(0, 10);
    EXPECT_EQ(colour(15, 26), "04");
    progress_bar(5, 10);
    // Half of the work fills 25 columns, 15 to 39, so the full bar is 50 columns wide. The blank
    // on either side checks that it neither starts early nor runs over.
    EXPECT_EQ(cells(14, 26, 27), " " + std::string(25, 'X') + " ");
    progress_bar(10, 10);
    EXPECT_EQ(row_text(26), std::string(80, ' '));
}

TEST_F(DialogTest, ProgressBarReportsAnInterruptOnlyWhenItMoves) {
    progress_bar(0, 100);
    // The Esc stays queued through the call that does not move the bar, and the next call that
    // does move it picks it up.
    platform.queued = {key::esc};
    EXPECT_EQ(progress_bar(1, 100), 0);  // still column 15: no poll
    EXPECT_EQ(progress_bar(10, 100), 1);
}

TEST(TextHelpers, PlaceholderIsOverwrittenAndPadded) {
    std::string item = " Energy = XXXXXXX GeV";
    // "90.0" is three characters shorter than the placeholder, so three blanks are added and the
    // text after it keeps its column. A placeholder that is not found gives -2 and leaves the item
    // unchanged.
    EXPECT_EQ(fill_placeholder(item, "XXXXXXX", "%.1f", 90.0), 0);
    EXPECT_EQ(item, " Energy = 90.0    GeV");
    EXPECT_EQ(fill_placeholder(item, "YYY1", "%d", 3), -2);
    EXPECT_EQ(item, " Energy = 90.0    GeV");
}

}  // namespace
