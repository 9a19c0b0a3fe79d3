// The desktop-window layer against a private X server: what it draws is read
// back from the window's pixels, the keys and buttons sent to the window come
// back as the screen's codes, and the real program runs its first menu in a
// window, follows the keys sent to it and ends when asked or when closed.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "base/version.h"
#include "run_program.h"
#include "terminal/keys.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#include "terminal/x11_platform.h"
#include "xvfb_fixture.h"

namespace {

constexpr std::uint32_t black = 0x000000, blue = 0x0000ff, grey = 0x808080, dark_grey = 0x404040, white = 0xffffff;

// How many pixels of the rectangle (inclusive corners) have the colour.
int count(const WindowPicture& picture, const PixelRect& r, std::uint32_t colour) {
    int n = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) n += picture.at(x, y) == colour;
    return n;
}

int area(const PixelRect& r) { return (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1); }

// The pixels of the 1-based cell.
PixelRect cell(const CanvasGeometry& g, int column, int row) {
    return {(column - 1) * g.cell_width, (row - 1) * g.cell_height, column * g.cell_width - 1,
            row * g.cell_height - 1};
}

// The layer itself in this process, with DISPLAY naming the private server.
class X11Layer : public XvfbFixture {
protected:
    static constexpr const char* caption = "x11 layer test";

    void SetUp() override {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("DISPLAY", display_name().c_str(), 1);
    }
    void TearDown() override {
        term = TerminalState{};
        unsetenv("DISPLAY");
        XvfbFixture::TearDown();
    }
    WindowPicture picture() const { return read_window(connection(), find_window_named(connection(), caption)); }

    // Waits, serving the window's events, until the layer has input for the screen.
    static bool input_arrives(X11Platform& platform) {
        return wait_until([&] { return platform.input_pending(); }, std::chrono::seconds(5));
    }
};

TEST_F(X11Layer, CanvasIsEightyByTwentySixCellsOfTheFont) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    EXPECT_GT(g.cell_width, 4);
    EXPECT_GT(g.cell_height, 8);
    EXPECT_EQ(g.width, 80 * g.cell_width);
    EXPECT_EQ(g.height, 26 * g.cell_height);
    const WindowPicture p = picture();
    EXPECT_EQ(p.width, g.width);
    EXPECT_EQ(p.height, g.height);
    EXPECT_EQ(platform.text_width("Quorvel"), 7 * g.cell_width);
}

// Solid lines in their colour and thickness, dotted ones black with gaps,
// all through true pixels rather than cells.
TEST_F(X11Layer, LinesArePixelLines) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    platform.fill_rect({0, 0, g.width - 1, g.height - 1}, 7);
    platform.draw_line(10, 100, 300, 100, 1, 1, 0);
    platform.draw_line(10, 150, 300, 150, 0, 3, 0);
    platform.draw_line(10, 200, 300, 200, 4, 1, 1);
    platform.show();
    const WindowPicture p = picture();

    const PixelRect thin{10, 100, 300, 100};
    EXPECT_EQ(count(p, thin, blue), area(thin));
    EXPECT_EQ(count(p, {10, 99, 300, 99}, grey), area(thin));
    EXPECT_EQ(count(p, {10, 101, 300, 101}, grey), area(thin));

    const PixelRect thick{20, 149, 290, 151}, above{20, 147, 290, 147}, below{20, 153, 290, 153};
    EXPECT_EQ(count(p, thick, black), area(thick));
    EXPECT_EQ(count(p, above, grey), area(above));
    EXPECT_EQ(count(p, below, grey), area(below));

    const PixelRect dotted{10, 200, 300, 200};
    const int dots = count(p, dotted, black), gaps = count(p, dotted, grey);
    EXPECT_GT(dots, area(dotted) / 5) << "the dots are black whatever the colour";
    EXPECT_GT(gaps, area(dotted) / 5);
    EXPECT_EQ(dots + gaps, area(dotted));
}

