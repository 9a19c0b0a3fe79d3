// The plot module: tick choice and labels, the picture on the headless screen
// (axes, ticks and labels inside the frame, polyline and histogram steps),
// linear and logarithmic scales, the menu's range checks, the text table and
// the LaTeX file, and the odd tables (constant, non-positive on a log scale,
// one point, no x interval) that must give a sound picture or a message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "headless_fixture.h"
#include "terminal/graphics.h"
#include "terminal/plot.h"
#include "terminal/svg_picture.h"
#include "work_directory.h"

namespace {

// A file that cannot be opened gives an empty text, so the searches in the tests fail with a
// message instead of stopping the run.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The points include both ends of 0 to pi, so the spacing is pi / (points - 1) and at least two
// points are needed. The empty list of errors makes the table a function, drawn as a curve, and
// not a histogram.
PlotData sine_table(int points) {
    PlotData data{0, std::numbers::pi, {}, {}, "sin(x)", "x", "y"};
    for (int i = 0; i < points; ++i) data.values.push_back(std::sin(std::numbers::pi * i / (points - 1)));
    return data;
}

// A histogram whose bins fall by a decade each: 1e3 down to 1e-3.
PlotData falling_histogram() {
    PlotData data{0, 7, {}, {}, "falling", "E", "N"};
    for (int i = 0; i < 7; ++i) {
        // The exponent runs from 3 down to -3 over the seven bins, each one unit wide on the x
        // axis. Every bin gets an error of a tenth of its value; a list of errors is what makes
        // the table a histogram.
        data.values.push_back(std::pow(10.0, 3 - i));
        data.errors.push_back(0.1 * data.values.back());
    }
    return data;
}

// A plot keeps the screen until it is left and puts the old one back then. The tests therefore
// queue all answers before plot_table, and whatever they want to know about the picture is taken
// by an answer while it is still showing.
class PlotTest : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        // Each test starts from the plot's first settings.
        term.plot = PlotSettings{};
    }

    // Shows the plot, takes the display list at its prompt, and leaves with Esc.
    std::vector<DisplayObject> drawn(const PlotData& data) {
        std::vector<DisplayObject> seen;
        // The list has to be copied inside the answer: once plot_table returns, the lines of the
        // plot are gone from it. Holding seen by reference is sound because the answer runs before
        // this function ends.
        answers.push_back([&seen](MouseEvent&) {
            seen = display_list();
            return key::esc;
        });
        plot_table(data);
        return seen;
    }

    // The title, the prompt and the tick labels of both axes come back in one list, with nothing
    // to tell which axis a label belongs to.
    static std::vector<std::string> labels(const std::vector<DisplayObject>& list) {
        std::vector<std::string> texts;
        for (const DisplayObject& o : list)
            if (o.kind == DisplayKind::graphics_text) texts.push_back(o.text);
        return texts;
    }
    static int count(const std::vector<DisplayObject>& list, DisplayKind kind) {
        return static_cast<int>(std::count_if(list.begin(), list.end(), [kind](auto& o) { return o.kind == kind; }));
    }
    // Whole texts are compared, so looking for "1" is not satisfied by "10" or "10^3".
    static bool has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    WorkDirectory work{"plot"};
    // Filled by the answers of the range test, which needs two more records besides shot.
    std::vector<std::string> wrong_log, after;
};

