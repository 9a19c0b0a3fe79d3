// The operations a platform layer gives the character screen: a canvas of
// pixels with text, filled rectangles and lines, input events, a beep.
// Four layers stand behind it: blind (nothing drawn), a headless virtual
// screen that tests read, a real terminal on ncurses, and a desktop window
// on Xlib.
#pragma once

#include <chrono>

#include <string>
#include <string_view>

// Codes 1 to 8 inside any text are frame pieces.
namespace frame {
constexpr char top_left = 1, top = 2, top_right = 3, right = 4;
constexpr char bottom_right = 5, bottom = 6, bottom_left = 7, left = 8;
}  // namespace frame

struct PixelRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive corners
};

inline bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}
inline bool contains(const PixelRect& outer, const PixelRect& inner) {
    return outer.x1 <= inner.x1 && inner.x2 <= outer.x2 && outer.y1 <= inner.y1 && inner.y2 <= outer.y2;
}

struct CanvasGeometry {
    int cell_width = 8;
    int cell_height = 16;
    int width = 640;   // canvas size in pixels
    int height = 416;
};

// The state of the mouse after its latest event.  Button states: 0 no event,
// 1 pressed, 2 released; an event of one button sets the other to 0.
struct MouseEvent {
    int column = 0, row = 0;  // 1-based cell under the pointer
    int x = 0, y = 0;         // pixel position on the canvas
    int left = 0, right = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Creates the canvas (80 by 26 cells; 25 rows on a terminal that has no more)
    // and reports its geometry.
    virtual CanvasGeometry open_canvas(const std::string& caption) = 0;
    // The canvas as it is now (a terminal may have been resized).
    virtual CanvasGeometry canvas_geometry() const = 0;
    // Opaque text at a pixel position; codes 1 to 8 are frame pieces, other codes below 9 blanks.
    virtual void draw_text(int x, int y, std::string_view text, int fg, int bg) = 0;
    virtual void fill_rect(const PixelRect& rect, int colour) = 0;
    // style 0 solid, otherwise dotted (dotted lines are always black).
    virtual void draw_line(int x1, int y1, int x2, int y2, int colour, int thickness, int style) = 0;
    virtual int text_width(std::string_view text) = 0;
    // Clip every drawing to the rectangle; null removes the clip.
    virtual void set_clip(const PixelRect* rect) = 0;
    // Waits for the next key or mouse button event and returns its key code,
    // with the mouse state filled in for code -3.
    virtual int wait_event(MouseEvent& mouse) = 0;
    // Whether an input event is queued, without consuming it.
    virtual bool input_pending() = 0;
    virtual void beep() = 0;
    // Puts what was drawn on the display (before the program waits).
    virtual void show() {}
    // How long a look at the display and the input may be put off while the
    // program computes and polls for an interrupt key: a real terminal costs
    // a system call and a scan of the screen per look, more than many
    // evaluations of a matrix element.
    virtual std::chrono::milliseconds poll_interval() const { return std::chrono::milliseconds{0}; }
    // Gives the display back: the terminal restored, the headless screen written.
    virtual void close() {}
};

// Repaints a part of the canvas from the display list; a platform calls it
// when its display was resized or uncovered.
void screen_repaint(const PixelRect& rect);