// Texts are opaque cells of the font in their two colours; frame codes are
// lines through the middle of their cells, the arms going the pieces' ways.
TEST_F(X11Layer, TextsAndFramePieces) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    platform.fill_rect({0, 0, g.width - 1, g.height - 1}, 7);
    platform.draw_text(0, 0, "Quorvel", 15, 1);
    const std::string frame_row{frame::top_left, frame::top, frame::top_right, ' ', frame::bottom_left,
                                frame::left, frame::bottom_right};
    platform.draw_text(0, 2 * g.cell_height, frame_row, 0, 7);
    platform.show();
    const WindowPicture p = picture();

    for (int column = 1; column <= 7; ++column) {
        const PixelRect c = cell(g, column, 1);
        EXPECT_GT(count(p, c, white), 0) << "no ink in cell " << column;
        EXPECT_EQ(count(p, c, white) + count(p, c, blue), area(c)) << "cell " << column;
    }

    // Each piece's arms from the cell's centre: up, down, left, right.
    struct Piece {
        int column;
        bool up, down, left, right;
    } pieces[] = {{1, false, true, false, true}, {2, false, false, true, true}, {3, false, true, true, false},
                  {5, true, false, false, true}, {6, true, true, false, false}, {7, true, false, true, false}};
    const int top = 2 * g.cell_height, middle = top + g.cell_height / 2, bottom = top + g.cell_height - 1;
    for (const Piece& piece : pieces) {
        const int left = (piece.column - 1) * g.cell_width, centre = left + g.cell_width / 2;
        const int right = left + g.cell_width - 1;
        EXPECT_EQ(p.at(centre, middle), black) << "piece " << piece.column;
        EXPECT_EQ(p.at(centre, top) == black, piece.up) << "piece " << piece.column;
        EXPECT_EQ(p.at(centre, bottom) == black, piece.down) << "piece " << piece.column;
        EXPECT_EQ(p.at(left, middle) == black, piece.left) << "piece " << piece.column;
        EXPECT_EQ(p.at(right, middle) == black, piece.right) << "piece " << piece.column;
    }
    EXPECT_EQ(count(p, cell(g, 4, 3), grey), area(cell(g, 4, 3)));
}

TEST_F(X11Layer, ClipKeepsDrawingInsideTheRectangle) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    platform.fill_rect({0, 0, g.width - 1, g.height - 1}, 7);
    const PixelRect clip{100, 100, 199, 149};
    platform.set_clip(&clip);
    platform.fill_rect({0, 0, g.width - 1, g.height - 1}, 0);
    platform.set_clip(nullptr);
    platform.draw_line(0, 300, 50, 300, 1, 1, 0);
    platform.show();
    const WindowPicture p = picture();
    EXPECT_EQ(count(p, clip, black), area(clip));
    EXPECT_EQ(count(p, {0, 0, g.width - 1, g.height - 1}, black), area(clip));
    EXPECT_EQ(p.at(25, 300), blue) << "the clip is gone";
}

TEST_F(X11Layer, KeysBecomeTheScreensCodes) {
    X11Platform platform;
    platform.open_canvas(caption);
    const Window window = find_window_named(connection(), caption);
    EXPECT_FALSE(platform.input_pending());
    struct Case {
        KeySym symbol;
        unsigned state;
        int code;
    } cases[] = {
        {XK_Up, 0, key::up},          {XK_Down, 0, key::down},      {XK_Left, 0, key::left},
        {XK_Right, 0, key::right},    {XK_Home, 0, key::home},      {XK_End, 0, key::end},
        {XK_Prior, 0, key::pgup},     {XK_Next, 0, key::pgdn},      {XK_Insert, 0, key::ins},
        {XK_Delete, 0, key::del},     {XK_KP_Down, 0, key::down},   {XK_Return, 0, key::enter},
        {XK_KP_Enter, 0, key::enter}, {XK_Escape, 0, key::esc},     {XK_BackSpace, 0, key::backspace},
        {XK_Tab, 0, key::tab},        {XK_F1, 0, key::f1},          {XK_F10, 0, key::f10},
        {XK_a, 0, 'a'},               {XK_a, ShiftMask, 'A'},       {XK_e, ControlMask, key::ctrl_e},
        {XK_5, 0, '5'},               {XK_space, 0, ' '},           {XK_braceleft, ShiftMask, '{'},
    };
    for (const Case& c : cases) {
        send_key(connection(), window, c.symbol, c.state);
        ASSERT_TRUE(input_arrives(platform)) << XKeysymToString(c.symbol);
        MouseEvent mouse;
        EXPECT_EQ(platform.wait_event(mouse), c.code) << XKeysymToString(c.symbol) << " state " << c.state;
    }
    // A key the screen has no code for is passed over.
    send_key(connection(), window, XK_Shift_L);
    send_key(connection(), window, XK_x);
    ASSERT_TRUE(input_arrives(platform));
    MouseEvent mouse;
    EXPECT_EQ(platform.wait_event(mouse), 'x');
}

