// LaTeX capture against real LaTeX: a drawing made through the drawing
// operations and a picture made with the plot commands are compiled with
// axodraw2 and rendered, and the ink lies where the lines, arrows, texts,
// curves and axis ticks were drawn.  Skipped where pdflatex or axodraw2
// are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

#include "headless_fixture.h"
#include "latex_document.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"
#include "terminal/plot.h"
#include "terminal/svg_picture.h"
#include "work_directory.h"

namespace {

using PagePoint = std::pair<double, double>;

// Where picture points land on the page, from the page row and column of
// two reference lines whose picture coordinates the test knows: the
// picture's longest horizontal line at height y and its longest vertical
// line at x.
struct PageFrame {
    double column = 0, row = 0;  // the page pixel of the picture point (x, y)
    double x = 0, y = 0;
    double scale = 0;            // pixels per point

    PageFrame(const PageImage& page, double reference_x, double reference_y)
        : column(page.column_of_longest_run()), row(page.row_of_longest_run()), x(reference_x),
          y(reference_y), scale(page.pixels_per_point) {}

    PagePoint pixel(const PicturePoint& p) const {
        return {column + (p.first - x) * scale, row - (p.second - y) * scale};
    }
};

PicturePoint between(const PicturePoint& a, const PicturePoint& b, double t) {
    return {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
}

PicturePoint shifted(const PicturePoint& p, double dx, double dy) { return {p.first + dx, p.second + dy}; }

bool inked(const PageImage& page, const PageFrame& frame, const PicturePoint& p, int reach = 1) {
    const PagePoint at = frame.pixel(p);
    return page.dark_near(at.first, at.second, reach);
}

// The share of a hundred points along the line, its ends left out, that
// have ink within a pixel.
double inked_share(const PageImage& page, const PageFrame& frame, const PicturePoint& a, const PicturePoint& b) {
    int hits = 0;
    for (int i = 0; i < 100; ++i) hits += inked(page, frame, between(a, b, 0.05 + 0.009 * i)) ? 1 : 0;
    return hits / 100.0;
}

// How many separate pieces of ink a horizontal line is drawn in, looked at
// pixel by pixel between its ends.
int ink_pieces(const PageImage& page, const PageFrame& frame, const PicturePoint& a, const PicturePoint& b) {
    const PagePoint from = frame.pixel(a), to = frame.pixel(b);
    int pieces = 0;
    bool before = false;
    for (int x = static_cast<int>(from.first) + 2; x <= static_cast<int>(to.first) - 2; ++x) {
        const bool now = page.dark_near(x, from.second, 0) || page.dark_near(x, from.second - 1, 0) ||
                         page.dark_near(x, from.second + 1, 0);
        if (now && !before) ++pieces;
        before = now;
    }
    return pieces;
}

// Ink in the picture-point rectangle of these corners.
int ink_in(const PageImage& page, const PageFrame& frame, const PicturePoint& a, const PicturePoint& b) {
    const PagePoint p = frame.pixel(a), q = frame.pixel(b);
    return page.dark_count(p.first, p.second, q.first, q.second);
}

class LatexDocumentTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        if (const std::string missing = missing_latex_tools(); !missing.empty())
            GTEST_SKIP() << "missing:" << missing;
    }

    // Starts a picture of 300 by 200 points with one point per pixel and
    // the y axis measured up from pixel row 200, as the callers of the
    // capture write it.
    void begin_picture(const char* letter_size) {
        latex_begin(path.string(), "document test", letter_size);
        latex_set_frame(0, 0, 300, 200, 300, 200);
        latex_printf("\\begin{picture}(300,200)(0,0)\n");
    }
    CompiledPicture end_picture(int dots_per_inch) {
        latex_printf("\\end{picture}\n");
        latex_end();
        return compile_latex_picture(path, dots_per_inch);
    }

    WorkDirectory work{"latex_document"};
    std::filesystem::path path = work.results("picture.tex");
};

