// The headless layer: the real dialogue on an in-memory screen of 80 by 26
// cells, fed by a key script.  When the script is used up the process ends
// with status 101; on every way out the screen is written to a file:
// 26 lines of text (frames as + - |), a blank line, then 26 lines giving each
// cell's colours as two hex digits (foreground, background).  When graphics
// were drawn, an SVG picture of the canvas is written beside it, named as the
// dump with ".svg" appended.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "terminal/cell_canvas.h"
#include "terminal/platform.h"

class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(std::string dump_file = {});

    CanvasGeometry open_canvas(const std::string&) override { return canvas_.geometry(); }
    CanvasGeometry canvas_geometry() const override { return canvas_.geometry(); }
    void draw_text(int x, int y, std::string_view text, int fg, int bg) override { canvas_.draw_text(x, y, text, fg, bg); }
    void fill_rect(const PixelRect& rect, int colour) override { canvas_.fill_rect(rect, colour); }
    void draw_line(int x1, int y1, int x2, int y2, int colour, int, int style) override {
        canvas_.draw_line(x1, y1, x2, y2, colour, style);
    }
    int text_width(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
    void set_clip(const PixelRect* rect) override { canvas_.set_clip(rect); }
    int wait_event(MouseEvent& mouse) override;
    bool input_pending() override { return !queued.empty(); }
    void beep() override { ++beeps; }
    void close() override;

    const CellCanvas& canvas() const { return canvas_; }
    std::string dump() const;

    // Tests may answer the waits themselves (keys and mouse events) and look
    // at the screen while the dialogue waits; without it a wait ends the process.
    std::function<int(MouseEvent&)> on_wait;
    // Keys typed ahead: they are pending input, read before any wait.
    std::deque<int> queued;
    int beeps = 0;

private:
    void write_picture() const;

    CellCanvas canvas_;
    std::string dump_file_;
    bool written_ = false;
};
