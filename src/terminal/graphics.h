// Line graphics on the canvas: the graphics state (viewport, current point,
// line style, text alignment) and the drawing operations for lines, arrows,
// outlines, bars and aligned text.  On the screen each drawing goes through
// the display list; while LaTeX capture is on it is written to the file instead.
#pragma once

#include <string>

#include "terminal/platform.h"

namespace line_style {
constexpr int solid = 0, dotted = 1, dashed = 3;  // on the screen both broken styles are drawn dotted
}

// Horizontal alignment 0 left, 1 centre, 2 right; vertical 0 bottom, 1 centre, 2 top.
struct TextAlign {
    int horizontal = 0;
    int vertical = 2;
};

struct LineStyle {
    int style = line_style::solid;
    int thickness = 1;  // 1 to 3 pixels; 0 the thinnest line the platform has
};

// What scr_clear resets: drawing coordinates count from the viewport's
// top-left corner (there is no clipping); the current point is relative to it.
struct GraphicsState {
    PixelRect viewport;
    int x = 0, y = 0;
    LineStyle line;
    TextAlign align;
};

// The canvas's largest pixel coordinates (639 and 479 when running blind).
int graph_max_x();
int graph_max_y();

// Setting the viewport moves the current point to its corner.
void set_viewport(int x1, int y1, int x2, int y2);
PixelRect get_viewport();
// A bar over the whole viewport; the current point to its corner.
void clear_viewport();

void set_line_style(int style, int thickness);
LineStyle get_line_style();
void set_text_align(int horizontal, int vertical);
TextAlign get_text_align();

void move_to(int x, int y);
void move_rel(int dx, int dy);
int get_x();
int get_y();

// Lines use the foreground colour, bars the background colour.
void line(int x1, int y1, int x2, int y2);
void line_to(int x, int y);
void line_rel(int dx, int dy);
// A line with an arrowhead at its middle pointing from (x1, y1) to (x2, y2).
void arrow_line(int x1, int y1, int x2, int y2);
// The outline by four line_to; the current point stays where it was.
void rectangle(int x1, int y1, int x2, int y2);
// Nothing happens while capture is on.
void bar(int x1, int y1, int x2, int y2);

// Text placed by the alignment at (x, y).
void out_text_xy(int x, int y, const std::string& text);
// Text at the current point; with left alignment the point moves past it.
void out_text(const std::string& text);
// Extents in canvas pixels (in capture mode estimated from the letter size).
int text_width(const std::string& text);
int text_height(const std::string& text);
