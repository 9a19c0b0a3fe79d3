// Line graphics on the headless screen, checked against the display list:
// lines and their styles, arrowheads, bars, aligned texts, outlines and the
// state that clearing the screen resets.
#include <gtest/gtest.h>

#include <vector>

#include "headless_fixture.h"
#include "terminal/graphics.h"

namespace {

using GraphicsTest = HeadlessScreen;

// The display list's objects of one kind, in drawing order.
std::vector<DisplayObject> objects(DisplayKind kind) {
    // The objects are copied, so a result stays valid while later drawing changes the display
    // list.
    std::vector<DisplayObject> found;
    for (const DisplayObject& o : display_list())
        if (o.kind == kind) found.push_back(o);
    return found;
}

// The corners are compared in the order stored, without sorting. For lines this also checks the
// direction, since x1 may be greater than x2.
void expect_box(const PixelRect& box, int x1, int y1, int x2, int y2) {
    EXPECT_EQ(box.x1, x1);
    EXPECT_EQ(box.y1, y1);
    EXPECT_EQ(box.x2, x2);
    EXPECT_EQ(box.y2, y2);
}

TEST_F(GraphicsTest, LineIsPlacedInTheViewportInTheForegroundColour) {
    set_colors(4, 7);
    set_viewport(10, 20, 300, 200);
    // The viewport's corner (10, 20) is added to both ends, so (50, 5) is stored as (60, 25). The
    // display list holds screen coordinates.
    line(0, 0, 50, 5);
    auto lines = objects(DisplayKind::line);
    ASSERT_EQ(lines.size(), 1u);
    expect_box(lines[0].box, 10, 20, 60, 25);
    EXPECT_EQ(lines[0].colour, 4);
    // The attribute packs the style times 16 plus the thickness: solid is style 0, and the default
    // thickness is 1.
    EXPECT_EQ(lines[0].attribute, 0 * 16 + 1);
}

TEST_F(GraphicsTest, DottedLineCarriesStyleAndThicknessInItsAttribute) {
    set_line_style(line_style::dotted, 2);
    line(5, 6, 7, 8);
    auto lines = objects(DisplayKind::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].attribute, 1 * 16 + 2);
}

// Each call starts at the current point and leaves it at the end of its line: (10, 10) to (20,
// 30), then by (5, -5) to (25, 25).
TEST_F(GraphicsTest, LineToAndLineRelMoveTheCurrentPointToTheEnd) {
    move_to(10, 10);
    line_to(20, 30);
    line_rel(5, -5);
    EXPECT_EQ(get_x(), 25);
    EXPECT_EQ(get_y(), 25);
    auto lines = objects(DisplayKind::line);
    ASSERT_EQ(lines.size(), 2u);
    expect_box(lines[0].box, 10, 10, 20, 30);
    expect_box(lines[1].box, 20, 30, 25, 25);
}

// The head's tip lies 2 pixels past the midpoint along the line; its strokes
// end 4 pixels back and 4 pixels to either side, truncated to whole pixels.
TEST_F(GraphicsTest, ArrowheadPointsFromTheFirstToTheSecondPointAtTheMiddle) {
    struct Case {
        int x1, y1, x2, y2;
        PixelRect stroke1, stroke2;
    };
    // In the first case the midpoint is x = 20, so the tip is at 22 and the strokes end at 18, at
    // y = 104 and 96. On the diagonal the tip is 50 + 1.41 = 51.41, cut to 51. Going 4 back and 4
    // aside gives 45.76 and 51.41, cut to 45 and 51.
    const Case cases[] = {
        {0, 100, 40, 100, {22, 100, 18, 104}, {22, 100, 18, 96}},
        {40, 100, 0, 100, {18, 100, 22, 96}, {18, 100, 22, 104}},
        {0, 0, 100, 100, {51, 51, 45, 51}, {51, 51, 51, 45}},
    };
    for (const Case& c : cases) {
        // Clearing empties the list of the previous case's lines and also resets the line style,
        // so the style has to be set after it.
        scr_clear(0, 7);
        set_line_style(line_style::dashed, 1);
        arrow_line(c.x1, c.y1, c.x2, c.y2);
        auto lines = objects(DisplayKind::line);
        ASSERT_EQ(lines.size(), 3u) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        expect_box(lines[0].box, c.x1, c.y1, c.x2, c.y2);
        // Only the shaft takes the current style, here dashed, which is 3.
        EXPECT_EQ(lines[0].attribute, 3 * 16 + 1);
        for (int stroke = 1; stroke <= 2; ++stroke) {
            const PixelRect& want = stroke == 1 ? c.stroke1 : c.stroke2;
            SCOPED_TRACE(testing::Message() << "stroke " << stroke << " of " << c.x1 << "," << c.y1 << " to "
                                            << c.x2 << "," << c.y2);
            expect_box(lines[stroke].box, want.x1, want.y1, want.x2, want.y2);
            EXPECT_EQ(lines[stroke].attribute, 0 * 16 + 1) << "the head is always solid";
        }
    }
}

