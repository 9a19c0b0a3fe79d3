// The real-terminal layer on ncurses: the canvas is a grid of character
// cells as large as the terminal (at least 80 by 24), following its size, drawn into a
// BrailleCanvas and pushed to the terminal before every wait.  A terminal
// whose locale writes UTF-8 shows lines in braille dots and frames in box
// characters; any other shows lines as ASCII characters and frames in its
// line-drawing set.  Keys and the left mouse button become the screen's key
// codes.  The terminal is given back on close(), on SIGINT and SIGTERM;
// SIGHUP ends the process at the next wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/braille_canvas.h"
#include "terminal/platform.h"

class CursesPlatform final : public Platform {
public:
    CursesPlatform();
    ~CursesPlatform() override;

    // Takes over the terminal; a terminal smaller than 80 by 25 is given back
    // at once with a message on standard error, and the process ends with 0.
    CanvasGeometry open_canvas(const std::string& caption) override;
    CanvasGeometry canvas_geometry() const override { return canvas_.geometry(); }
    void draw_text(int x, int y, std::string_view text, int fg, int bg) override { canvas_.draw_text(x, y, text, fg, bg); }
    void fill_rect(const PixelRect& rect, int colour) override { canvas_.fill_rect(rect, colour); }
    void draw_line(int x1, int y1, int x2, int y2, int colour, int, int style) override {
        if (unicode_) canvas_.draw_line(x1, y1, x2, y2, colour, style);
        else canvas_.draw_line_in_characters(x1, y1, x2, y2, colour, style);
    }
    int text_width(std::string_view text) override;
    void set_clip(const PixelRect* rect) override { canvas_.set_clip(rect); }
    int wait_event(MouseEvent& mouse) override;
    bool input_pending() override;
    void beep() override;
    void show() override;
    std::chrono::milliseconds poll_interval() const override { return std::chrono::milliseconds{20}; }
    void close() override;

private:
    enum class ColourDepth { none, basic, xterm256 };
    struct InputEvent {
        int code;
        MouseEvent mouse;
    };

    // Reads the terminal until a key or mouse event of the screen's kind
    // arrives, serving resizes on the way; without wait it gives up as soon
    // as nothing is queued.
    std::optional<InputEvent> next_event(bool wait);
    std::optional<InputEvent> mouse_event() const;
    void fit_canvas_to_terminal();
    void redraw_everything();
    void put_cell(int column, int row, const ShownCell& cell);
    static ColourDepth colour_depth();
    // The curses attributes (colour pair, bold, reverse) of a cell's colours.
    std::uint32_t cell_look(int fg, int bg);
    std::uint32_t make_look(int fg, int bg);
    int colour_pair(int terminal_fg, int terminal_bg);

    BrailleCanvas canvas_;
    bool unicode_ = false;  // the terminal takes UTF-8: braille dots and box characters
    ColourDepth depth_ = ColourDepth::none;
    std::vector<ShownCell> shown_;         // what the terminal holds, so that only changes are sent
    std::optional<InputEvent> lookahead_;  // an event input_pending had to read to see it
    bool after_signal_ = false;            // the last read was cut short by a signal
    std::vector<std::optional<std::uint32_t>> looks_;  // by fg * 16 + bg, made when first used
    std::vector<std::pair<int, int>> pairs_;           // terminal colours of pair 1, 2, ...
};