TEST(PlotTicks, StepsSubdivisionsAndFirstTick) {
    struct Case {
        double a, b;
        bool logarithmic;
        double first, step;
        int subdivisions;
    };
    const Case cases[] = {
        {1, 100, false, 0, 30, 3},       // r = 99: e = 99, steps of 3 d
        {0.5, 2, false, 0, 0.5, 5},      // r = 1.5: e = 15
        {0, 1, false, 0, 0.3, 3},        // e = 10
        {1234, 1300, false, 1220, 20, 2}, // far from zero: 1.2E+03 raised to the step before the start
        {1e-3, 1e3, true, 1e-3, 10, 9},  // decades, from the start's order of magnitude
        {1e-20, 1, true, 1e-20, 1000, 9}, // twenty decades: every third one
    };
    for (const Case& c : cases) {
        const AxisTicks t = choose_ticks(c.a, c.b, c.logarithmic);
        SCOPED_TRACE(testing::Message() << c.a << " .. " << c.b);
        // The tolerance is relative, as the steps compared run from 0.3 to 1000.
        EXPECT_NEAR(t.step, c.step, 1e-12 * c.step);
        EXPECT_EQ(t.subdivisions, c.subdivisions);
        // A logarithmic axis may start at the expected power of ten or up to one decade lower: for
        // 1e-3 anything from 1e-4 to 1e-3 passes, with a little room for rounding.
        if (c.logarithmic) {
            // A power of ten at or a decade below the start.
            EXPECT_LE(t.first, c.first * 1.000001);
            EXPECT_GE(t.first, c.first / 10.000001);
        } else {
            // The tolerance grows with the expected value but is never below 1e-9, because a
            // purely relative one would be zero for the axes that start at 0.
            EXPECT_NEAR(t.first, c.first, 1e-9 * std::max(1.0, std::fabs(c.first)));
        }
    }
}

TEST(PlotTicks, LabelsAreTheShorterForm) {
    struct Case {
        double value, step;
        const char* label;
    };
    // A tie in length goes to the power: "1000" and "10^3" both take four characters, "200000" and
    // "2*10^5" both six. 12000 stays plain, as "1.2*10^4" would be longer. A value tiny against
    // the step, such as 1e-9 with step 1, is labelled as zero.
    const Case cases[] = {
        {12000, 5000, "12000"},  {200000, 100000, "2*10^5"}, {0, 1, "0.0"},       {1e-9, 1, "0.0"},
        {0.5, 0.5, "0.5"},       {1e-3, 1e-3, "10^-3"},      {1000, 1000, "10^3"}, {1, 1, "1"},
        {-0.3, 0.1, "-0.30"},     {2.5e-7, 1e-7, "2.5*10^-7"},
    };
    for (const Case& c : cases) EXPECT_EQ(tick_label(c.value, c.step), c.label) << c.value << " step " << c.step;
}

TEST_F(PlotTest, SineIsAPolylineWithTicksInsideTheFrame) {
    const std::vector<DisplayObject> list = drawn(sine_table(41));
    const std::vector<std::string> texts = labels(list);
    EXPECT_TRUE(has(texts, "sin(x)"));
    EXPECT_TRUE(has(texts, "Press the Esc key to exit plot or other key to get the menu"));
    // The x axis from 0 to pi is labelled in steps of 1 and the y axis in steps of 0.3, the step
    // that choose_ticks gives for 0 to 1.
    for (const char* tick : {"0.0", "1", "2", "3", "0.3", "0.6", "0.9"}) EXPECT_TRUE(has(texts, tick)) << tick;
    const int width = graph_max_x(), height = graph_max_y();
    for (const DisplayObject& o : list) {
        // Filled rectangles are exempt from the bounds; every other object, texts included, must
        // lie on the screen. The smaller and larger ends are picked below because a line may run
        // to the left or upwards.
        if (o.kind == DisplayKind::filled_rect) continue;
        EXPECT_GE(std::min(o.box.x1, o.box.x2), 0) << o.text;
        EXPECT_LE(std::max(o.box.x1, o.box.x2), width) << o.text;
        EXPECT_GE(std::min(o.box.y1, o.box.y2), 0) << o.text;
        EXPECT_LE(std::max(o.box.y1, o.box.y2), height) << o.text;
    }
    // 40 segments of the curve, two axes, and their major and minor ticks.
    const int lines = count(list, DisplayKind::line);
    // This is a lower bound of 49 lines, not a count: the minor ticks come on top of it.
    EXPECT_GT(lines, 40 + 2 + 7);
    // The picture beside the headless screen holds every line and the title.
    const std::string svg = display_svg(list, term.geometry);
    int svg_lines = 0;
    // Stepping one character past each match keeps find from returning the same line again.
    for (std::size_t at = 0; (at = svg.find("<line", at)) != std::string::npos; ++at) ++svg_lines;
    EXPECT_GE(svg_lines, lines);
    EXPECT_NE(svg.find(">sin(x)</text>"), std::string::npos);
}