// Buttons 1 and 3 are the left and right buttons, with the cell and the
// pixel under the pointer; the other buttons (the wheel) are passed over.
TEST_F(X11Layer, MouseButtonsFillTheMouseEvent) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    const Window window = find_window_named(connection(), caption);
    const int x = 3 * g.cell_width + 2, y = 5 * g.cell_height + 1;
    struct Case {
        int type;
        unsigned button;
        MouseEvent expected;
    } cases[] = {{ButtonPress, Button1, {4, 6, x, y, 1, 0}},
                 {ButtonRelease, Button1, {4, 6, x, y, 2, 0}},
                 {ButtonPress, Button3, {4, 6, x, y, 0, 1}},
                 {ButtonRelease, Button3, {4, 6, x, y, 0, 2}}};
    for (const Case& c : cases) {
        send_button(connection(), window, ButtonPress, Button4, x, y);
        send_button(connection(), window, c.type, c.button, x, y);
        ASSERT_TRUE(input_arrives(platform));
        MouseEvent mouse;
        ASSERT_EQ(platform.wait_event(mouse), key::mouse);
        const MouseEvent& e = c.expected;
        EXPECT_EQ(mouse.column, e.column);
        EXPECT_EQ(mouse.row, e.row);
        EXPECT_EQ(mouse.x, e.x);
        EXPECT_EQ(mouse.y, e.y);
        EXPECT_EQ(mouse.left, e.left) << "button " << c.button << " event " << c.type;
        EXPECT_EQ(mouse.right, e.right) << "button " << c.button << " event " << c.type;
    }
}

// A window that was unmapped and mapped again has lost its picture; the
// layer paints it again from the display list.
TEST_F(X11Layer, UncoveredWindowIsRepaintedFromTheDisplayList) {
    X11Platform platform;
    term.configuration_read = true;
    term.platform = &platform;
    term.geometry = platform.open_canvas(caption);
    const CanvasGeometry g = term.geometry;
    const Window window = find_window_named(connection(), caption);
    scr_clear(colour_role::screen);
    print_at(1, 1, "Quorvel", colour_role::page);
    platform.show();
    const PixelRect text{0, 0, 7 * g.cell_width - 1, g.cell_height - 1};
    ASSERT_GT(count(picture(), text, white), 0);

    XUnmapWindow(connection(), window);
    XMapWindow(connection(), window);
    ASSERT_TRUE(wait_until([&] { return count(picture(), text, white) == 0; })) << "the picture was not lost";
    EXPECT_TRUE(wait_until([&] {
        EXPECT_FALSE(platform.input_pending()) << "uncovering is no input";
        platform.show();
        return count(picture(), text, white) > 0;
    }));
    const WindowPicture p = picture();
    EXPECT_EQ(count(p, text, white) + count(p, text, black), area(text));
}

// The canvas follows the window's size, but not below the 80 by 24 cells
// the dialogue is laid out in.
TEST_F(X11Layer, ResizeChangesTheCanvas) {
    X11Platform platform;
    const CanvasGeometry g = platform.open_canvas(caption);
    const Window window = find_window_named(connection(), caption);
    struct Case {
        int width, height, expected_width, expected_height;
    } cases[] = {{90 * g.cell_width, 30 * g.cell_height, 90 * g.cell_width, 30 * g.cell_height},
                 {40 * g.cell_width, 10 * g.cell_height, 80 * g.cell_width, 24 * g.cell_height}};
    for (const Case& c : cases) {
        XResizeWindow(connection(), window, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height));
        XSync(connection(), False);
        EXPECT_TRUE(wait_until([&] {
            platform.input_pending();
            return platform.canvas_geometry().width == c.expected_width;
        }, std::chrono::seconds(5)));
        const CanvasGeometry now = platform.canvas_geometry();
        EXPECT_EQ(now.width, c.expected_width);
        EXPECT_EQ(now.height, c.expected_height);
        EXPECT_EQ(now.cell_width, g.cell_width);
        EXPECT_EQ(now.cell_height, g.cell_height);
    }
}

// A close request during long work is the interrupt key (the next wait
// would end the process).
TEST_F(X11Layer, CloseRequestInterruptsLongWork) {
    X11Platform platform;
    platform.open_canvas(caption);
    send_close_request(connection(), find_window_named(connection(), caption));
    ASSERT_TRUE(input_arrives(platform));
    MouseEvent mouse;
    EXPECT_EQ(platform.wait_event(mouse), key::esc);
}

// Whether the child has ended within the time; it stays to be waited for by finish().
bool ends_within(pid_t child, std::chrono::seconds limit) {
    return wait_until(
        [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == child;
        },
        limit);
}

