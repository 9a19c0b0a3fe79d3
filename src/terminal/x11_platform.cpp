// The desktop-window layer: X11Platform, with the palette as X colours, the
// frame pieces as pixel lines through their cells, and the translation of X
// key and button events to the screen's codes.
#include "terminal/colours.h"
#include "terminal/x11_platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "terminal/keys.h"

struct X11Connection {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    std::array<unsigned long, 16> pixels{};  // the screen colours as pixel values of the display
    Atom protocols = 0, delete_window = 0;   // the window manager's close request
};

namespace {

constexpr int columns = 80, rows = 26;
constexpr int least_rows = 24;  // as on a terminal: the hot-key line then shares the last row
constexpr int exit_without_display = 99;

// A 9 by 15 fixed font where the server has one, else the "fixed" font that
// every X server has built in.
constexpr const char* font_names[] = {"-misc-fixed-medium-r-normal--15-*-*-*-c-*-iso8859-1", "fixed"};

// One display connection per process: Xlib's handler for a lost connection
// gets no object to tell.
bool connection_lost = false;


[[noreturn]] void refuse_display(const std::string& why) {
    std::fprintf(stderr, "Quorvel cannot open its X window: %s\n", why.c_str());
    std::exit(exit_without_display);
}

// The server went away (shut down, or the desktop session ended): the
// process ends with 0 as when the terminal hangs up.  Xlib allows the
// handler no return.
extern "C" int end_with_lost_server(Display*) {
    connection_lost = true;
    std::exit(0);
}

XFontStruct* load_font(Display* display) {
    for (const char* name : font_names)
        if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
    return nullptr;
}

// A display with a full colour map shows the light colours white and the dark ones black.
unsigned long colour_pixel(Display* display, Rgb c) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(c.r * 257);
    colour.green = static_cast<unsigned short>(c.g * 257);
    colour.blue = static_cast<unsigned short>(c.b * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    const int screen = DefaultScreen(display);
    if (XAllocColor(display, DefaultColormap(display, screen), &colour)) return colour.pixel;
    return c.r + c.g + c.b > 3 * 127 ? WhitePixel(display, screen) : BlackPixel(display, screen);
}

// The window may grow in whole cells and not shrink below what the dialogue needs.
void set_size_hints(const X11Connection& x, const CanvasGeometry& g) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PBaseSize | PResizeInc;
    hints->min_width = columns * g.cell_width;
    hints->min_height = least_rows * g.cell_height;
    hints->base_width = hints->base_height = 0;
    hints->width_inc = g.cell_width;
    hints->height_inc = g.cell_height;
    XSetWMNormalHints(x.display, x.window, hints);
    XFree(hints);
}

// The window is shown before anything is drawn: drawing into a window the
// server does not show yet is lost.
void create_window(X11Connection& x, const CanvasGeometry& g, const std::string& caption) {
    Display* d = x.display;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = x.pixels[7];
    // A window made larger keeps its picture at the top left and reports only the new part as uncovered.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    x.window = XCreateWindow(d, RootWindow(d, DefaultScreen(d)), 0, 0, static_cast<unsigned>(g.width),
                             static_cast<unsigned>(g.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWBitGravity | CWEventMask, &attributes);
    XStoreName(d, x.window, caption.c_str());
    set_size_hints(x, g);
    x.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    x.delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, x.window, &x.delete_window, 1);
    x.gc = XCreateGC(d, x.window, 0, nullptr);
    XSetFont(d, x.gc, x.font->fid);
    XMapWindow(d, x.window);
    XEvent shown;
    XWindowEvent(d, x.window, ExposureMask, &shown);
}

// The arms of a frame piece, from the centre of its cell to the edges.
enum Arm { arm_up = 1, arm_down = 2, arm_left = 4, arm_right = 8 };

int arms(char code) {
    switch (code) {
    case frame::top_left: return arm_down | arm_right;
    case frame::top: case frame::bottom: return arm_left | arm_right;
    case frame::top_right: return arm_left | arm_down;
    case frame::right: case frame::left: return arm_up | arm_down;
    case frame::bottom_right: return arm_up | arm_left;
    case frame::bottom_left: return arm_up | arm_right;
    }
    return 0;
}

bool is_frame_code(char code) { return code >= 1 && code <= 8; }

// A frame piece as one-pixel lines through the middle of its cell.
void draw_frame_piece(const X11Connection& x, int left, int top, const CanvasGeometry& g, char code) {
    auto at = [](int v) { return static_cast<short>(v); };
    const int cx = left + g.cell_width / 2, cy = top + g.cell_height / 2;
    const int right = left + g.cell_width - 1, bottom = top + g.cell_height - 1;
    std::array<XSegment, 4> segments;
    int n = 0;
    const int a = arms(code);
    if (a & arm_up) segments[n++] = {at(cx), at(top), at(cx), at(cy)};
    if (a & arm_down) segments[n++] = {at(cx), at(cy), at(cx), at(bottom)};
    if (a & arm_left) segments[n++] = {at(left), at(cy), at(cx), at(cy)};
    if (a & arm_right) segments[n++] = {at(cx), at(cy), at(right), at(cy)};
    XDrawSegments(x.display, x.window, x.gc, segments.data(), n);
}

