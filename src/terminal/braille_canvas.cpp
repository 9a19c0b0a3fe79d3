// The braille canvas of the real terminal: text and backgrounds in a
// CellCanvas, lines as braille dots beside it.
#include "terminal/braille_canvas.h"

#include <cstdlib>

namespace {

// Rounds towards minus infinity, so that a point just left of or above the
// canvas falls outside it rather than onto its first dot.
int floor_divide(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The bit of a dot at column 0 or 1 and row 0 to 3 of its cell.
std::uint8_t dot_bit(int column, int row) {
    // Row comes first in the table. The bottom row does not continue the doubling of the rows
    // above it, because Unicode numbers its two dots 7 and 8.
    static constexpr std::uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return bits[row][column];
}

}  // namespace

BrailleCanvas::BrailleCanvas(int columns, int rows, int cell_width, int cell_height)
    : cells_(columns, rows, cell_width, cell_height), cell_width_(cell_width), cell_height_(cell_height),
      dots_(static_cast<std::size_t>(columns * rows)) {}

// With cells 8 pixels wide, x = 13 gives 26 / 8 = 3, the right-hand dot of cell 1; x = -1 gives
// -1, where plain division would give 0.
int BrailleCanvas::dot_column(int x) const { return floor_divide(2 * x, cell_width_); }
int BrailleCanvas::dot_row(int y) const { return floor_divide(4 * y, cell_height_); }

void BrailleCanvas::set_dot(int dot_x, int dot_y, int colour) {
    // Rounding down keeps the remainders within 0 to 1 and 0 to 3 even for negative dots: dot_x =
    // -1 is column -1, offset 1. The visibility test must come before dots_at, which indexes
    // without a check.
    int column = floor_divide(dot_x, 2), row = floor_divide(dot_y, 4);
    if (!cells_.visible(column, row)) return;
    Dots& dots = dots_at(column, row);
    dots.bits |= dot_bit(dot_x - 2 * column, dot_y - 4 * row);
    dots.colour = static_cast<std::uint8_t>(colour);
}

void BrailleCanvas::clear_dot(int dot_x, int dot_y) {
    int column = floor_divide(dot_x, 2), row = floor_divide(dot_y, 4);
    if (!cells_.visible(column, row)) return;
    // The colour may stay behind, since shown reads it only while some bit is set.
    dots_at(column, row).bits &= static_cast<std::uint8_t>(~dot_bit(dot_x - 2 * column, dot_y - 4 * row));
}

void BrailleCanvas::draw_text(int x, int y, std::string_view text, int fg, int bg) {
    cells_.draw_text(x, y, text, fg, bg);
    int column = x / cell_width_, row = y / cell_height_;
    for (std::size_t i = 0; i < text.size(); ++i, ++column)
        if (cells_.visible(column, row)) dots_at(column, row).under_text = true;
}

void BrailleCanvas::fill_rect(const PixelRect& rect, int colour) {
    cells_.fill_rect(rect, colour);
    // Whole cells come out from under their text here, but only the dots inside the rectangle are
    // cleared below, so hidden dots just outside its edge show again.
    for (int row = rect.y1 / cell_height_; row <= rect.y2 / cell_height_; ++row)
        for (int column = rect.x1 / cell_width_; column <= rect.x2 / cell_width_; ++column)
            if (cells_.visible(column, row)) dots_at(column, row).under_text = false;
    for (int dot_y = dot_row(rect.y1); dot_y <= dot_row(rect.y2); ++dot_y)
        for (int dot_x = dot_column(rect.x1); dot_x <= dot_column(rect.x2); ++dot_x) clear_dot(dot_x, dot_y);
}

void BrailleCanvas::draw_line(int x1, int y1, int x2, int y2, int colour, int style) {
    if (style != 0) colour = 0;
    int x = dot_column(x1), y = dot_row(y1);
    const int end_x = dot_column(x2), end_y = dot_row(y2);
    const int dx = std::abs(end_x - x), dy = -std::abs(end_y - y);
    const int step_x = x < end_x ? 1 : -1, step_y = y < end_y ? 1 : -1;
    // dy is negative, so one error term serves both axes. From dot (0,0) to (3,1) it starts at 3 -
    // 1 = 2, and the line sets (0,0), (1,0), (2,1), (3,1).
    int error = dx + dy;
    for (int i = 0;; ++i) {
        if (style == 0 || i % 2 == 0) set_dot(x, y, colour);
        // Tested after drawing, so a line of one point still sets its dot.
        if (x == end_x && y == end_y) break;
        // Taken once before both tests: a diagonal step changes error in the first branch, and the
        // second must still judge the old value.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

ShownCell BrailleCanvas::shown(int column, int row) const {
    const Cell& cell = cells_.at(column, row);
    const Dots& dots = dots_[static_cast<std::size_t>(row * columns() + column)];
    // The low eight bits of braille_blank are zero, so adding the dot bits yields the pattern's
    // code directly.
    if (dots.bits != 0 && !dots.under_text) return {braille_blank + dots.bits, dots.colour, cell.bg};
    // Through unsigned char, so that a code above 127 does not turn into a huge char32_t where
    // char is signed.
    return {static_cast<unsigned char>(cell.ch), cell.fg, cell.bg};
}