// The corners are given in reverse and come out sorted: x from 10 to 30 and y from 5 to 20, each
// shifted by the viewport's (100, 50). The colour is the background 3, not the foreground 0.
TEST_F(GraphicsTest, BarFillsInTheBackgroundColourWhicheverCornersAreGiven) {
    set_colors(0, 3);
    set_viewport(100, 50, 400, 300);
    bar(30, 20, 10, 5);
    auto bars = objects(DisplayKind::filled_rect);
    ASSERT_EQ(bars.size(), 2u);  // the screen's background comes first
    expect_box(bars[1].box, 110, 55, 130, 70);
    EXPECT_EQ(bars[1].colour, 3);
}

// "abc" is 24 pixels wide and 16 high on the headless screen.
TEST_F(GraphicsTest, TextIsPlacedByEachOfTheNineAlignments) {
    struct Case {
        int horizontal, vertical, left, top;
    };
    // Centring subtracts half the extent and right or bottom alignment all of it: x is 100, 100 -
    // 12 or 100 - 24, and y is 200 - 16, 200 - 8 or 200.
    const Case cases[] = {
        {0, 0, 100, 184}, {1, 0, 88, 184}, {2, 0, 76, 184},  // bottom at y
        {0, 1, 100, 192}, {1, 1, 88, 192}, {2, 1, 76, 192},  // centre at y
        {0, 2, 100, 200}, {1, 2, 88, 200}, {2, 2, 76, 200},  // top at y
    };
    for (const Case& c : cases) {
        scr_clear(0, 7);
        set_colors(1, 14);
        set_text_align(c.horizontal, c.vertical);
        out_text_xy(100, 200, "abc");
        auto texts = objects(DisplayKind::graphics_text);
        ASSERT_EQ(texts.size(), 1u);
        SCOPED_TRACE(testing::Message() << "alignment " << c.horizontal << "," << c.vertical);
        // Boxes include their last pixel, so a text 24 wide and 16 high ends at left + 23 and top
        // + 15.
        expect_box(texts[0].box, c.left, c.top, c.left + 23, c.top + 15);
        EXPECT_EQ(texts[0].text, "abc");
        EXPECT_EQ(texts[0].colour, 1);
        // A text has no line style, so its attribute holds the background colour instead.
        EXPECT_EQ(texts[0].attribute, 14);
    }
}

TEST_F(GraphicsTest, OutTextMovesTheCurrentPointOnlyWithLeftAlignment) {
    move_to(50, 60);
    out_text("abcd");
    // Four characters of 8 pixels move the point from 50 to 82. The centred text that follows
    // leaves it there.
    EXPECT_EQ(get_x(), 50 + 32);
    set_text_align(1, 2);
    out_text("ab");
    EXPECT_EQ(get_x(), 50 + 32);
    EXPECT_EQ(get_y(), 60);
}

TEST_F(GraphicsTest, RectangleDrawsFourSidesAndRestoresTheCurrentPoint) {
    move_to(7, 9);
    rectangle(10, 20, 50, 60);
    EXPECT_EQ(get_x(), 7);
    EXPECT_EQ(get_y(), 9);
    auto lines = objects(DisplayKind::line);
    // The sides run round the corners, each starting where the one before ended, so the third and
    // fourth are stored with decreasing coordinates.
    ASSERT_EQ(lines.size(), 4u);
    expect_box(lines[0].box, 10, 20, 50, 20);
    expect_box(lines[1].box, 50, 20, 50, 60);
    expect_box(lines[2].box, 50, 60, 10, 60);
    expect_box(lines[3].box, 10, 60, 10, 20);
}

TEST_F(GraphicsTest, ClearViewportBarsItAndClearingTheScreenResetsTheState) {
    set_colors(0, 2);
    set_viewport(100, 100, 199, 149);
    move_to(5, 5);
    clear_viewport();
    // Clearing the viewport moves the current point to its origin, and the bar that does the
    // clearing is the newest filled rectangle in the list.
    EXPECT_EQ(get_x(), 0);
    expect_box(objects(DisplayKind::filled_rect).back().box, 100, 100, 199, 149);

    // Style, alignment and current point are all moved off their defaults first, so that each
    // check below can fail if scr_clear() leaves one alone. The default alignment is left, with
    // the top of the text at y.
    set_line_style(line_style::dotted, 3);
    set_text_align(2, 0);
    move_to(8, 9);
    scr_clear(0, 7);
    expect_box(get_viewport(), 0, 0, graph_max_x(), graph_max_y());
    EXPECT_EQ(get_line_style().style, line_style::solid);
    EXPECT_EQ(get_line_style().thickness, 1);
    EXPECT_EQ(get_text_align().horizontal, 0);
    EXPECT_EQ(get_text_align().vertical, 2);
    EXPECT_EQ(get_x(), 0);
    EXPECT_EQ(get_y(), 0);
}

// Code that lays out a drawing still gets usable numbers when blind: 10 by 8 pixels a character,
// so "abc" is 30 wide, on a screen of 640 by 480.
TEST_F(GraphicsTest, BlindRunningDrawsNothingAndMeasuresTenByEight) {
    term.blind = true;
    const std::size_t before = display_list().size();
    line(0, 0, 10, 10);
    arrow_line(0, 0, 10, 10);
    bar(0, 0, 10, 10);
    out_text_xy(5, 5, "abc");
    EXPECT_EQ(display_list().size(), before);
    EXPECT_EQ(text_width("abc"), 30);
    EXPECT_EQ(text_height("abc"), 8);
    EXPECT_EQ(graph_max_x(), 639);
    EXPECT_EQ(graph_max_y(), 479);
}

}  // namespace