// The screen's key code of a key press, 0 for keys the screen does not know.
int key_code(XKeyEvent& event) {
    static constexpr std::pair<KeySym, int> special[] = {
        {XK_Up, key::up},           {XK_Down, key::down},       {XK_Left, key::left},
        {XK_Right, key::right},     {XK_Home, key::home},       {XK_End, key::end},
        {XK_Prior, key::pgup},      {XK_Next, key::pgdn},       {XK_Insert, key::ins},
        {XK_Delete, key::del},      {XK_KP_Up, key::up},        {XK_KP_Down, key::down},
        {XK_KP_Left, key::left},    {XK_KP_Right, key::right},  {XK_KP_Home, key::home},
        {XK_KP_End, key::end},      {XK_KP_Prior, key::pgup},   {XK_KP_Next, key::pgdn},
        {XK_KP_Insert, key::ins},   {XK_KP_Delete, key::del},   {XK_Return, key::enter},
        {XK_KP_Enter, key::enter},  {XK_Escape, key::esc},      {XK_BackSpace, key::backspace},
        {XK_Tab, key::tab},         {XK_ISO_Left_Tab, key::tab},
    };
    char text[8];
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &symbol, nullptr);
    for (auto [x_symbol, code] : special)
        if (symbol == x_symbol) return code;
    if (symbol >= XK_F1 && symbol <= XK_F10) return key::function(static_cast<int>(symbol - XK_F1) + 1);
    if (length != 1) return key::none;
    const int c = static_cast<unsigned char>(text[0]);
    if (c >= 1 && c <= 27) return c;  // Ctrl+letters and Esc
    if (c >= 32 && c < 127) return c;
    return key::none;
}

// Buttons 1 and 3 are the left and the right one; the wheel and the middle button are not used.
std::optional<MouseEvent> mouse_event(const XButtonEvent& event, const CanvasGeometry& g) {
    if (event.button != Button1 && event.button != Button3) return std::nullopt;
    MouseEvent mouse{event.x / g.cell_width + 1, event.y / g.cell_height + 1, event.x, event.y, 0, 0};
    (event.button == Button1 ? mouse.left : mouse.right) = event.type == ButtonPress ? 1 : 2;
    return mouse;
}

bool is_close_request(const X11Connection& x, const XClientMessageEvent& event) {
    return event.message_type == x.protocols && static_cast<Atom>(event.data.l[0]) == x.delete_window;
}

}  // namespace

X11Platform::X11Platform() = default;

X11Platform::~X11Platform() { close(); }

CanvasGeometry X11Platform::open_canvas(const std::string& caption) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) refuse_display("DISPLAY is not set.");
    Display* display = XOpenDisplay(nullptr);
    if (!display) refuse_display("no X server answers on display \"" + std::string(name) + "\".");
    XSetIOErrorHandler(end_with_lost_server);
    x_ = std::make_unique<X11Connection>();
    x_->display = display;
    x_->font = load_font(display);
    if (!x_->font) refuse_display("the X server has no font \"fixed\".");
    const int cell_width = x_->font->max_bounds.width, cell_height = x_->font->ascent + x_->font->descent;
    geometry_ = {cell_width, cell_height, columns * cell_width, rows * cell_height};
    for (std::size_t i = 0; i < screen_palette.size(); ++i) x_->pixels[i] = colour_pixel(display, screen_palette[i]);
    create_window(*x_, geometry_, caption);
    return geometry_;
}

// The cells are opaque: the text is drawn as an image string over its
// background, frame codes as blanks with their lines drawn on top.
void X11Platform::draw_text(int x, int y, std::string_view text, int fg, int bg) {
    if (!x_) return;
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 9) c = ' ';
    Display* d = x_->display;
    XSetForeground(d, x_->gc, x_->pixels[fg & 15]);
    XSetBackground(d, x_->gc, x_->pixels[bg & 15]);
    XDrawImageString(d, x_->window, x_->gc, x, y + x_->font->ascent, shown.data(), static_cast<int>(shown.size()));
    if (std::none_of(text.begin(), text.end(), is_frame_code)) return;
    XSetLineAttributes(d, x_->gc, 0, LineSolid, CapButt, JoinMiter);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (is_frame_code(text[i]))
            draw_frame_piece(*x_, x + static_cast<int>(i) * geometry_.cell_width, y, geometry_, text[i]);
}