TEST_F(LatexDocumentTest, TheDrawingOperationsCompileAndInkWhereTheyDraw) {
    begin_picture("normalsize");
    line(0, 190, 300, 190);  // the references: at height 10, and at x = 20
    line(20, 0, 20, 200);
    line(40, 185, 240, 160);  // a slanted solid line
    set_line_style(line_style::dotted, 1);
    line(40, 150, 240, 150);
    set_line_style(line_style::dashed, 1);
    line(40, 130, 240, 130);
    arrow_line(40, 110, 240, 110);
    set_line_style(line_style::solid, 1);
    arrow_line(40, 90, 240, 90);
    set_text_align(0, 0);
    out_text_xy(60, 50, "MMM");
    set_text_align(2, 2);
    out_text_xy(160, 50, "MMM");
    set_text_align(1, 1);
    out_text_xy(240, 50, "MMM");
    const CompiledPicture document = end_picture(144);  // dots of one point are two pixels
    ASSERT_TRUE(document.compiled) << document.log;
    const PageImage& page = document.page;
    const PageFrame frame(page, 20, 10);

    // How much of each line has ink, and, for the horizontal ones, in how
    // many pieces: a dotted line has one a pair of points, a dashed one a
    // six (the dots are bridged by the pixel of reach of the share).
    struct Line {
        const char* what;
        PicturePoint from, to;
        double least_share;
        int least_pieces, most_pieces;  // 0 for a line not counted
    };
    const Line lines[] = {
        {"the vertical reference", {20, 0}, {20, 200}, 0.97, 0, 0},
        {"the slanted solid line", {40, 15}, {240, 40}, 0.97, 0, 0},
        {"the dotted line", {40, 50}, {240, 50}, 0.97, 80, 105},
        {"the dashed line", {40, 70}, {240, 70}, 0.4, 28, 36},
        {"the dashed arrow", {40, 90}, {240, 90}, 0.4, 26, 36},
        {"the solid arrow", {40, 110}, {240, 110}, 0.97, 1, 1},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.what);
        EXPECT_GE(inked_share(page, frame, l.from, l.to), l.least_share);
        EXPECT_LT(inked_share(page, frame, shifted(l.from, 4, 4), shifted(l.to, 4, 4)), 0.2) << "and not beside it";
        if (l.least_pieces == 0) continue;
        const int pieces = ink_pieces(page, frame, l.from, l.to);
        EXPECT_GE(pieces, l.least_pieces);
        EXPECT_LE(pieces, l.most_pieces);
    }

    // The heads, 6.25 points long and 5 wide, centred on the middle of the
    // arrow: ink beside the line there, none beside it a quarter along.
    for (const double y : {90.0, 110.0}) {
        SCOPED_TRACE(y);
        for (const double side : {1.0, -1.0}) {
            EXPECT_GT(ink_in(page, frame, {138.5, y + side}, {141, y + 1.5 * side}), 0);
            EXPECT_EQ(ink_in(page, frame, {88.5, y + 1.2 * side}, {91, y + 2.5 * side}), 0);
        }
    }

    // Each text lies on its alignment's side of its anchor (about 25 by 7 points).
    struct Text {
        const char* what;
        PicturePoint anchor;
        double left, bottom;  // of the text's box, from the anchor
    };
    const Text texts[] = {
        {"left and bottom", {60, 150}, 0, 0},
        {"right and top", {160, 150}, -25, -7},
        {"centred", {240, 150}, -12.5, -3.5},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const PicturePoint corner = shifted(t.anchor, t.left, t.bottom);
        EXPECT_GT(ink_in(page, frame, shifted(corner, 3, 2), shifted(corner, 22, 5)), 20) << "ink inside the box";
        EXPECT_EQ(ink_in(page, frame, shifted(corner, -30, -12), shifted(corner, -2, -2)), 0) << "none below left";
        EXPECT_EQ(ink_in(page, frame, shifted(corner, 27, 9), shifted(corner, 55, 20)), 0) << "none above right";
    }
}

