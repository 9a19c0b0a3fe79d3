// The table editor on the headless screen: the window over the delivered
// Standard Model's vertex table, scrolling, editing, zoom; edits of every
// kind saved and read back; read-only mode and bad input.
#include "terminal/table_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/string_utilities.h"
#include "base/table.h"
#include "headless_fixture.h"

namespace {

// A control key's code is its letter's place in the alphabet, from 1 for Ctrl+A to 26 for Ctrl+Z.
constexpr int ctrl_a = 1, ctrl_b = 2, ctrl_d = 4, ctrl_f = 6, ctrl_g = 7, ctrl_n = 14, ctrl_s = 19, ctrl_z = 26;

// Line ends are kept, so whole files can be compared as strings. A file that cannot be opened
// gives an empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The editor runs its own loop until Esc ends it, so a test queues all its answers first and then
// calls edit. Each wait for a key takes the next answer from the queue.
class TableEditorTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        scratch = std::filesystem::temp_directory_path() / ("quorvel_editor_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        std::filesystem::remove_all(scratch);
        HeadlessScreen::TearDown();
    }
    Table vertex_table() {
        Table table;
        // The ASSERT macros return without a value and cannot be used in a helper that returns a
        // table, so a failed load is recorded here and the test goes on.
        EXPECT_TRUE(load_table(table, std::string(QUORVEL_SHARE) + "/models/lgrng2.mdl"));
        return table;
    }
    // A table read from the file text given.
    Table table_from(const std::string& text) {
        std::ofstream(scratch / "in.tab") << text;
        Table table;
        EXPECT_TRUE(load_table(table, (scratch / "in.tab").string()));
        return table;
    }
    // The file text of the table as saved and read back.
    std::string saved_and_reloaded(const Table& table) {
        EXPECT_TRUE(save_table(table, (scratch / "out.tab").string()));
        Table again;
        EXPECT_TRUE(load_table(again, (scratch / "out.tab").string()));
        EXPECT_TRUE(save_table(again, (scratch / "again.tab").string()));
        return file_text(scratch / "again.tab");
    }
    // The result is edittab's own: 1 after a change to the table and 0 otherwise. The window's
    // upper left corner is at 1,1.
    int edit(Table& table, bool read_only = false, int line = 1) {
        return edittab(1, 1, table, EditorStart{line, 1, ""}, "s_mdl_4", read_only);
    }
    // Answers the next wait with a key after keeping a picture of the screen.
    void picture_then(int code) {
        // The picture is taken when the editor asks for its next key, so it shows the effect of
        // every answer queued before this one; only then is the code handed over. Pictures hold
        // text without colours.
        answers.push_back([this, code](MouseEvent&) {
            pictures.push_back(screen_text());
            return code;
        });
    }
    void type(const std::string& text) {
        // The cast keeps characters above 127 from turning into negative key codes.
        for (char c : text) keys({static_cast<unsigned char>(c)});
    }
    std::filesystem::path scratch;
    std::vector<std::vector<std::string>> pictures;
};