// The real program in a window of the private server, with the delivered models.
class X11Program : public XvfbFixture {
protected:
    void SetUp() override {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program.copy_delivered_models();
        program.environment["DISPLAY"] = display_name();
    }

    // Starts the program, finds its window and dismisses the greeting.
    void start() {
        child = program.start({"-x11"});
        window = find_window_named(connection(), version_title);
        ASSERT_NE(window, 0u) << "no window titled " << version_title;
        XWindowAttributes attributes;
        XGetWindowAttributes(connection(), window, &attributes);
        g = {attributes.width / 80, attributes.height / 26, attributes.width, attributes.height};
        send_key(connection(), window, XK_x);
    }
    // The status it ends with, killed when it does not end by itself.
    int status() {
        if (!ends_within(child, std::chrono::seconds(10))) {
            ADD_FAILURE() << "the program did not end";
            kill(child, SIGKILL);
        }
        return program.finish(child).status;
    }

    // The model menu's frame is at cell (56, 4); its items are rows 5 to 8,
    // the current one black on white, the others white on dark grey.
    static constexpr int menu_column = 56, first_item = 5, last_item = 8, item_width = 22;

    PixelRect item(int row) const {
        const PixelRect first = cell(g, menu_column + 1, row), last = cell(g, menu_column + item_width, row);
        return {first.x1, first.y1, last.x2, last.y2};
    }
    // The row of the current item, 0 while the menu is not on the window.
    int current_item(const WindowPicture& p) const {
        for (int row = first_item; row <= last_item; ++row) {
            const PixelRect blank = cell(g, menu_column + 1, row);  // the item's leading blank
            if (count(p, blank, white) == area(blank)) return row;
        }
        return 0;
    }
    bool current_item_becomes(int row) const {
        return wait_until([&] { return current_item(read_window(connection(), window)) == row; });
    }

    ProgramFixture program{"x11"};
    pid_t child = -1;
    Window window = 0;
    CanvasGeometry g;
};

TEST_F(X11Program, MenuFollowsTheKeysAndF9Quits) {
    start();
    ASSERT_TRUE(current_item_becomes(first_item)) << "the model menu did not appear";
    const WindowPicture p = read_window(connection(), window);
    for (int row = first_item + 1; row <= last_item; ++row) {
        const PixelRect r = item(row);
        const int ink = count(p, r, white);
        EXPECT_GT(ink, area(r) / 50) << "no text in the item of row " << row;
        EXPECT_EQ(ink + count(p, r, dark_grey), area(r)) << "row " << row;
    }
    EXPECT_GT(count(p, item(first_item), black), area(item(first_item)) / 50);

    send_key(connection(), window, XK_Down);
    send_key(connection(), window, XK_Down);
    EXPECT_TRUE(current_item_becomes(first_item + 2));
    send_key(connection(), window, XK_Up);
    EXPECT_TRUE(current_item_becomes(first_item + 1));
    send_key(connection(), window, XK_F9);
    send_key(connection(), window, XK_y);
    EXPECT_EQ(status(), 0);
}

// The keys of a text, shifted where the character needs it.
void type_text(Display* display, Window window, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case ',': send_key(display, window, XK_comma); break;
        case '-': send_key(display, window, XK_minus); break;
        case '>': send_key(display, window, XK_greater, ShiftMask); break;
        case ' ': send_key(display, window, XK_space); break;
        default:
            const bool capital = std::isupper(static_cast<unsigned char>(c));
            send_key(display, window, static_cast<KeySym>(c), capital ? ShiftMask : 0);
        }
    }
}

// Bhabha scattering in QED in the browser of "View diagrams": the page is
// white with the pictures drawn in black, and Right moves the frame of the
// current picture from the first cell to the second.
TEST_F(X11Program, DiagramBrowserShowsPicturesAndFollowsTheArrows) {
    start();
    ASSERT_TRUE(current_item_becomes(first_item)) << "the model menu did not appear";
    send_key(connection(), window, XK_Return);  // QED
    send_key(connection(), window, XK_Return);  // Enter Process
    type_text(connection(), window, "e1,E1 -> e1,E1");
    for (int i = 0; i < 3; ++i) send_key(connection(), window, XK_Return);  // 90 GeV, no exclusions
    send_key(connection(), window, XK_Down);
    send_key(connection(), window, XK_Return);  // View diagrams
    const PixelRect page{0, 2 * g.cell_height, g.width - 1, g.height - 2 * g.cell_height};
    WindowPicture browser;
    ASSERT_TRUE(wait_until([&] {
        browser = read_window(connection(), window);
        return count(browser, page, white) > area(page) / 2;
    })) << "no white page of pictures";
    EXPECT_GT(count(browser, page, black), 200) << "no lines drawn";
    send_key(connection(), window, XK_Right);
    EXPECT_TRUE(wait_until([&] {
        const WindowPicture moved = read_window(connection(), window);
        return moved.pixels != browser.pixels;
    })) << "Right changed nothing";
    send_key(connection(), window, XK_Escape);
    send_key(connection(), window, XK_F9);
    send_key(connection(), window, XK_y);
    EXPECT_EQ(status(), 0);
}

