// SVG pictures: the headless screen's picture beside its dump (only when
// graphics were drawn), the SVG twin of a LaTeX file with its lines, curve,
// arrow, texts and axes, the ticks of axodraw's axes, and no twin when the
// disk is full.  The files are read back by python's XML parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/stage_error.h"
#include "file_size_limit.h"
#include "headless_fixture.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"
#include "terminal/svg_picture.h"
#include "work_directory.h"

namespace {

// Lists the elements of an SVG document, one a line: the tag, the
// attributes that place and paint it ("-" for one not given), and its text.
constexpr const char* svg_reader = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
if root.tag != ns + 'svg': sys.exit('not an SVG document: ' + root.tag)
print('svg', root.get('width'), root.get('height'), root.get('viewBox'))
keys = {'line': ['x1', 'y1', 'x2', 'y2', 'stroke', 'stroke-width', 'stroke-dasharray'],
        'rect': ['x', 'y', 'width', 'height', 'fill'],
        'polyline': ['points'], 'polygon': ['points', 'fill'],
        'text': ['x', 'y', 'fill', 'text-anchor', 'transform']}
for e in root:
    tag = e.tag[len(ns):]
    print(' '.join([tag] + [e.get(k) or '-' for k in keys[tag]] + ([e.text] if e.text else [])))
)";

struct SvgListing {
    int status = -1;
    std::vector<std::string> lines;  // the reader's output, or its complaint
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::size_t count_ending(const std::string& end) const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0;
        }));
    }
    std::string text() const {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }
};

SvgListing read_svg(const std::filesystem::path& svg) {
    const std::filesystem::path script = svg.parent_path() / "svg_reader.py";
    std::ofstream(script) << svg_reader;
    SvgListing listing;
    const std::string command = "python3 '" + script.string() + "' '" + svg.string() + "' 2>&1";
    std::FILE* output = popen(command.c_str(), "r");
    if (!output) return listing;
    char buffer[4096];
    std::string all;
    while (std::fgets(buffer, sizeof buffer, output)) all += buffer;
    listing.status = pclose(output);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) listing.lines.push_back(line);
    return listing;
}

// The headless layer with a dump file, as the program runs it.
class ScreenPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        term = TerminalState{};
        term.configuration_read = true;
        term.platform = &platform;
        term.geometry = platform.open_canvas("picture");
        scr_clear(0, 7);
    }
    void TearDown() override { term = TerminalState{}; }

    WorkDirectory work{"svg_screen"};
    std::filesystem::path dump = work.path() / "screen.txt";
    std::filesystem::path picture = work.path() / "screen.txt.svg";
    HeadlessPlatform platform{dump.string()};
};

TEST_F(ScreenPictureTest, GraphicsOnTheScreenGiveAnSvgOfTheCanvasBesideTheDump) {
    draw_box(2, 2, 20, 5);
    print_at(3, 3, "a<b & c", colour_role::heading);
    set_colors(4, 7);
    line(10, 20, 300, 200);
    set_line_style(line_style::dashed, 2);
    line(20, 300, 600, 300);
    set_colors(1, 14);
    out_text_xy(400, 100, "p_1");
    platform.close();

    ASSERT_TRUE(std::filesystem::exists(dump));
    const SvgListing svg = read_svg(picture);
    ASSERT_EQ(svg.status, 0) << svg.text();
    const struct {
        std::string element, what;
    } expected[] = {
        {"svg 640 416 0 0 640 416", "the canvas's size"},
        {"rect 0 0 640 416 #808080", "the grey screen over the whole canvas"},
        {"line 10 20 300 200 #ff0000 1 -", "the red line"},
        {"line 20 300 600 300 #000000 2 6 6", "the dashed line, black and two pixels wide"},
        {"rect 400 100 24 16 #ffff00", "the text's yellow box, 8 pixels a letter, its top at the anchor"},
        {"text 400 112.48 #0000ff - - p_1", "the blue text on it"},
        {"text 16 44.48 #ff0000 - - a<b", "the markup characters as characters"},
        {"line 12 24 16 24 #000000 1 -", "half the frame's corner through the middle of its cell"},
    };
    for (const auto& [element, what] : expected) EXPECT_TRUE(svg.has(element)) << what << "\n" << svg.text();
}

