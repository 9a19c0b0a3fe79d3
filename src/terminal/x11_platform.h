// The desktop-window layer on Xlib: the canvas of 80 by 26 cells of a fixed
// core X font in a window of its own, drawn straight into the window in the
// sixteen screen colours; keys and mouse buttons 1 and 3 become the screen's
// codes.  An uncovered or resized window is repainted from the display list;
// closing the window ends the process at the next input wait.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "terminal/platform.h"

struct X11Connection;  // the display, window, font and colours; Xlib stays out of this header

class X11Platform final : public Platform {
public:
    X11Platform();
    ~X11Platform() override;

    // Opens the display named by DISPLAY and shows the window with the
    // caption as its title; without an X server it says so on standard
    // error and ends the process with status 99.
    CanvasGeometry open_canvas(const std::string& caption) override;
    // The window's size, but never less than the 80 by 24 cells the dialogue needs.
    CanvasGeometry canvas_geometry() const override { return geometry_; }
    void draw_text(int x, int y, std::string_view text, int fg, int bg) override;
    void fill_rect(const PixelRect& rect, int colour) override;
    void draw_line(int x1, int y1, int x2, int y2, int colour, int thickness, int style) override;
    int text_width(std::string_view text) override;
    void set_clip(const PixelRect* rect) override;
    int wait_event(MouseEvent& mouse) override;
    // A closed window counts as pending input: the interrupt key, so that
    // long work stops the orderly way before the next wait ends the process.
    bool input_pending() override;
    void beep() override;
    void show() override;
    std::chrono::milliseconds poll_interval() const override { return std::chrono::milliseconds{20}; }
    void close() override;

private:
    struct InputEvent {
        int code;
        MouseEvent mouse;
    };

    // Reads the display's events until a key or mouse event of the screen's
    // kind arrives, repainting and following resizes on the way; without
    // wait it gives up as soon as nothing is queued.
    std::optional<InputEvent> next_event(bool wait);
    void follow_resize(int width, int height);

    std::unique_ptr<X11Connection> x_;
    CanvasGeometry geometry_;
    std::optional<InputEvent> lookahead_;  // an event input_pending had to read to see it
    bool window_closed_ = false;           // the window's close button was pressed
};