TEST_F(X11Program, ClosedWindowEndsTheProgram) {
    start();
    ASSERT_TRUE(current_item_becomes(first_item));
    send_close_request(connection(), window);
    EXPECT_EQ(status(), 0);
}

// The plot of sin x over 0..pi in a window: dark pixels lie along the curve
// where the plot's layout puts it, and none between the curve and the axis.
class X11Plot : public XvfbFixture {
protected:
    pid_t start_plot() {
        const std::string display = "DISPLAY=" + display_name();
        std::vector<char*> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) environment.push_back(*e);
        environment.push_back(const_cast<char*>(display.c_str()));
        environment.push_back(nullptr);
        char program[] = QUORVEL_PLOT_WINDOW, window[] = "-x11";
        char* arguments[] = {program, window, nullptr};
        pid_t child = -1;
        if (posix_spawn(&child, program, nullptr, nullptr, arguments, environment.data()) != 0) return -1;
        return child;
    }
    // Whether a black pixel lies within two pixels of (x, y).
    static bool ink_near(const WindowPicture& p, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < p.width && py < p.height && p.at(px, py) == black) return true;
            }
        return false;
    }
};

TEST_F(X11Plot, SineCurveIsDrawnInPixels) {
    const pid_t child = start_plot();
    ASSERT_GT(child, 0);
    const Window window = find_window_named(connection(), "Quorvel plot");
    ASSERT_NE(window, 0u);
    XWindowAttributes a;
    XGetWindowAttributes(connection(), window, &a);
    // The plot's frame from the size of a character cell.
    const int wc = a.width / 80, hc = a.height / 26;
    const int X0 = 10 * wc, X1 = a.width - 1 - 2 * wc, Y0 = a.height - 1 - 5 * hc, Y1 = 5 * hc / 2;
    auto curve = [&](double f) {
        return std::pair{static_cast<int>(X0 + f * (X1 - X0)),
                         static_cast<int>(std::lround(Y0 - (Y0 - Y1) * std::sin(std::numbers::pi * f)))};
    };
    WindowPicture picture;
    const bool drawn = wait_until([&] {
        picture = read_window(connection(), window);
        auto [x, y] = curve(0.5);
        return ink_near(picture, x, y);
    });
    EXPECT_TRUE(drawn) << "no curve at the top of the plot";
    for (double f : {0.1, 0.25, 0.4, 0.6, 0.75, 0.9}) {
        auto [x, y] = curve(f);
        EXPECT_TRUE(ink_near(picture, x, y)) << "no ink on the curve at " << f;
        EXPECT_FALSE(ink_near(picture, x, (y + Y0) / 2)) << "ink under the curve at " << f;
    }
    send_key(connection(), window, XK_Escape);
    EXPECT_TRUE(ends_within(child, std::chrono::seconds(10)));
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Without an X server the program says so and ends at once, with no window.
TEST(X11ProgramWithoutServer, SaysSoAndEnds) {
    // A display number no server answers on.
    int unused = 4711;
    for (Display* d; (d = XOpenDisplay((":" + std::to_string(unused)).c_str())); ++unused) XCloseDisplay(d);
    struct Case {
        bool display_set;
        const char* reason;
    } cases[] = {{false, "DISPLAY is not set"}, {true, "no X server answers"}};
    for (const Case& c : cases) {
        ProgramFixture program("x11_without_server");
        if (c.display_set) program.environment["DISPLAY"] = ":" + std::to_string(unused);
        const ProgramRun run = program.run({"-x11"});
        EXPECT_NE(run.status, 0) << run.error_text;
        EXPECT_NE(run.error_text.find("cannot open its X window"), std::string::npos) << run.error_text;
        EXPECT_NE(run.error_text.find(c.reason), std::string::npos) << run.error_text;
    }
}

}  // namespace
