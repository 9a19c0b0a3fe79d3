// The character-cell canvas of the headless and terminal layers.
#include "terminal/cell_canvas.h"

#include <algorithm>
#include <cstdlib>

// Cells are stored row by row and start as blanks, black on light grey.
CellCanvas::CellCanvas(int columns, int rows, int cell_width, int cell_height)
    : columns_(columns), rows_(rows), cell_width_(cell_width), cell_height_(cell_height),
      cells_(static_cast<std::size_t>(columns * rows)) {}

CanvasGeometry CellCanvas::geometry() const {
    return {cell_width_, cell_height_, columns_ * cell_width_, rows_ * cell_height_};
}

bool CellCanvas::visible(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return false;
    // The clip bounds are inclusive on all four sides.
    return !clipped_ || (column >= clip_x1_ && column <= clip_x2_ && row >= clip_y1_ && row <= clip_y2_);
}

void CellCanvas::put(int column, int row, Cell cell) {
    // Drawing writes cells only through here, so the canvas edge and the clip are enforced in one
    // place.
    if (visible(column, row)) cells_[row * columns_ + column] = cell;
}

// Text of the line graphics may stand anywhere: it goes to the nearest cell.
void CellCanvas::draw_text(int x, int y, std::string_view text, int fg, int bg) {
    // Adding half a cell before dividing rounds to the nearest one: with a width of 8, x = 11
    // gives 15 / 8 = 1 and x = 13 gives 17 / 8 = 2.
    int column = (x + cell_width_ / 2) / cell_width_, row = (y + cell_height_ / 2) / cell_height_;
    for (char c : text) {
        // Only code 0 becomes a blank; frame codes 1 to 8 and everything from 9 up are stored
        // unchanged.
        char shown = (static_cast<unsigned char>(c) < 9 && (c < 1 || c > 8)) ? ' ' : c;
        // The column advances even when put drops the cell, so text cut by the clip keeps its
        // remaining characters in place.
        put(column++, row, {shown, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
    }
}

// A rectangle fills every cell it touches: a bar of a plot is never lost
// because it is thinner than a cell.
void CellCanvas::fill_rect(const PixelRect& rect, int colour) {
    for (int row = rect.y1 / cell_height_; row <= rect.y2 / cell_height_; ++row)
        for (int column = rect.x1 / cell_width_; column <= rect.x2 / cell_width_; ++column)
            put(column, row, {' ', static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour)});
}

// Lines pass through cells; each cell they cross shows a character for the
// line's direction over the cell's own background.
void CellCanvas::draw_line(int x1, int y1, int x2, int y2, int colour, int style) {
    int c1 = x1 / cell_width_, r1 = y1 / cell_height_, c2 = x2 / cell_width_, r2 = y2 / cell_height_;
    // Rows count downwards, so a line going right and down has a positive product and gets the
    // backslash. The mark is chosen once from the end cells and serves the whole line.
    char mark = r1 == r2 ? '-' : c1 == c2 ? '|' : ((c2 - c1) * (r2 - r1) > 0 ? '\\' : '/');
    if (style != 0) {
        mark = '.';
        colour = 0;
    }
    // Stepping along the longer axis leaves no gaps. From cell (0,0) to (5,2) there are 5 steps,
    // and the rows come out as 0, 0, 0, 1, 1, 2. When both ends share a cell, steps is 0 and the
    // divisions below must be skipped.
    int steps = std::max(std::abs(c2 - c1), std::abs(r2 - r1));
    for (int i = 0; i <= steps; ++i) {
        int column = steps ? c1 + (c2 - c1) * i / steps : c1;
        int row = steps ? r1 + (r2 - r1) * i / steps : r1;
        // Needed although put tests again, because at() reads the cell without any bounds check.
        if (!visible(column, row)) continue;
        Cell cell = at(column, row);
        cell.ch = mark;
        cell.fg = static_cast<std::uint8_t>(colour);
        put(column, row, cell);
    }
}

void CellCanvas::set_clip(const PixelRect* rect) {
    clipped_ = rect != nullptr;
    // A null rectangle lifts the clip; the old bounds stay but are ignored while clipped_ is
    // false.
    if (!rect) return;
    clip_x1_ = rect->x1 / cell_width_;
    clip_y1_ = rect->y1 / cell_height_;
    clip_x2_ = rect->x2 / cell_width_;
    clip_y2_ = rect->y2 / cell_height_;
}

char plain_character(char code) {
    switch (code) {
    case frame::top_left: case frame::top_right: case frame::bottom_right: case frame::bottom_left: return '+';
    case frame::top: case frame::bottom: return '-';
    case frame::left: case frame::right: return '|';
    default: return code;
    }
}

std::vector<std::string> CellCanvas::text_lines() const {
    std::vector<std::string> lines;
    for (int row = 0; row < rows_; ++row) {
        std::string line;
        // The clip plays no part in reading, and trailing blanks are kept, so each line has
        // exactly columns_ characters.
        for (int column = 0; column < columns_; ++column) line += plain_character(at(column, row).ch);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> CellCanvas::colour_lines() const {
    static const char hex[] = "0123456789abcdef";
    std::vector<std::string> lines;
    for (int row = 0; row < rows_; ++row) {
        std::string line;
        for (int column = 0; column < columns_; ++column) {
            // The mask keeps the index within the 16 digits. Column c starts at character 2 * c,
            // and an untouched cell reads "07".
            line += hex[at(column, row).fg & 15];
            line += hex[at(column, row).bg & 15];
        }
        lines.push_back(line);
    }
    return lines;
}