TEST_F(PlotTest, SixDecadesOpenOnALogarithmicAxisWithDecadeTicks) {
    // No menu key is queued, so the plot has to pick the logarithmic scale by itself from the
    // values. Labels of the x axis are in the same list.
    const std::vector<std::string> texts = labels(drawn(falling_histogram()));
    // An exact power of ten below 1 counts a magnitude lower, so 0.1 gets two decimals.
    for (const char* decade : {"10^-3", "10^-2", "0.10", "1", "10", "100", "10^3"})
        EXPECT_TRUE(has(texts, decade)) << decade;
}

TEST_F(PlotTest, HistogramHasAStepAndAnErrorBarPerBin) {
    // Four bins share the x axis, so the top of each is a quarter of its length. The last error is
    // 0.
    PlotData data{0, 4, {1, 2, 3, 2}, {0.5, 0.5, 0.5, 0}, "bins", "x", "n"};
    const std::vector<DisplayObject> list = drawn(data);
    int steps = 0, bars = 0;
    for (const DisplayObject& o : list) {
        if (o.kind != DisplayKind::line) continue;
        const int length_x = std::abs(o.box.x2 - o.box.x1), length_y = std::abs(o.box.y2 - o.box.y1);
        // The window of 100 to 200 pixels singles out the bin tops: the x axis is longer and the
        // ticks of the y axis are shorter.
        if (length_y == 0 && length_x > 100 && length_x < 200) ++steps;
        // Any vertical line over 20 pixels long right of column 100 counts as a bar, so the
        // expected three also means that no such line joins neighbouring steps.
        if (length_x == 0 && length_y > 20 && o.box.x1 > 100) ++bars;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(bars, 3) << "the bin without error has no bar";
}

TEST_F(PlotTest, LeavingPutsTheScreenBack) {
    print_at(3, 5, "before the plot", colour_role::screen);
    drawn(sine_table(5));
    // The cells cover the text and the display list the drawing; both have to be back as they
    // were.
    EXPECT_EQ(cells(3, 5, 15), "before the plot");
    EXPECT_EQ(count(display_list(), DisplayKind::line), 0);
}

TEST_F(PlotTest, WriteTableGivesTheNumbersBack) {
    // Each number has at most seven significant digits, which is what the table prints, so reading
    // it back must give exactly the same double.
    PlotData data{-1, 1, {0.125, -2.5, 1e-7, 3e5}, {0.5, 0.25, 1e-8, 1e3}, "a table", "cos", "events"};
    keys({' '});                                                  // prompt: to the menu
    // The menu opens on item 1 and later keeps the line last used. Three steps down reach item 4,
    // "Write table", and after its message three more reach item 7, "EXIT PLOT".
    keys({key::down, key::down, key::down, key::enter, key::esc});  // Write table, its message
    keys({key::down, key::down, key::down, key::enter});          // EXIT PLOT
    plot_table(data);
    const std::string text = file_text(work.results("tab_1.txt"));
    EXPECT_EQ(text,
              " a table\n"
              "x-axis: \"cos\"  from -1.000000 to 1.000000 N_bins= 4\n"
              "events\n"
              "1.250000E-01 +/-  5.000000E-01\n"
              "-2.500000E+00 +/-  2.500000E-01\n"
              "1.000000E-07 +/-  1.000000E-08\n"
              "3.000000E+05 +/-  1.000000E+03\n");
    // The 6 is the length of "events", the heading above the numbers, so reading starts at the
    // first value.
    std::istringstream in(text.substr(text.find("events") + 6));
    for (std::size_t i = 0; i < data.values.size(); ++i) {
        double value = 0, error = 0;
        std::string sign;
        in >> value >> sign >> error;
        // The word between the two numbers, "+/-", is read into sign and dropped. The comparison
        // is exact on purpose.
        EXPECT_EQ(value, data.values[i]);
        EXPECT_EQ(error, data.errors[i]);
    }
}

TEST_F(PlotTest, FunctionTableSaysPoints) {
    // The same way through prompt, menu and message as in the test before, in one script.
    keys({' ', key::down, key::down, key::down, key::enter, key::esc, key::down, key::down, key::down, key::enter});
    plot_table(sine_table(3));
    const std::string text = file_text(work.results("tab_1.txt"));
    // A table without errors says N_points and has one number a line. The search stops before the
    // third value, since the sine of the rounded pi is about 1.2e-16 and not printed as zero.
    EXPECT_NE(text.find("from 0.000000 to 3.141593 N_points= 3\ny\n0.000000E+00\n1.000000E+00\n"), std::string::npos) << text;
}

TEST_F(PlotTest, LatexFileHoldsAxesCurveAndPicture) {
    // Four steps down reach item 5, "LaTeX", whose own menu has "Write to file" as its third item.
    // Back in the plot's menu the mark is still on item 5, so two steps reach "EXIT PLOT".
    keys({' ', key::down, key::down, key::down, key::down, key::enter});  // LaTeX
    keys({key::down, key::down, key::enter});                             // Write to file
    keys({key::esc});                                                     // "LaTeX output is saved"
    keys({key::down, key::down, key::enter});                             // EXIT PLOT
    plot_table(sine_table(11));
    const std::string text = file_text(work.results("plot_1.tex"));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the title as a comment.
    EXPECT_EQ(text.rfind("% sin(x)\n", 0), 0u);
    for (const char* piece : {"\\begin{picture}(300,200)(0,0)\n", "% ====================   X-axis =============\n",
                              "\\LinAxis(", "% ====================   Y-axis =============\n",
                              "% ============== end of axis ============\n", "\\rText(", "\\Curve{(",
                              "\\end{picture}\n}\n%\\end{document}\n", "\\Text("})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // Eleven points in one curve, five to a line.
    const std::string curve = text.substr(text.find("\\Curve{"));
    // Up to the closing brace each point has one opening bracket, which gives 11. Lines break
    // after the fifth and the tenth point, which gives the two line ends counted next.
    EXPECT_EQ(std::count(curve.begin(), curve.begin() + static_cast<long>(curve.find('}')), '('), 11);
    EXPECT_EQ(std::count(curve.begin(), curve.begin() + static_cast<long>(curve.find('}')), '\n'), 2);
}

TEST_F(PlotTest, LogarithmicLatexAxis) {
    keys({' ', key::down, key::down, key::down, key::down, key::enter, key::down, key::down, key::enter, key::esc});
    keys({key::down, key::down, key::enter});
    plot_table(falling_histogram());
    const std::string text = file_text(work.results("plot_1.tex"));
    // The scale the plot chose for these decades must reach the file too, without any change made
    // in the menu.
    EXPECT_NE(text.find("\\LogAxis("), std::string::npos);
    EXPECT_EQ(text.find("\\Curve"), std::string::npos) << "a histogram is drawn in lines";
    EXPECT_NE(text.find("\\Line("), std::string::npos);
}

TEST_F(PlotTest, ConstantFunctionPlotsBetweenHalfAndTwiceItsValue) {
    PlotData data{0, 1, {2, 2, 2, 2}, {}, "flat", "x", "y"};
    keys({' '});
    // This answer runs while the menu is open, after the blank has left the prompt, so the
    // snapshot holds the range entries.
    answers.push_back([this](MouseEvent&) {
        shot = screen_text();
        return key::esc;
    });
    keys({key::esc});  // the menu's Esc draws again; the prompt's Esc leaves
    plot_table(data);
    // The rows are joined with line ends, so a text is found on whichever row it stands but not
    // across two, and a failure prints the whole screen.
    std::string menu;
    for (const std::string& line : shot) menu += line + "\n";
    // All values are 2, so the range goes from 2 / 2 = 1 to 2 * 2 = 4 and has a height to scale
    // by.
    EXPECT_NE(menu.find("Y-max = 4"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Y-min = 1"), std::string::npos) << menu;
}

TEST_F(PlotTest, OddTablesGiveAPictureOrAMessage) {
    struct Case {
        const char* what;
        PlotData data;
        const char* message;  // empty: a picture with its prompt
    };
    // "one point" and "one bin" differ only in the error, which selects the curve or the
    // histogram. A table with values of which none is finite gets another message than one with no
    // values.
    const Case cases[] = {
        {"no x interval", {1, 1, {1, 2}, {}, "t", "x", "y"}, "Too short interval in X axis !"},
        {"one point", {0, 1, {3}, {}, "t", "x", "y"}, ""},
        {"one bin", {0, 1, {3}, {1}, "t", "x", "y"}, ""},
        {"all zero", {0, 1, {0, 0, 0}, {}, "t", "x", "y"}, ""},
        {"negative and zero", {0, 1, {-5, 0, -1e-3}, {}, "t", "x", "y"}, ""},
        {"not finite", {0, 1, {NAN, INFINITY}, {}, "t", "x", "y"}, "There are no finite values to plot"},
        {"empty", {0, 1, {}, {}, "t", "x", "y"}, "There are no values to plot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One Esc is enough for either outcome, as it closes a message as well as the picture's
        // prompt.
        snapshot_then(key::esc);
        plot_table(c.data);
        std::string screen;
        for (const std::string& line : shot) screen += line + "\n";
        const std::string expected = *c.message ? c.message : "Press the Esc key";
        EXPECT_NE(screen.find(expected), std::string::npos) << screen;
        // An answer that a case did not use up must not be left to serve the next one.
        answers.clear();
    }
}

TEST_F(PlotTest, MenuRefusesAWrongRangeAndALogScaleOverZero) {
    PlotData data{0, 1, {-1, 0, 5}, {}, "t", "x", "y"};
    // Enter on item 1, where the menu opens, edits Y-max. Five steps down then reach item 6,
    // "Redraw plot", and the range is checked there, not while it is typed.
    keys({' ', key::enter, '-', '9', key::enter});           // Y-max = -9: below every value
    keys({key::down, key::down, key::down, key::down, key::down, key::enter});  // Redraw plot
    snapshot_then(key::esc);                                   // " Wrong Y-range "
    // The mark stayed on item 6, so five steps up return to Y-max. From there two steps down reach
    // the scale, item 3, and three more "Redraw plot" again.
    keys({key::up, key::up, key::up, key::up, key::up, key::enter, '9', key::enter});  // Y-max = 9
    keys({key::down, key::down, key::enter});                  // Y-scale: Log.
    keys({key::down, key::down, key::down, key::enter});       // Redraw plot
    // The lowest value is -1, so the logarithmic scale is refused with a message, which this Esc
    // closes.
    answers.push_back([this](MouseEvent&) {
        wrong_log = screen_text();
        return key::esc;
    });
    // The next key is asked for by the plot's prompt and not by the menu, so the picture is
    // already drawn when its labels are taken; this Esc leaves it.
    answers.push_back([this](MouseEvent&) {
        after = labels(display_list());
        return key::esc;
    });
    plot_table(data);
    std::string first, second;
    for (const std::string& line : shot) first += line + "\n";
    for (const std::string& line : wrong_log) second += line + "\n";
    EXPECT_NE(first.find("Wrong Y-range"), std::string::npos) << first;
    EXPECT_NE(second.find("To use the logarithmic scale,"), std::string::npos) << second;
    EXPECT_TRUE(has(after, "Press the Esc key to exit plot or other key to get the menu")) << "drawn again in linear scale";
}

}  // namespace