// The text must stand within one screen row; a message broken over two rows is not found.
bool shows(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Field A is four characters wide and B is four. The header's closing bar has no partner in the
// rows, which carry a blank there, so header, rows and the closing line of equals signs are all
// ten long.
const std::string small_table =
    "test\nSmall\nA  <|B   |\na1  |b1   \na2  |b2   \na3  |b3   \n==========\n";

TEST_F(TableEditorTest, WindowOverTheVertexTable) {
    Table table = vertex_table();
    // The header and first row are copied before the session, so the screen is compared with the
    // table as it was loaded.
    const std::string header = table.header;
    const std::string first_row = table.rows.front();
    snapshot_then(key::esc);
    EXPECT_EQ(edit(table), 0);
    // title bar: white on blue over the whole width, the line number at x2 - 6
    EXPECT_EQ(colour(shot_colours, 1, 1), "f1");
    EXPECT_EQ(colour(shot_colours, 80, 1), "f1");
    EXPECT_NE(shot[0].find("Vertices"), std::string::npos);
    EXPECT_EQ(cells(shot, 74, 1, 4), "1   ");
    EXPECT_EQ(colour(shot_colours, 74, 1), "f0");
    EXPECT_EQ(cells(shot, 2, 2, 20), "Clr-Rest-Del-New-Siz");
    // one blank apart: the frame shows between the labels
    EXPECT_EQ(cells(shot, 2, 26, 45), "F1-F2-Top-Bottom-GoTo-Find-fAgain-Zoom-ErrMes");
    EXPECT_EQ(colour(shot_colours, 2, 26), "07");
    // The frame takes columns 1 and 80, which leaves 78 characters of the table in columns 2 to
    // 79. The header is on row 3 and the table's rows start on row 4.
    EXPECT_EQ(cells(shot, 2, 3, 78), header.substr(0, 78));
    EXPECT_EQ(cells(shot, 2, 4, 78), first_row.substr(0, 78));
    // the current field white on blue, its first cell the editing cursor
    EXPECT_EQ(colour(shot_colours, 2, 4), "1e");
    EXPECT_EQ(colour(shot_colours, 3, 4), "f1");
    EXPECT_EQ(colour(shot_colours, 7, 4), "0f");
    EXPECT_EQ(colour(shot_colours, 2, 5), "0f");
}

TEST_F(TableEditorTest, ScrollsRightToTheLorentzPartAndDown) {
    Table table = vertex_table();
    const std::string header = table.header;
    // The header ends in a bar, so the search starts one character before it and finds the bar in
    // front of the last field; one further is that field's first character.
    const std::size_t lorentz = header.rfind('|', header.size() - 2) + 1;
    keys({key::tab, key::tab, key::tab, key::tab, key::tab});
    for (int i = 0; i < 30; ++i) keys({key::down});
    snapshot_then(key::esc);
    EXPECT_EQ(edit(table), 0);
    // The view is scrolled fully right: the closing bar is left out and the 78 characters before
    // it fill the window.
    const std::size_t offset = header.size() - 1 - 78;
    EXPECT_EQ(cells(shot, 2, 3, 78), header.substr(offset, 78));
    EXPECT_EQ(cells(shot, 74, 1, 4), "31  ");
    // line 31 is on the last row of the window, 22 rows from row 4
    auto row = std::next(table.rows.begin(), 30);
    EXPECT_EQ(cells(shot, 2, 25, 78), row->substr(offset, 78));
    auto top = std::next(table.rows.begin(), 9);
    EXPECT_EQ(cells(shot, 2, 4, 78), top->substr(offset, 78));
    // A character's screen column is its index in the row, less the scroll offset, plus 2 for the
    // frame and counting from 1. One column to the left is the separator, so the check at minus 2
    // falls in the field before.
    const int field_column = static_cast<int>(lorentz - offset) + 2;
    EXPECT_EQ(colour(shot_colours, field_column, 25), "1e");
    EXPECT_EQ(colour(shot_colours, field_column + 1, 25), "f1");
    EXPECT_EQ(colour(shot_colours, field_column - 2, 25), "0f");
}

TEST_F(TableEditorTest, EditingShowsTheCursorCellBlueOnYellow) {
    Table table = vertex_table();
    // Three tabs reach the fourth field, which starts at index 18 of the row and so at column 20.
    // After the Z the cursor cell is column 21, and column 20 goes back to the field's white on
    // blue.
    keys({key::tab, key::tab, key::tab});
    type("Z");
    snapshot_then(key::esc);
    EXPECT_EQ(edit(table), 1);
    EXPECT_EQ(cells(shot, 20, 4, 5), "Z    ");
    EXPECT_EQ(colour(shot_colours, 19, 4), "0f");
    EXPECT_EQ(colour(shot_colours, 20, 4), "f1");
    EXPECT_EQ(colour(shot_colours, 21, 4), "1e");
    EXPECT_EQ(table.rows.front().substr(18, 6), "Z    |");
}

TEST_F(TableEditorTest, ZoomShowsTheLongLorentzPart) {
    Table table = vertex_table();
    const std::string first_row = table.rows.front();
    const std::size_t lorentz = table.header.rfind('|', table.header.size() - 2) + 1;
    // The field's text without the header's closing bar, which is what the zoom box has to show in
    // full.
    const std::string text = first_row.substr(lorentz, table.header.size() - 1 - lorentz);
    keys({key::tab, key::tab, key::tab, key::tab, key::tab, ctrl_z});
    // This Esc closes the zoom box after the snapshot; the one queued next ends the editor.
    snapshot_then(key::esc);
    keys({key::esc});
    EXPECT_EQ(edit(table), 0);
    const int width = static_cast<int>(text.size());
    EXPECT_EQ(cells(shot, 4, 4, width), text);
    EXPECT_EQ(cells(shot, 4, 3, 1), "1");
    EXPECT_EQ(colour(shot_colours, 4, 4), "f0");
    EXPECT_EQ(colour(shot_colours, 5, 4), "0f");
    EXPECT_EQ(cells(shot, 3, 4, 1), "|");
    EXPECT_EQ(cells(shot, 4 + width, 4, 1), "|");
    EXPECT_EQ(table.rows.front(), first_row);
}

struct EditCase {
    const char* story;
    // The keys leave out the closing Esc, which the loop adds to each case.
    std::vector<int> keys;
    std::string expected;
};

TEST_F(TableEditorTest, EditsGiveTheTableTextTheyImply) {
    // A new row goes below the current one, blank unless a deleted row waits on the clipboard,
    // which is how delete and insert together move a row. A new width also moves the "<" mark to
    // the field's new end and changes the closing line, 10 characters becoming 12 for width 6 and
    // 8 for width 2. Width 1 is refused because a1 needs two.
    const std::vector<EditCase> cases = {
        {"insert a blank row", {ctrl_n},
         "test\nSmall\nA  <|B   |\na1  |b1   \n    |     \na2  |b2   \na3  |b3   \n==========\n"},
        {"delete the first row", {ctrl_d},
         "test\nSmall\nA  <|B   |\na2  |b2   \na3  |b3   \n==========\n"},
        {"move the first row below the second", {ctrl_d, ctrl_n},
         "test\nSmall\nA  <|B   |\na2  |b2   \na1  |b1   \na3  |b3   \n==========\n"},
        {"edit a field", {'z', key::tab, key::del},
         "test\nSmall\nA  <|B   |\nza1 |1    \na2  |b2   \na3  |b3   \n==========\n"},
        {"widen a column", {ctrl_s, '6', key::enter},
         "test\nSmall\nA    <|B   |\na1    |b1   \na2    |b2   \na3    |b3   \n============\n"},
        {"narrow a column", {ctrl_s, '2', key::enter},
         "test\nSmall\nA<|B   |\na1|b1   \na2|b2   \na3|b3   \n========\n"},
        {"narrowing below the used width changes nothing", {ctrl_s, '1', key::enter}, small_table},
    };
    for (const EditCase& c : cases) {
        Table table = table_from(small_table);
        for (int code : c.keys) keys({code});
        keys({key::esc});
        const int changed = edit(table);
        EXPECT_EQ(saved_and_reloaded(table), c.expected) << c.story;
        EXPECT_EQ(changed, c.expected != small_table ? 1 : 0) << c.story;
        // Answers that a case left unread would otherwise be taken as the first keys of the next
        // one.
        answers.clear();
    }
}

TEST_F(TableEditorTest, ReadOnlyTableIsNeverChanged) {
    Table table = table_from(small_table);
    type("xyz");
    // The literal codes 3 and 18 are Ctrl+C and Ctrl+R. The list mixes keys that would edit with
    // Tab and Down, which must still move.
    keys({ctrl_n, ctrl_d, key::enter, key::del, key::backspace, ctrl_s, key::tab, 'q', key::down, 3, 18});
    snapshot_then(key::esc);
    EXPECT_EQ(edit(table, true), 0);
    EXPECT_EQ(saved_and_reloaded(table), small_table);
    // The editing buttons are missing in this mode, so the frame's dashes run on where they would
    // stand.
    EXPECT_EQ(cells(shot, 2, 2, 9), "---------");
    // Down and Tab moved to field B of line 2, shown but never edited
    EXPECT_EQ(colour(shot_colours, 7, 5), "f1");
    // Blue on yellow marks the editing cursor, so no cell of the screen may have it here.
    for (const std::string& line : shot_colours) EXPECT_EQ(line.find("1e"), std::string::npos);
}

// Field AB is two wide and already holds ab, so there is no room for the x: it costs one beep, and
// the session still counts as unchanged.
TEST_F(TableEditorTest, TypingIntoAFullFieldBeepsAndChangesNothing) {
    Table table = table_from("test\nFull\nAB|C  |\nab|c   \n=======\n");
    type("x");
    keys({key::esc});
    EXPECT_EQ(edit(table), 0);
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(table.rows.front(), "ab|c   ");
}

TEST_F(TableEditorTest, FindMovesToTheFieldOrSaysNotFound) {
    Table table = table_from(small_table);
    keys({ctrl_f});
    type("b3");
    keys({key::enter});
    picture_then(ctrl_f);
    type("a1");
    keys({key::enter});
    picture_then(key::esc);
    keys({key::esc});
    EXPECT_EQ(edit(table), 0);
    ASSERT_EQ(pictures.size(), 2u);
    // The window of this narrow table ends at column 16, so the line number stands at 16 - 6 = 10.
    EXPECT_EQ(cells(pictures[0], 10, 1, 2), "3 ");
    EXPECT_EQ(cells(pictures[0], 7, 6, 4), "b3  ");
    EXPECT_TRUE(shows(pictures[1], "String not found"));
}

TEST_F(TableEditorTest, GoToBeyondTheEndStopsAtTheLastRowAndRefusesNonDigits) {
    Table table = table_from(small_table);
    keys({ctrl_g});
    type("99");
    keys({key::enter});
    picture_then(ctrl_g);
    type("x");
    keys({key::enter});
    picture_then(key::esc);
    keys({key::esc, key::esc});
    EXPECT_EQ(edit(table), 0);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(cells(pictures[0], 10, 1, 2), "3 ");
    EXPECT_TRUE(shows(pictures[1], "incorrect number"));
}

TEST_F(TableEditorTest, OneRowAndTwoThousandRows) {
    const std::string one_row = "test\nOne\nA   |\nx    \n=====\n";
    Table one = table_from(one_row);
    // With one row and one field each of these keys has nowhere to go, and none of them may count
    // as a change.
    keys({key::down, key::up, key::tab, key::tab, key::pgdn, key::pgup, ctrl_b, key::esc});
    EXPECT_EQ(edit(one), 0);
    EXPECT_EQ(saved_and_reloaded(one), one_row);

    std::string text = "test\nMany\nN    |\n";
    for (int i = 1; i <= 2000; ++i) text += format_text("%-5d\n", i);
    text += "======\n";
    Table many = table_from(text);
    keys({key::pgdn, key::pgdn});
    picture_then(ctrl_b);
    picture_then(key::esc);
    EXPECT_EQ(edit(many), 0);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(cells(pictures[0], 2, 4, 5), "45   ");
    EXPECT_EQ(cells(pictures[0], 10, 1, 4), "45  ");
    // Going to the bottom puts the last line on the window's top row, not on its lowest.
    EXPECT_EQ(cells(pictures[1], 2, 4, 5), "2000 ");
    EXPECT_EQ(many.rows.size(), 2000u);
}

TEST_F(TableEditorTest, RowWithAMissingSeparatorIsEditedAsPadded) {
    Table table = table_from("test\nShort\nA   |B   |\nab\n==========\n");
    keys({key::tab});
    type("c");
    keys({key::esc});
    EXPECT_EQ(edit(table), 1);
    // The short row is filled up with blanks and gets no separator: index 4, under the header's
    // bar, stays blank and the c lands at index 5, where field B starts.
    EXPECT_EQ(saved_and_reloaded(table), "test\nShort\nA   |B   |\nab   c    \n==========\n");
}

// Ctrl+D empties the table and Enter brings the deleted row back from the clipboard. The file text
// ends as it began, yet the result is 1, because it tells that edits were made and does not
// compare the contents.
TEST_F(TableEditorTest, EmptyTableTakesItsFirstRowFromTheDeletedOne) {
    Table table = table_from("test\nOne\nA   |\nx    \n=====\n");
    keys({ctrl_d, key::enter, key::esc});
    EXPECT_EQ(edit(table), 1);
    EXPECT_EQ(saved_and_reloaded(table), "test\nOne\nA   |\nx    \n=====\n");
}

TEST_F(TableEditorTest, WideFieldScrollsByTwentyAndTabWrapsToTheFirstField) {
    // a field of 194 characters, each the letter of its tens (position 5 is "A")
    std::string row = "a   |";
    for (int j = 5; j < 199; ++j) row += static_cast<char>('A' + (j / 10) % 26);
    const std::string header = "A   |" + std::string(194, ' ') + "|";
    Table table = table_from("test\nWide\n" + header + "\n" + row + "\n" + std::string(200, '=') + "\n");
    // Field 2 starts at index 5. Each further Tab scrolls 20 on, to 25, 45, 65, 85 and 105, and
    // the next stops at 121 instead of 125, since 199 - 78 = 121 already shows the field's end.
    // Index 121 is an M, and column 79 shows index 198, a T.
    keys({key::tab});
    picture_then(key::tab);
    picture_then(key::tab);
    keys({key::tab, key::tab, key::tab, key::tab});
    picture_then(key::tab);
    picture_then(key::esc);
    EXPECT_EQ(edit(table), 0);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(cells(pictures[0], 2, 4, 1), "A");   // the field's start at the window's left
    EXPECT_EQ(cells(pictures[1], 2, 4, 1), "C");   // 20 further
    EXPECT_EQ(cells(pictures[2], 2, 4, 1), "M");   // 96 further: the field's end
    EXPECT_EQ(cells(pictures[2], 79, 4, 1), "T");  // at the window's right
    EXPECT_EQ(cells(pictures[2], 80, 3, 1), "|");
    // past the field's end Tab wraps to the first field with the view fully left
    EXPECT_EQ(cells(pictures[3], 2, 3, 5), "A   |");
    EXPECT_EQ(cells(pictures[3], 2, 4, 5), "a   |");

    // Ctrl+^ goes back to the first field from anywhere in the row
    pictures.clear();
    keys({key::tab, key::tab, 30});
    picture_then(key::esc);
    edit(table);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(cells(pictures[0], 2, 4, 5), "a   |");
}

// The table is ten characters wide, yet its window reaches from column 1 to column 16, and column
// 17 is plain screen.
TEST_F(TableEditorTest, NarrowTableOpensFifteenColumns) {
    Table table = table_from(small_table);
    snapshot_then(key::esc);
    edit(table, true);
    EXPECT_EQ(cells(shot, 1, 2, 1), "+");
    EXPECT_EQ(cells(shot, 16, 2, 1), "+");
    EXPECT_EQ(cells(shot, 17, 2, 1), " ");
    // W - 1 characters of the header: its closing "|" would fall on the frame
    EXPECT_EQ(cells(shot, 2, 3, 10), "A  <|B    ");
}

TEST_F(TableEditorTest, ClicksOnButtonsAndFields) {
    Table table = table_from(small_table);
    click(8, 6);    // field B of line 3
    // The click lands on the field's second column, but the q goes in front of b3, so a click puts
    // the cursor at the start of the field.
    type("q");
    keys({key::home});
    click(2, 2);   // "Clr": the field's text is cut
    click(6, 2);   // "Rest": and written back
    click(11, 2);  // "Del": line 3 goes to the clipboard
    picture_then(ctrl_n);
    picture_then(key::esc);
    EXPECT_EQ(edit(table), 1);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(cells(pictures[0], 10, 1, 2), "2 ");
    EXPECT_EQ(cells(pictures[1], 2, 6, 9), "a3  |qb3 ");
    EXPECT_EQ(saved_and_reloaded(table), "test\nSmall\nA  <|B   |\na1  |b1   \na2  |b2   \na3  |qb3  \n==========\n");
}

TEST_F(TableEditorTest, ErrMesShowsTheLastTableErrorOrBeeps) {
    Table table = table_from(small_table);
    keys({key::ctrl_e});
    picture_then(key::enter);
    keys({key::esc});
    // The message given at the start is the one Ctrl+E shows; Enter closes its box and Esc the
    // editor.
    edittab(1, 1, table, EditorStart{1, 1, " Error in table 'Small' line 2 field 'B' $ wrong$"}, "s_mdl_1", false);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(shows(pictures[0], "Error in table 'Small' line 2 field 'B'"));
    // The count is taken between the sessions, so beeps of the first do not matter. The second
    // session does not know the first one's message and answers Ctrl+E with a single beep.
    const int beeps_of_the_box = platform.beeps;
    keys({key::ctrl_e, key::esc});
    edit(table);
    EXPECT_EQ(platform.beeps, beeps_of_the_box + 1);
}
}  // namespace