TEST_F(ScreenPictureTest, TextAloneGivesNoSvg) {
    draw_box(2, 2, 20, 5);
    print_at(3, 3, "only text", colour_role::heading);
    platform.close();
    EXPECT_TRUE(std::filesystem::exists(dump));
    EXPECT_FALSE(std::filesystem::exists(picture));
}

class LatexTwinTest : public HeadlessScreen {
protected:
    WorkDirectory work{"svg_twin"};
    std::filesystem::path tex = work.results("picture.tex");
    std::filesystem::path twin = work.results("picture.svg");

    // A picture of every kind of shape, after as many vertical lines as
    // asked, one point per pixel and the y axis measured up from pixel row 200.
    void capture_picture(int extra_lines = 0) {
        latex_begin(tex.string(), "twin", "normalsize");
        latex_set_frame(0, 0, 300, 200, 300, 200);
        latex_printf("\\begin{picture}(300,200)(0,0)\n");
        for (int i = 0; i < extra_lines; ++i) line(i % 300, 0, i % 300, 200);
        line(10, 190, 290, 190);
        set_line_style(line_style::dotted, 1);
        line(10, 150, 290, 150);
        set_line_style(line_style::dashed, 1);
        line(10, 130, 290, 130);
        set_line_style(line_style::solid, 1);
        arrow_line(50, 100, 150, 100);
        latex_curve({{10, 190}, {60, 140}, {110, 120.5}});
        PictureAxis axis;
        axis.intervals = 2;
        axis.subdivisions = 5;
        latex_axis(100, 180, 200, 180, axis);
        set_text_align(2, 0);
        out_text_xy(200, 50, "x_1");
        latex_rotated_text(5, 100, "y name");
        latex_printf("\\end{picture}\n");
        latex_end();
    }
};

