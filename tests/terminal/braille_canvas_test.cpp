// The braille canvas of the real terminal: lines as dots in Unicode's bit
// order, dotted lines, bars clearing dots, text over dots, and the screen's
// erasing, which repaints from the display list, bringing a line back.
#include <gtest/gtest.h>

#include <string>

#include "terminal/braille_canvas.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"

namespace {

constexpr int cell_width = 8, cell_height = 16;  // a dot is 4 by 4 pixels

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

// Cells [first, first + count) of a 0-based row as the terminal shows them.
std::string cells(const BrailleCanvas& canvas, int first, int row, int count) {
    std::string text;
    for (int column = first; column < first + count; ++column) text += utf8(canvas.shown(column, row).ch);
    return text;
}

BrailleCanvas blank_canvas() {
    BrailleCanvas canvas(10, 3, cell_width, cell_height);
    canvas.fill_rect({0, 0, 10 * cell_width - 1, 3 * cell_height - 1}, 7);
    return canvas;
}

// Each line lies in the first row of cells.  A dot in a cell's left column
// is one of dots 1 2 3 7 (bits 0x01 0x02 0x04 0x40) from the top, in its
// right column one of 4 5 6 8 (0x08 0x10 0x20 0x80).
TEST(BrailleCanvas, LinesSetTheDotsUnderThem) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2, style;
        const char* expected;  // cells 0 to 3 of row 0
    } cases[] = {
        {"along the top dots of four cells", 0, 0, 31, 0, 0, "⠉⠉⠉⠉"},
        {"along the third row of dots", 0, 8, 31, 8, 0, "⠤⠤⠤⠤"},
        {"down the left dots of one cell", 0, 0, 0, 15, 0, "⡇   "},
        {"a diagonal through two cells", 0, 0, 12, 12, 0, "⠑⢄  "},
        {"a steep diagonal in one cell", 0, 0, 7, 15, 0, "⢣   "},
        {"a dotted line, every other dot", 0, 8, 31, 8, 1, "⠄⠄⠄⠄"},
        {"a diagonal drawn from its other end", 12, 12, 0, 0, 0, "⠑⢄  "},
    };
    for (const Case& k : cases) {
        BrailleCanvas canvas = blank_canvas();
        canvas.draw_line(k.x1, k.y1, k.x2, k.y2, 4, k.style);
        EXPECT_EQ(cells(canvas, 0, 0, 4), k.expected) << k.what;
        EXPECT_EQ(cells(canvas, 0, 1, 4), "    ") << k.what << ": nothing below the line";
    }
}

TEST(BrailleCanvas, DotsTakeTheLineColourOnTheCellBackground) {
    BrailleCanvas canvas = blank_canvas();
    canvas.draw_line(0, 0, 15, 0, 4, 0);
    canvas.draw_line(0, 16, 15, 16, 4, 1);
    EXPECT_EQ(canvas.shown(0, 0), (ShownCell{U'⠉', 4, 7}));
    EXPECT_EQ(canvas.shown(0, 1), (ShownCell{U'⠁', 0, 7})) << "a dotted line is black";
}

// A bar clears the dots it covers, to the dot, and its cells take its colour
// as background; the dots it leaves show on that background.
TEST(BrailleCanvas, BarClearsTheDotsItCovers) {
    BrailleCanvas canvas = blank_canvas();
    canvas.draw_line(0, 0, 31, 0, 4, 0);
    canvas.fill_rect({12, 0, 23, 15}, 1);
    EXPECT_EQ(cells(canvas, 0, 0, 4), "⠉⠁ ⠉");
    EXPECT_EQ(canvas.shown(1, 0), (ShownCell{U'⠁', 4, 1}));
    EXPECT_EQ(canvas.shown(2, 0), (ShownCell{U' ', 1, 1}));
}

// Text shows its characters, blanks included, whether the line came before
// or after it; a rectangle over the text lets the dots it does not cover
// show again.
TEST(BrailleCanvas, TextHidesTheDotsUnderIt) {
    BrailleCanvas canvas = blank_canvas();
    canvas.draw_line(0, 0, 31, 0, 4, 0);
    canvas.draw_text(1 * cell_width, 0, "a ", 0, 7);
    canvas.draw_line(0, 4, 31, 4, 4, 0);
    EXPECT_EQ(cells(canvas, 0, 0, 4), "⠛a ⠛");
    EXPECT_EQ(canvas.shown(1, 0), (ShownCell{U'a', 0, 7}));
    canvas.fill_rect({8, 0, 11, 15}, 7);
    EXPECT_EQ(cells(canvas, 0, 0, 4), "⠛⠘ ⠛");
}

TEST(BrailleCanvas, DrawingStaysInsideTheClip) {
    BrailleCanvas canvas = blank_canvas();
    const PixelRect clip{8, 0, 15, 15};
    canvas.set_clip(&clip);
    canvas.draw_line(0, 0, 31, 0, 4, 0);
    canvas.draw_text(0, 0, "abc", 0, 7);
    canvas.set_clip(nullptr);
    EXPECT_EQ(cells(canvas, 0, 0, 4), " b  ");
}

// The screen on a platform that draws into a braille canvas.
class BraillePlatform final : public Platform {
public:
    CanvasGeometry open_canvas(const std::string&) override { return canvas.geometry(); }
    CanvasGeometry canvas_geometry() const override { return canvas.geometry(); }
    void draw_text(int x, int y, std::string_view text, int fg, int bg) override {
        canvas.draw_text(x, y, text, fg, bg);
    }
    void fill_rect(const PixelRect& rect, int colour) override { canvas.fill_rect(rect, colour); }
    void draw_line(int x1, int y1, int x2, int y2, int colour, int, int style) override {
        canvas.draw_line(x1, y1, x2, y2, colour, style);
    }
    int text_width(std::string_view text) override { return cell_width * static_cast<int>(text.size()); }
    void set_clip(const PixelRect* rect) override { canvas.set_clip(rect); }
    int wait_event(MouseEvent&) override { return key::esc; }
    bool input_pending() override { return false; }
    void beep() override {}

    BrailleCanvas canvas{80, 26, cell_width, cell_height};
};

// Erasing text over a line repaints the erased cells from the display list:
// the background first, then the line, so its dots show again there, while
// the text outside the erased cells stays.
TEST(BrailleCanvas, ErasingTextOverALineShowsTheLineAgain) {
    BraillePlatform platform;
    term = TerminalState{};
    term.configuration_read = true;
    term.platform = &platform;
    term.geometry = platform.open_canvas("test");
    scr_clear(0, 7);
    set_colors(4, 7);
    add_line(0, 16, 63, 16, 4, 1);  // along the top dots of the first eight cells of row 2
    print_at(2, 2, "abcdef", {0, 7});
    EXPECT_EQ(cells(platform.canvas, 0, 1, 8), "⠉abcdef⠉");
    clear_rect(3, 2, 5, 2);
    EXPECT_EQ(cells(platform.canvas, 0, 1, 8), "⠉a⠉⠉⠉ef⠉");
    EXPECT_EQ(platform.canvas.shown(3, 1), (ShownCell{U'⠉', 4, 7}));
    term = TerminalState{};
}

}  // namespace
