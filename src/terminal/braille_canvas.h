// The canvas of the real terminal: character cells as in CellCanvas, with
// lines drawn in the 2 by 4 dots of Unicode braille inside each cell; text
// lies over the dots.  BrailleCanvas and ShownCell, what one cell shows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/cell_canvas.h"
#include "terminal/platform.h"

// What a cell shows: a character code as CellCanvas keeps it (frame codes 1
// to 8 included), or a braille pattern U+2800 + dot bits.
struct ShownCell {
    char32_t ch = ' ';
    std::uint8_t fg = 0;
    std::uint8_t bg = 7;
    bool operator==(const ShownCell&) const = default;
};

constexpr char32_t braille_blank = 0x2800;

class BrailleCanvas {
public:
    BrailleCanvas(int columns, int rows, int cell_width, int cell_height);

    int columns() const { return cells_.columns(); }
    int rows() const { return cells_.rows(); }
    CanvasGeometry geometry() const { return cells_.geometry(); }

    // Text covers the dots of its cells: they stay, hidden, until a
    // rectangle clears the cell.
    void draw_text(int x, int y, std::string_view text, int fg, int bg);
    // A rectangle clears the dots it covers and gives every cell it touches
    // its colour as background, text removed.
    void fill_rect(const PixelRect& rect, int colour);
    // A line of dots from the dot under one end point to the dot under the
    // other (Bresenham); style 0 solid, otherwise every other dot, in black.
    // A cell takes the colour of the latest line through it.
    void draw_line(int x1, int y1, int x2, int y2, int colour, int style);
    // The same line as one character per cell ('-', '|', '/', '\\', '.'),
    // for a terminal that cannot show braille.
    void draw_line_in_characters(int x1, int y1, int x2, int y2, int colour, int style) {
        cells_.draw_line(x1, y1, x2, y2, colour, style);
    }
    // Cells outside the clip are left as they are; the clip is whole cells.
    void set_clip(const PixelRect* rect) { cells_.set_clip(rect); }

    // 0-based cell: its text, or its dots in the latest line's colour on the
    // cell's background, or what CellCanvas holds there.
    ShownCell shown(int column, int row) const;

private:
    struct Dots {
        std::uint8_t bits = 0;  // Unicode's order: dots 1 2 3 7 down the left, 4 5 6 8 down the right
        std::uint8_t colour = 0;
        bool under_text = false;
    };

    Dots& dots_at(int column, int row) { return dots_[static_cast<std::size_t>(row * columns() + column)]; }
    int dot_column(int x) const;
    int dot_row(int y) const;
    void set_dot(int dot_x, int dot_y, int colour);
    void clear_dot(int dot_x, int dot_y);

    CellCanvas cells_;
    int cell_width_, cell_height_;
    std::vector<Dots> dots_;
};