void X11Platform::fill_rect(const PixelRect& rect, int colour) {
    if (!x_ || rect.x2 < rect.x1 || rect.y2 < rect.y1) return;
    XSetForeground(x_->display, x_->gc, x_->pixels[colour & 15]);
    XFillRectangle(x_->display, x_->window, x_->gc, rect.x1, rect.y1, static_cast<unsigned>(rect.x2 - rect.x1 + 1),
                   static_cast<unsigned>(rect.y2 - rect.y1 + 1));
}

// Lines of one pixel are X's thin lines, which reach both end points; a
// thicker solid line reaches over them by half its width, so that the
// corners of a rectangle close.  A dotted line has dots and gaps that grow
// with the thickness.
void X11Platform::draw_line(int x1, int y1, int x2, int y2, int colour, int thickness, int style) {
    if (!x_) return;
    Display* d = x_->display;
    const bool dotted = style != 0;
    const int width = thickness > 1 ? thickness : 0;
    XSetForeground(d, x_->gc, x_->pixels[dotted ? 0 : colour & 15]);
    XSetLineAttributes(d, x_->gc, static_cast<unsigned>(width), dotted ? LineOnOffDash : LineSolid,
                       dotted ? CapButt : CapProjecting, JoinMiter);
    if (dotted) {
        const int dot = std::max(1, width);
        const char dashes[] = {static_cast<char>(dot), static_cast<char>(2 * dot)};
        XSetDashes(d, x_->gc, 0, dashes, 2);
    }
    XDrawLine(d, x_->window, x_->gc, x1, y1, x2, y2);
}

int X11Platform::text_width(std::string_view text) {
    if (!x_) return geometry_.cell_width * static_cast<int>(text.size());
    return XTextWidth(x_->font, text.data(), static_cast<int>(text.size()));
}

void X11Platform::set_clip(const PixelRect* rect) {
    if (!x_) return;
    if (!rect) {
        XSetClipMask(x_->display, x_->gc, None);
        return;
    }
    const int width = rect->x2 - rect->x1 + 1, height = rect->y2 - rect->y1 + 1;
    XRectangle clip{static_cast<short>(rect->x1), static_cast<short>(rect->y1),
                    static_cast<unsigned short>(std::max(0, width)), static_cast<unsigned short>(std::max(0, height))};
    // No rectangle at all when the clip is empty: then nothing is drawn.
    XSetClipRectangles(x_->display, x_->gc, 0, 0, &clip, width > 0 && height > 0 ? 1 : 0, Unsorted);
}

void X11Platform::follow_resize(int width, int height) {
    geometry_.width = std::max(width, columns * geometry_.cell_width);
    geometry_.height = std::max(height, least_rows * geometry_.cell_height);
}

std::optional<X11Platform::InputEvent> X11Platform::next_event(bool wait) {
    for (;;) {
        if (window_closed_ || !x_) {
            if (wait) std::exit(0);
            return InputEvent{key::esc, {}};
        }
        if (!wait && XPending(x_->display) == 0) return std::nullopt;
        XEvent event;
        XNextEvent(x_->display, &event);
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            screen_repaint({e.x, e.y, e.x + e.width - 1, e.y + e.height - 1});
            break;
        }
        case ConfigureNotify: follow_resize(event.xconfigure.width, event.xconfigure.height); break;
        case ClientMessage:
            if (is_close_request(*x_, event.xclient)) window_closed_ = true;
            break;
        case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
        case KeyPress:
            if (int code = key_code(event.xkey); code != key::none) return InputEvent{code, {}};
            break;
        case ButtonPress:
        case ButtonRelease:
            if (std::optional<MouseEvent> mouse = mouse_event(event.xbutton, geometry_))
                return InputEvent{key::mouse, *mouse};
            break;
        }
    }
}

int X11Platform::wait_event(MouseEvent& mouse) {
    show();
    std::optional<InputEvent> event = lookahead_ ? lookahead_ : next_event(true);
    lookahead_.reset();
    if (event->code == key::mouse) mouse = event->mouse;
    return event->code;
}

// Keys the screen does not know, repaints and resizes are used up while
// looking, so that a true answer always means wait_event will not block.
bool X11Platform::input_pending() {
    if (!lookahead_) lookahead_ = next_event(false);
    return lookahead_.has_value();
}

void X11Platform::beep() {
    if (x_) XBell(x_->display, 0);
}

// A round trip rather than a flush: what was drawn is on the display when
// the program waits, and a slow server cannot fall behind the drawing.
void X11Platform::show() {
    if (x_) XSync(x_->display, False);
}

void X11Platform::close() {
    if (!x_) return;
    if (!connection_lost) {
        Display* d = x_->display;
        if (x_->gc) XFreeGC(d, x_->gc);
        if (x_->font) XFreeFont(d, x_->font);
        if (x_->window) XDestroyWindow(d, x_->window);
        XCloseDisplay(d);
    }
    x_.reset();
}
