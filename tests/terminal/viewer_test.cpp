// The help window and the file viewer: geometry from the help file, fitting
// the height, wrapping, paging, binary and empty files.
#include "terminal/viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "headless_fixture.h"
#include "terminal/dialogs.h"

namespace {

// Runs the help viewer on a headless screen against text files written to a scratch directory. The
// first line of such a file gives the frame's left column, top row and inner width, and the rest
// is the text shown. Input has to be queued before show_help is called, because the queued answers
// both take pictures of the screen and supply the keys or clicks that move through the text and
// close the window. Screen columns and rows count from 1, while the vectors holding a picture
// count from 0.
class ViewerTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        help = std::filesystem::temp_directory_path() / ("quorvel_viewer_" + std::to_string(::getpid()));
        // Process ids are reused, so a directory left by an earlier run may hold stale files.
        std::filesystem::remove_all(help);
        std::filesystem::create_directories(help);
        term.help_directory = help.string() + "/";
    }
    void TearDown() override {
        std::filesystem::remove_all(help);
        HeadlessScreen::TearDown();
    }
    void write_help(const std::string& name, const std::string& header, int lines, const std::string& stem = "line ") {
        std::ofstream out(help / (name + ".txt"));
        out << header << "\n";
        for (int i = 1; i <= lines; ++i) out << stem << i << "\n";
    }
    // Row numbers on which the text "line N" stands in a picture, by N.
    static int row_of(const std::vector<std::string>& screen, const std::string& text) {
        for (std::size_t r = 0; r < screen.size(); ++r)
            if (screen[r].find(text + " ") != std::string::npos) return static_cast<int>(r) + 1;
        return 0;
    }
    std::filesystem::path help;
};

TEST_F(ViewerTest, FrameFromTheHelpHeaderFitsTheText) {
    write_help("small", "5 3 40", 6);
    // Taken before the window opens, to check at the end that closing it restores what it covered.
    const auto before = screen_text();
    snapshot_then(key::esc);
    ASSERT_TRUE(show_help("small"));
    // Width 40 puts the borders at columns 5 and 46; six lines fill rows 4 to 9, so the bottom
    // border is row 10.
    EXPECT_EQ(cells(shot, 5, 3, 2), "+*");
    EXPECT_EQ(cells(shot, 46, 3, 1), "+");
    EXPECT_EQ(cells(shot, 5, 10, 42), "+----------------------------------------+");
    EXPECT_EQ(cells(shot, 6, 4, 7), "line 1 ");
    EXPECT_EQ(cells(shot, 6, 9, 7), "line 6 ");
    EXPECT_NE(shot[2].find("small"), std::string::npos);
    EXPECT_EQ(colour(shot_colours, 6, 4), "0f");
    EXPECT_EQ(screen_text(), before);
}

TEST_F(ViewerTest, LongFileReachesTheLastRowAndPagesToItsEnd) {
    write_help("long", "2 2 60", 60);
    std::vector<std::vector<std::string>> pictures;
    auto picture_then = [&](int code) {
        // The code is captured by value because the parameter is gone by the time the answer runs.
        answers.push_back([&, code](MouseEvent&) {
            pictures.push_back(screen_text());
            return code;
        });
    };
    // Each picture is taken before its key is returned, so picture k shows the effect of the first
    // k keys.
    for (int i = 0; i < 5; ++i) picture_then(key::pgdn);
    picture_then(key::pgup);
    picture_then(key::pgup);
    picture_then(key::pgup);
    picture_then(key::pgup);
    picture_then(key::backspace);
    ASSERT_TRUE(show_help("long"));
    ASSERT_EQ(pictures.size(), 10u);
    // frame rows 2 .. 26: a page of 23 lines
    EXPECT_EQ(cells(pictures[0], 59, 26, 4), "PgDn");
    EXPECT_EQ(cells(pictures[0], 59, 2, 4), "----");
    EXPECT_EQ(row_of(pictures[0], "line 1"), 3);
    EXPECT_EQ(row_of(pictures[1], "line 24"), 3);
    EXPECT_EQ(row_of(pictures[2], "line 47"), 3);
    EXPECT_EQ(row_of(pictures[3], "line 60"), 3);  // the last line on top, and no further
    EXPECT_EQ(row_of(pictures[4], "line 60"), 3);
    EXPECT_EQ(cells(pictures[4], 59, 26, 4), "----");
    EXPECT_EQ(row_of(pictures[6], "line 37"), 3);
    EXPECT_EQ(row_of(pictures[7], "line 14"), 3);
    EXPECT_EQ(row_of(pictures[8], "line 1"), 3);
    EXPECT_EQ(row_of(pictures[9], "line 1"), 3);
}

