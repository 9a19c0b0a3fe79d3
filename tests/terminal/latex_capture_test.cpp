// LaTeX capture: the exact text of a captured drawing (header, commands,
// footer), letter sizes and text extents, the screen left alone while
// capturing, the settings menu, and fresh names in the results directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_size_limit.h"
#include "headless_fixture.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"
#include "terminal/latex_menu.h"
#include "base/stage_error.h"
#include "work_directory.h"

namespace {

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the name matters to the search for a free one; the content is a filler.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "taken\n"; }

// GoogleTest builds a new fixture object for each test, so each test has a WorkDirectory member of
// its own.
class LatexCaptureTest : public HeadlessScreen {
protected:
    WorkDirectory work{"latex_capture"};
};

TEST_F(LatexCaptureTest, CapturedDrawingIsWrittenAsAxodrawCommands) {
    const std::string path = work.results("picture.tex").string();
    latex_begin(path, "a small test", "small");
    latex_set_frame(0, 0, 100, 100, 100, 100);  // one point per pixel, y measured up from 100
    // With the frame's height of 100, a pixel y of 20 becomes 80 in the picture, because LaTeX
    // measures upwards and the screen downwards.
    line(10, 20, 30, 20);
    set_line_style(line_style::dotted, 1);
    line(0, 0, 10, 10);
    // Broken lines use the Dash commands, with a dash length of 1.0 for dotted and 3.0 for dashed.
    // A solid arrow gets the plain ArrowLine.
    arrow_line(0, 50, 20, 50);
    set_line_style(line_style::dashed, 1);
    line(0, 0, 10, 10);
    arrow_line(0, 50, 20, 50);
    set_line_style(line_style::solid, 1);
    arrow_line(1, 2, 3, 4);
    // Centring both ways writes an empty position argument. Right alignment with the bottom at y,
    // set next, writes "rb". The text itself goes out in math mode.
    set_text_align(1, 1);
    out_text_xy(50, 40, "p_1");
    set_text_align(2, 0);
    out_text_xy(50, 40, "x");
    // A bar has no counterpart in the picture: the expected text goes from the last \\Text
    // straight to the footer.
    bar(0, 0, 10, 10);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears only when it is complete";
    latex_end();
    EXPECT_FALSE(latex_capturing());
    EXPECT_EQ(file_text(path),
              "% a small test\n"
              "%\\documentstyle[axodraw]{article}\n"
              "%\\begin{document}\n"
              "{\n"
              "\\unitlength=1.0 pt\n"
              "\\SetScale{1.0}\n"
              "\\SetWidth{0.7}      % line    size control\n"
              "\\small    %  letter  size control\n"
              "\\Line(10.0,80.0)(30.0,80.0) \n"
              "\\DashLine(0.0,100.0)(10.0,90.0){1.0}\n"
              "\\DashArrowLine(0.0,50.0)(20.0,50.0){1.0} \n"
              "\\DashLine(0.0,100.0)(10.0,90.0){3.0} \n"
              "\\DashArrowLine(0.0,50.0)(20.0,50.0){3.0} \n"
              "\\ArrowLine(1.0,98.0)(3.0,96.0) \n"
              "\\Text(50.0,60.0)[]{$p_1$}\n"
              "\\Text(50.0,60.0)[rb]{$x$}\n"
              "}\n"
              "%\\end{document}\n");
}

// The drawing writes past the file buffer, so the failure comes while the
// picture is being drawn, not only when the file is closed.
TEST_F(LatexCaptureTest, AFullDiskWhileDrawingEndsCaptureAndLeavesNoFile) {
    const std::string path = work.results("full.tex").string();
    {
        // The limit lasts only for this block, so the checks after it run without it.
        FileSizeLimit full_disk(64);
        latex_begin(path, "full", "small");
        auto draw_many_lines = [] {
            for (int i = 0; i < 1000; ++i) line(i, 0, i, 100);
        };
        // The loop is wrapped in a lambda because the failure may come at any of the thousand
        // lines, whenever the buffer is written out.
        EXPECT_THROW(draw_many_lines(), DiskError);
    }
    // No latex_end() is called here. The failing write itself must have ended the capture and
    // removed the unfinished file.
    EXPECT_FALSE(latex_capturing());
    EXPECT_TRUE(std::filesystem::is_empty(work.path() / "results")) << "neither the file nor a temporary is left";
    const std::size_t before = display_list().size();
    line(0, 0, 10, 10);
    EXPECT_EQ(display_list().size(), before + 1) << "the screen draws again";
}

// The pixel (100, 250) is the frame's lower left corner and becomes (0, 0). The pixel (300, 50) is
// 200 to the right and 200 up, which gives 200 * 2 = 400 and 200 * 0.5 = 100.
TEST_F(LatexCaptureTest, FrameMapsThePixelRectangleOntoThePicture) {
    const std::string path = work.results("frame.tex").string();
    latex_begin(path, "frame", "normalsize");
    latex_set_frame(100, 50, 300, 250, 400, 100);  // sx = 2, sy = 0.5
    set_viewport(40, 40, 500, 400);                  // the viewport does not move captured points
    line(100, 250, 300, 50);
    latex_end();
    EXPECT_NE(file_text(path).find("\\Line(0.0,0.0)(400.0,100.0) \n"), std::string::npos) << file_text(path);
}