// Points on the axes' lines and on their ticks carry ink, and the side
// without ticks has none; the ticks are the ones the SVG twin draws.
TEST_F(LatexDocumentTest, ThePlotCommandsCompileAndInkWhereTheyDraw) {
    begin_picture("normalsize");
    PictureAxis x_axis;
    x_axis.intervals = 4;
    x_axis.subdivisions = 5;
    x_axis.tick_size = 5;
    latex_axis(40, 180, 290, 180, x_axis);
    PictureAxis y_axis;
    y_axis.logarithmic = true;
    y_axis.intervals = 3;
    y_axis.tick_size = 5;
    y_axis.offset = 2;
    latex_axis(40, 180, 40, 10, y_axis);
    std::vector<std::pair<double, double>> curve;
    for (int i = 0; i <= 10; ++i) curve.push_back({100 + 18 * i, 160 - 120 * std::sin(i / 10.0 * 3.14159)});
    latex_curve(curve);
    latex_rotated_text(10, 100, "yname");
    const CompiledPicture document = end_picture(72);
    ASSERT_TRUE(document.compiled) << document.log;
    const PageImage& page = document.page;
    const PageFrame frame(page, 40, 20);

    EXPECT_GE(inked_share(page, frame, {40, 20}, {290, 20}), 0.97) << "the x axis";
    EXPECT_GE(inked_share(page, frame, {40, 20}, {40, 190}), 0.97) << "the y axis";
    int ticks = 0;
    for (const PictureShape& shape : term.capture.shapes) {
        if (shape.kind != PictureShape::Kind::axis) continue;
        for (const AxisTick& tick : axis_ticks(shape.axis)) {
            const PicturePoint out = between(tick.from, tick.to, 0.85);
            const PicturePoint mirror = between(tick.from, tick.to, -0.85);
            SCOPED_TRACE(testing::Message() << (shape.axis.logarithmic ? "y" : "x") << " tick at (" << tick.from.first
                                            << ", " << tick.from.second << ")");
            EXPECT_TRUE(inked(page, frame, out)) << "the tick";
            // Below the x axis nothing is drawn; right of the y axis only
            // near the x axis.
            if (!shape.axis.logarithmic || tick.from.second > 30) {
                EXPECT_FALSE(inked(page, frame, mirror, 0)) << "its other side";
            }
            ++ticks;
        }
    }
    EXPECT_EQ(ticks, 5 + 21 + 3 + 25) << "the x axis's 5 major and 21 minor ticks, the y axis's 3 and 25";
    for (const auto& [x, y] : curve) EXPECT_TRUE(inked(page, frame, latex_point(x, y))) << "the curve at " << x;

    // The name turned up ends at its anchor and lies right of it, below it.
    EXPECT_GT(ink_in(page, frame, {11, 97}, {16, 80}), 20);
    EXPECT_EQ(ink_in(page, frame, {0, 60}, {8, 100}), 0) << "none left of the anchor";
    EXPECT_EQ(ink_in(page, frame, {10, 102}, {18, 130}), 0) << "none above it";
}

// A plot written from its menu ("LaTeX", then "Write to file" in the LaTeX
// menu): the axes and the curve of sin x are ink where the file puts them,
// the axes found as the picture's longest lines.
TEST_F(LatexDocumentTest, APlotWrittenFromItsMenuCompilesWithInkAlongItsCurve) {
    PlotData sine{0, std::numbers::pi, {}, {}, "sin(x)", "x", "y"};
    for (int i = 0; i <= 40; ++i) sine.values.push_back(std::sin(std::numbers::pi * i / 40));
    term.plot = PlotSettings{};
    keys({' ', key::down, key::down, key::down, key::down, key::enter});  // the menu, "LaTeX"
    keys({key::down, key::down, key::enter, key::esc});                   // "Write to file", its message
    keys({key::down, key::down, key::enter});                             // "EXIT PLOT"
    plot_table(sine);
    const CompiledPicture document = compile_latex_picture(work.results("plot_1.tex"), 72);
    ASSERT_TRUE(document.compiled) << document.log;

    std::vector<PicturePoint> axis_starts, curve;
    for (const PictureShape& shape : term.capture.shapes) {
        if (shape.kind == PictureShape::Kind::axis) axis_starts.push_back(shape.axis.from);
        if (shape.kind == PictureShape::Kind::curve) curve.insert(curve.end(), shape.points.begin(), shape.points.end());
    }
    ASSERT_EQ(axis_starts.size(), 2u);
    ASSERT_EQ(curve.size(), 41u) << "every point inside the range, in one curve";
    const PageFrame frame(document.page, axis_starts[0].first, axis_starts[0].second);
    for (const PicturePoint& p : curve) EXPECT_TRUE(inked(document.page, frame, p)) << p.first << ", " << p.second;
    // Halfway between the curve's top and the x axis the picture is empty.
    const PicturePoint top = curve[20];
    EXPECT_FALSE(inked(document.page, frame, {top.first, (top.second + axis_starts[0].second) / 2}, 0));
}

}  // namespace