TEST_F(ViewerTest, HalfStepsWithArrowsAndTheMouse) {
    write_help("steps", "2 2 60", 60);
    std::vector<std::string> after_down, after_click;
    keys({key::down});
    answers.push_back([&](MouseEvent& m) {
        after_down = screen_text();
        // Row 20 lies below the middle of frame rows 2 to 26. The pixels fit cells of 8 by 16: 9 *
        // 8 = 72 and 19 * 16 = 304.
        m = MouseEvent{10, 20, 72, 304, 2, 0};  // lower half: down
        return static_cast<int>(key::mouse);
    });
    answers.push_back([&](MouseEvent& m) {
        after_click = screen_text();
        m = MouseEvent{3, 2, 16, 16, 2, 0};  // left end of the top border: close
        return static_cast<int>(key::mouse);
    });
    ASSERT_TRUE(show_help("steps"));
    // The top line goes from 1 to 12 with the key, then to 23 with the click.
    EXPECT_EQ(row_of(after_down, "line 12"), 3);  // half step (26 - 2) / 2 - 1 = 11
    EXPECT_EQ(row_of(after_click, "line 23"), 3);
}

TEST_F(ViewerTest, LongLinesWrapAtTheInnerWidth) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // viewer reads it.
    std::ofstream(help / "wide.txt") << "1 1 40\n" << std::string(100, 'w') << "\nend\n";
    snapshot_then(key::esc);
    ASSERT_TRUE(show_help("wide"));
    // Reading 41 cells takes in the right border; the 100 letters split into 40, 40 and 20.
    EXPECT_EQ(cells(shot, 2, 2, 41), std::string(40, 'w') + "|");
    EXPECT_EQ(cells(shot, 2, 3, 41), std::string(40, 'w') + "|");
    EXPECT_EQ(cells(shot, 2, 4, 41), std::string(20, 'w') + std::string(20, ' ') + "|");
    EXPECT_EQ(cells(shot, 2, 5, 3), "end");
}

// Lines break between words inside the window; only a word longer than the
// window is cut, at the window's width.
TEST_F(ViewerTest, LongLinesBreakBetweenWords) {
    std::ofstream(help / "words.txt") << "1 1 20\n"
                                      << "the quick brown fox jumps over " << std::string(30, 'x') << " end\n"
                                      << "exactly twenty chars and more\n";
    snapshot_then(key::esc);
    ASSERT_TRUE(show_help("words"));
    const std::vector<std::string> expected = {"the quick brown fox", "jumps over", std::string(20, 'x'),
                                               std::string(10, 'x') + " end", "exactly twenty chars", "and more"};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::string shown = expected[k];
        shown.resize(20, ' ');
        EXPECT_EQ(cells(shot, 2, 2 + static_cast<int>(k), 21), shown + "|") << "line " << k + 1;
    }
}

TEST_F(ViewerTest, BinaryAndEmptyFiles) {
    std::ofstream(help / "binary.txt") << "1 1 40\nfirst\x01\x02 more\nsecond\n";
    snapshot_then(key::esc);
    ASSERT_TRUE(show_help("binary"));
    EXPECT_EQ(cells(shot, 2, 2, 19), "Unprinted symbols! ");
    // The bottom border directly under the message shows that none of the file's text follows it.
    EXPECT_EQ(cells(shot, 1, 3, 3), "+--");

    std::ofstream(help / "empty.txt") << "1 1 40\n";
    snapshot_then(' ');
    ASSERT_TRUE(show_help("empty"));
    EXPECT_NE(shot[10].find("File is empty"), std::string::npos);

    EXPECT_FALSE(show_help("absent"));
}

}  // namespace
