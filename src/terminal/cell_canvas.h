// A canvas of character cells behind the headless and the terminal layers.
// Pixel coordinates from the screen map to cells of cell_width by cell_height;
// frame codes 1 to 8 are kept as codes, for each layer to render in its way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/platform.h"

struct Cell {
    char ch = ' ';
    std::uint8_t fg = 0;
    std::uint8_t bg = 7;
    bool operator==(const Cell&) const = default;
};

class CellCanvas {
public:
    CellCanvas(int columns, int rows, int cell_width, int cell_height);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    CanvasGeometry geometry() const;

    void draw_text(int x, int y, std::string_view text, int fg, int bg);
    void fill_rect(const PixelRect& rect, int colour);
    void draw_line(int x1, int y1, int x2, int y2, int colour, int style);
    void set_clip(const PixelRect* rect);

    // 0-based cell access.
    const Cell& at(int column, int row) const { return cells_[row * columns_ + column]; }
    // Whether a cell lies on the canvas and inside the clip, so that drawing reaches it.
    bool visible(int column, int row) const;

    // One line of text per row, frame pieces as "+", "-" and "|".
    std::vector<std::string> text_lines() const;
    // One line per row, each cell as two hex digits: foreground, background.
    std::vector<std::string> colour_lines() const;

private:
    void put(int column, int row, Cell cell);

    int columns_, rows_, cell_width_, cell_height_;
    std::vector<Cell> cells_;
    bool clipped_ = false;
    int clip_x1_ = 0, clip_y1_ = 0, clip_x2_ = 0, clip_y2_ = 0;  // cells
};

// The character a text display shows for a cell code (frame codes as + - |).
char plain_character(char code);
