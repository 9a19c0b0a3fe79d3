// The character screen: text output, erasing, remembering rectangles,
// the display list, colours, key scripts and interrupt polling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "terminal/configuration.h"

namespace {

using ScreenTest = HeadlessScreen;

// The 100 letters start at column 1 and the row holds 80, so the last 20 are dropped. The cursor
// ends at 81, one past the edge, and neither runs on to 101 nor moves to row 4.
TEST_F(ScreenTest, TextIsCutAtTheRightEdgeNotWrapped) {
    goto_xy(1, 3);
    scr_print(std::string(100, 'a'));
    EXPECT_EQ(row_text(3), std::string(80, 'a'));
    EXPECT_EQ(row_text(4), std::string(80, ' '));
    EXPECT_EQ(where_x(), 81);
}

// The text starts at column 5, but a line feed also returns to column 1, so y lands at 1,3 and not
// below x. The final feed leaves the cursor at 1,4 without printing anything.
TEST_F(ScreenTest, LineFeedMovesToTheNextRowAndATrailingOneOnlyMovesTheCursor) {
    goto_xy(5, 2);
    scr_printf("%c\n%c\n", 'x', 'y');
    EXPECT_EQ(cells(5, 2, 1), "x");
    EXPECT_EQ(cells(1, 3, 1), "y");
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 4);
}

TEST_F(ScreenTest, ErasingRemovesFramesButLeavesLines) {
    set_colors(15, 1);
    draw_box(10, 5, 30, 9);
    // Rows are 16 pixels high, so y = 20 * 16 + 8 = 328 is the middle of row 21, and the text dump
    // shows the line there as dashes.
    add_line(0, 20 * 16 + 8, 639, 20 * 16 + 8, 4, 1);  // through row 21
    EXPECT_EQ(cells(10, 5, 21), "+-------------------+");
    clear_rect(1, 1, 80, 25);
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(row_text(21), std::string(80, '-'));
    // The first digit is the foreground and the second the background: the line keeps its own
    // colour 4 on 7, although background 1 was selected before the clear.
    EXPECT_EQ(colour(40, 21), "47");
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
}

// Clearing columns 4 to 6 splits one stored string in two, abc and ghij, so the display list must
// hold two text objects and not one with blanks in it.
TEST_F(ScreenTest, ErasingCutsStringsAtTheRectangle) {
    goto_xy(1, 4);
    scr_print("abcdefghij");
    clear_rect(4, 4, 6, 4);
    EXPECT_EQ(cells(1, 4, 10), "abc   ghij");
    int strings = 0;
    for (const DisplayObject& o : display_list()) strings += o.kind == DisplayKind::text_string;
    EXPECT_EQ(strings, 2);
}

TEST_F(ScreenTest, SaveBoxRestoreGivesBackTheEarlierScreenExactly) {
    set_colors(14, 1);
    for (int row = 2; row <= 12; ++row) {
        goto_xy(1, row);
        scr_printf("%02d the quick brown fox jumps over the lazy dog and goes on to the edge ....", row);
    }
    set_colors(2, 0);
    // This string covers columns 20 to 49 and the saved rectangle starts at 25, so the restore has
    // to rejoin a string that was cut at the border.
    goto_xy(20, 7);
    scr_print("crossing the border of the box");
    const auto text_before = screen_text();
    const auto colours_before = platform.canvas().colour_lines();

    SavedRect saved = save_rect(25, 5, 50, 10);
    EXPECT_FALSE(saved.empty());
    set_colors(15, 4);
    draw_box(25, 5, 50, 10);
    clear_rect(26, 6, 49, 9);
    goto_xy(27, 7);
    scr_print("inside");
    ASSERT_NE(screen_text(), text_before);
    restore_rect(saved);

    // Restoring uses up the saved rectangle, which is empty afterwards. Restoring an empty one
    // leaves the screen as it is.
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(screen_text(), text_before);
    EXPECT_EQ(platform.canvas().colour_lines(), colours_before);
    SavedRect none;
    restore_rect(none);
    EXPECT_EQ(screen_text(), text_before);
}

// The ten digits cover columns 8 to 17 and so both earlier strings at 10 to 12, which leave the
// list instead of lying hidden under the new text. The rectangle then covers the whole 640 by 416
// canvas and remains as the sole object.
TEST_F(ScreenTest, NewerTextReplacesOlderTextItCovers) {
    goto_xy(10, 3);
    scr_print("abc");
    goto_xy(11, 3);
    scr_print("x");
    goto_xy(8, 3);
    scr_print("0123456789");
    int strings = 0;
    for (const DisplayObject& o : display_list()) strings += o.kind == DisplayKind::text_string;
    EXPECT_EQ(strings, 1);
    add_filled_rect({0, 0, 639, 415}, 7);
    EXPECT_EQ(display_list().size(), 1u);
}

struct MonochromeCase {
    int fg, bg, shown_fg, shown_bg;
};