TEST_F(LatexTwinTest, TheTwinHoldsTheShapesWithTheYAxisTurnedDown) {
    capture_picture();
    ASSERT_TRUE(std::filesystem::exists(tex));
    const SvgListing svg = read_svg(twin);
    ASSERT_EQ(svg.status, 0) << svg.text();
    const struct {
        std::string element, what;
    } expected[] = {
        {"line 10 -10 290 -10 #000000 0.7 -", "the solid line"},
        {"line 10 -50 290 -50 #000000 0.7 1 1", "the dotted line in dashes of one point"},
        {"line 10 -70 290 -70 #000000 0.7 3 3", "the dashed line in dashes of three"},
        {"line 50 -100 150 -100 #000000 0.7 -", "the arrow's line"},
        {"polygon 103.12,-100 96.88,-102.5 98.12,-100 96.88,-97.5 #000000", "its head in the middle"},
        {"polyline 10,-10 60,-60 110,-79.5", "the curve through its points"},
        {"line 100 -20 200 -20 #000000 1.5 -", "the axis"},
        {"line 150 -20 150 -22.4 #000000 1.5 -", "its middle major tick, on the axis's left"},
        {"text 200 -150 #000000 end - x_1", "the text right and bottom aligned"},
        {"text 5 -92.5 #000000 end rotate(-90 5 -100) y name", "the rotated text about its anchor"},
    };
    for (const auto& [element, what] : expected) EXPECT_TRUE(svg.has(element)) << what << "\n" << svg.text();
    EXPECT_EQ(svg.count_ending(" 1.5 -"), 1u + 3u) << "the axis and its 3 major ticks\n" << svg.text();
    EXPECT_EQ(svg.count_ending(" 0.9 -"), 11u) << "its minor ticks, thinner\n" << svg.text();

    // Every point lies inside the view box.
    double x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(svg.lines.front().c_str(), "svg %*s %*s %lf %lf %lf %lf", &x, &y, &width, &height), 4);
    EXPECT_NE(svg.lines.front().find("pt"), std::string::npos) << "the picture is as large as it is in points";
    for (const std::string& l : svg.lines) {
        double x1, y1, x2, y2;
        if (std::sscanf(l.c_str(), "line %lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4) continue;
        for (const auto& [px, py] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
            EXPECT_TRUE(px > x && px < x + width && py > y && py < y + height) << l << " in " << svg.lines.front();
        }
    }
}

// The ticks of axodraw's axes along an axis of 100 points to the right
// (linear) or 90 up (logarithmic): where the major ticks lie along it, how
// many minor ones there are, and on which side they stand.
TEST(AxisTicks, LieWhereAxodrawPutsThem) {
    struct Case {
        const char* what;
        bool logarithmic;
        double offset;
        int tick_size;
        std::vector<double> majors;
        std::size_t minors;
    };
    const Case cases[] = {
        {"linear from the start", false, 0, 2, {0, 50, 100}, 11},
        {"linear starting at the second small mark", false, 2, 2, {30, 80}, 11},
        {"linear between small marks", false, 2.5, 2, {25, 75}, 10},
        {"linear offset by more than a major interval", false, 7, 2, {30, 80}, 11},
        {"linear ticks on the right", false, 0, -2, {0, 50, 100}, 11},
        {"logarithmic from 1", true, 1, 2, {0, 30, 60, 90}, 24},
        {"logarithmic from 2", true, 2, 2, {20.97, 50.97, 80.97}, 25},
        {"logarithmic from 20, as from 2", true, 20, 2, {20.97, 50.97, 80.97}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureAxis axis;
        axis.logarithmic = c.logarithmic;
        axis.from = {0, 0};
        axis.to = c.logarithmic ? PicturePoint{0, 90} : PicturePoint{100, 0};
        axis.intervals = c.logarithmic ? 3 : 2;
        axis.subdivisions = 5;
        axis.tick_size = c.tick_size;
        axis.offset = c.offset;
        std::vector<double> majors;
        std::size_t minors = 0;
        for (const AxisTick& tick : axis_ticks(axis)) {
            // Along the axis, and out to its left: up from a rightward
            // axis, left of an upward one.
            const double along = c.logarithmic ? tick.from.second : tick.from.first;
            const double out_x = tick.to.first - tick.from.first, out_y = tick.to.second - tick.from.second;
            const double out = c.logarithmic ? -out_x : out_y;
            EXPECT_NEAR(c.logarithmic ? out_y : out_x, 0, 1e-9);
            EXPECT_NEAR(out, c.tick_size * (tick.major ? 1.2 : 0.8), 1e-9) << "at " << along;
            if (tick.major) majors.push_back(along);
            else ++minors;
        }
        ASSERT_EQ(majors.size(), c.majors.size());
        for (std::size_t i = 0; i < majors.size(); ++i) EXPECT_NEAR(majors[i], c.majors[i], 0.01);
        EXPECT_EQ(minors, c.minors);
    }
}

// A disk full while drawing ends the capture before any twin is begun; the
// twin needs more room than its LaTeX file, so a disk that takes the one but
// not the other fails at latex_end.  Neither file appears.
TEST_F(LatexTwinTest, AFullDiskLeavesNeitherTheFileNorItsTwin) {
    capture_picture();
    const auto tex_size = std::filesystem::file_size(tex), twin_size = std::filesystem::file_size(twin);
    ASSERT_GT(twin_size, tex_size);
    std::filesystem::remove(tex);
    std::filesystem::remove(twin);
    const struct {
        rlim_t room;
        int extra_lines;
    } cases[] = {{64, 1000}, {static_cast<rlim_t>((tex_size + twin_size) / 2), 0}};
    for (const auto& [room, extra_lines] : cases) {
        SCOPED_TRACE(room);
        {
            FileSizeLimit full_disk(room);
            EXPECT_THROW(capture_picture(extra_lines), DiskError);
        }
        EXPECT_FALSE(latex_capturing());
        EXPECT_TRUE(std::filesystem::is_empty(work.path() / "results")) << "no file, twin or temporary is left";
    }
}

}  // namespace