TEST_F(LatexCaptureTest, NothingReachesTheScreenWhileCapturing) {
    // This line puts something on the display list, so a scr_clear() that reached the screen
    // during the capture would show in the count.
    line(1, 1, 50, 50);
    const std::size_t before = display_list().size();
    latex_begin(work.results("quiet.tex").string(), "quiet", "tiny");
    scr_clear(0, 7);
    line(0, 0, 100, 100);
    out_text_xy(10, 10, "abc");
    latex_end();
    EXPECT_EQ(display_list().size(), before);
}

// The size command written and the text extents: capitals and the six
// characters after them count 8 points, others 5, times the letter scale,
// over the frame scale; a line is 10 points high.
TEST_F(LatexCaptureTest, LetterSizeSetsTheHeaderAndTheTextExtents) {
    struct Case {
        const char* size;
        const char* command;
        double scale;
    };
    // A name that is not known falls back to the \\scriptsize command with a scale of 0.8, which
    // differs from the 0.782 used when "scriptsize" is asked for by name.
    const Case cases[] = {
        {"tiny", "\\tiny", 0.672},     {"normalsize", "\\normalsize", 1.0}, {"Large", "\\Large", 1.44},
        {"Huge", "\\Huge", 2.07},      {"enormous", "\\scriptsize", 0.8},   {"scriptsize", "\\scriptsize", 0.782},
    };
    for (const Case& c : cases) {
        // Every case writes to the same path, so latex_end() has to replace the file of the case
        // before.
        const std::string path = work.results("sizes.tex").string();
        latex_begin(path, "sizes", c.size);
        latex_set_frame(0, 0, 200, 100, 100, 100);  // sx = 0.5, sy = 1
        const int width = text_width("AB[c"), height = text_height("AB[c");
        latex_end();
        SCOPED_TRACE(c.size);
        // The extents are in pixels of the drawing, hence the division by the frame scale, and are
        // cut to whole numbers. For "Large" the width is 29 * 1.44 / 0.5 = 83.52, which gives 83,
        // and the height is 14.
        EXPECT_EQ(width, static_cast<int>((8 + 8 + 8 + 5) * c.scale / 0.5));
        EXPECT_EQ(height, static_cast<int>(10 * c.scale / 1.0));
        EXPECT_NE(file_text(path).find(std::string(c.command) + "    %  letter  size control\n"),
                  std::string::npos);
    }
}

// The lowest free number is taken, not the one after the highest: 1, 2 and 4 exist, so 3 is next.
// The file plot_3.txt does not block it because its extension differs. With no file of that
// prefix, counting starts at 1.
TEST_F(LatexCaptureTest, NextFreeNameSkipsTheNamesTaken) {
    touch(work.results("plot_1.tex"));
    touch(work.results("plot_2.tex"));
    touch(work.results("plot_4.tex"));
    touch(work.results("plot_3.txt"));
    EXPECT_EQ(std::filesystem::path(next_free_name("plot_", "tex")), work.results("plot_3.tex"));
    EXPECT_EQ(std::filesystem::path(next_free_name("diagram_", "tex")), work.results("diagram_1.tex"));
}

TEST_F(LatexCaptureTest, SettingsMenuSetsThePictureSizeAndShowsIt) {
    int width = 300, height = 200;
    std::string letter = "scriptsize";
    // The first Enter opens the size entry, then width and height are typed in turn. The first
    // digit of each replaces the number shown.
    keys({key::enter, '4', '2', '0', key::enter, '1', '5', '0', key::enter});
    snapshot_then(key::esc);
    // Leaving with Esc returns 0, yet the sizes already entered are kept.
    EXPECT_EQ(latex_menu(width, height, letter), 0);
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 150);
    bool shown = false;
    for (const std::string& row : shot) shown = shown || row.find(" picture( 420, 150)") != std::string::npos;
    EXPECT_TRUE(shown) << "the menu shows the new size";
}

TEST_F(LatexCaptureTest, ChoosingLargeInTheSettingsMenuGivesItsHeaderAndScale) {
    int width = 300, height = 200;
    std::string letter = "scriptsize";
    // The keys are queued in advance and used across the nested menus. The main menu comes back
    // with its cursor still on the letter entry, so a single step down then reaches the entry that
    // writes the file.
    keys({key::down, key::enter});                                                             // Letter =
    keys({key::down, key::down, key::down, key::down, key::down, key::down, key::enter});  // " Large"
    keys({key::down, key::enter});                                                             // Write to file
    // Choosing to write returns 1, unlike leaving with Esc, and this tells the caller to go on and
    // make the picture.
    EXPECT_EQ(latex_menu(width, height, letter), 1);
    EXPECT_EQ(letter, "Large");
    const std::string path = work.results("large.tex").string();
    latex_begin(path, "large", letter);
    latex_set_frame(0, 0, 100, 100, 100, 100);
    // The frame scale is 1 here, so the width is 5 * 1.44 = 7.2, cut to 7. This shows that the
    // name chosen in the menu is one latex_begin() knows.
    EXPECT_EQ(text_width("a"), static_cast<int>(5 * 1.44));
    latex_end();
    EXPECT_NE(file_text(path).find("\\Large    %  letter  size control\n"), std::string::npos);
}

}  // namespace