TEST_F(ScreenTest, MonochromeRule) {
    term.configuration.colour = false;
    // The larger colour number becomes 15 and the smaller 0, so 14 on 1 gives 15 on 0 and 1 on 14
    // gives 0 on 15. Equal colours stay equal, 7 on 7 giving 0 on 0, so invisible text stays
    // invisible.
    for (MonochromeCase c : {MonochromeCase{14, 1, 15, 0}, {0, 7, 0, 15}, {7, 7, 0, 0}, {12, 12, 15, 15}, {1, 14, 0, 15}}) {
        set_colors(c.fg, c.bg);
        EXPECT_EQ(current_fg(), c.shown_fg) << c.fg << " on " << c.bg;
        EXPECT_EQ(current_bg(), c.shown_bg) << c.fg << " on " << c.bg;
    }
}

TEST_F(ScreenTest, KeyScriptTranslatesBracketsAndThenFallsBackToTheKeyboard) {
    set_key_script("[]{}a");
    for (int expected : {key::left, key::right, key::esc, key::enter, int{'a'}}) EXPECT_EQ(get_key(), expected);
    // The call that finds the script used up returns none once and ends the script; the next call
    // reads the keyboard again.
    EXPECT_EQ(get_key(), key::none);
    EXPECT_FALSE(key_script_active());
    keys({'q'});
    EXPECT_EQ(get_key(), 'q');
}

// The first get_key takes the Enter and the second finds the script empty, which in blind mode
// ends the program. The statement runs in a child process, so the blind flag set there does not
// reach later tests.
TEST_F(ScreenTest, BlindScriptThatRunsOutEndsWithStatus101) {
    EXPECT_EXIT(
        {
            term.blind = true;
            set_key_script("}");
            get_key();
            get_key();
        },
        ::testing::ExitedWithCode(101), "");
}

TEST_F(ScreenTest, PollingDiscardsTypedKeysUntilAnInterruptKey) {
    platform.queued = {'a', 'b'};
    EXPECT_FALSE(escape_pressed());
    EXPECT_TRUE(platform.queued.empty());
    for (int stop : {int{key::esc}, int{key::backspace}, int{key::ctrl_e}}) {
        platform.queued = {'x', stop, 'y'};
        EXPECT_TRUE(escape_pressed()) << stop;
        // Polling takes the x and the stop key itself off the queue and leaves the y for the next
        // reader.
        EXPECT_EQ(platform.queued.size(), 1u);
    }
    term.blind = true;
    platform.queued = {key::esc};
    EXPECT_FALSE(escape_pressed());
}

// The first answer is a mouse event that is not a left release. get_key drops it and waits again,
// so the caller sees the click at 4,5 with left equal to 2.
TEST_F(ScreenTest, MouseEventsOtherThanLeftReleaseNeverReachTheCaller) {
    answers.push_back([](MouseEvent& m) {
        m = MouseEvent{3, 3, 16, 32, 1, 0};
        return static_cast<int>(key::mouse);
    });
    click(4, 5);
    EXPECT_EQ(get_key(), key::mouse);
    EXPECT_EQ(term.mouse.column, 4);
    EXPECT_EQ(term.mouse.left, 2);
}

class ConfigurationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory; removing it first clears what an earlier process with the same id left
        // behind.
        dir = std::filesystem::temp_directory_path() / ("quorvel_configuration_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

TEST_F(ConfigurationFiles, FirstFileThatOpensWinsAndUnknownKeysAreIgnored) {
    std::string second = write("b.ini", "# comment\nfont ANSI_FIXED_FONT\nwidth 12\ncolors off\nsound off\n");
    write("c.ini", "colors on\n");
    // a.ini does not exist, so b.ini is taken. Were c.ini read as well, its "colors on" would undo
    // the "colors off" checked below.
    ConfigurationResult r = read_configuration((dir / "a.ini").string() + ";" + second + ";" + (dir / "c.ini").string());
    EXPECT_EQ(r.file, second);
    EXPECT_EQ(r.configuration.font, "ANSI_FIXED_FONT");
    EXPECT_FALSE(r.configuration.colour);
    EXPECT_FALSE(r.configuration.sound);
    EXPECT_FALSE(r.error);
}

TEST_F(ConfigurationFiles, NoFileGivesDefaults) {
    ConfigurationResult r = read_configuration((dir / "none.ini").string());
    EXPECT_EQ(r.configuration.font, "SYSTEM_FIXED_FONT");
    EXPECT_TRUE(r.configuration.colour);
    EXPECT_TRUE(r.warning.empty());
}

TEST_F(ConfigurationFiles, UnknownFontIsAnErrorAndAnUnreadableFileIsSkippedWithAWarning) {
    // A directory stands in for a file that exists but cannot be read. It leaves a warning and the
    // search goes on to bad.ini, so one result can carry a warning and an error together.
    std::filesystem::create_directories(dir / "dir.ini");
    std::string bad = write("bad.ini", "font COMIC_SANS\n");
    ConfigurationResult r = read_configuration((dir / "dir.ini").string() + ";" + bad);
    EXPECT_NE(r.warning.find("cannot be read"), std::string::npos);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, " Unknown font.\n");
}

}  // namespace
