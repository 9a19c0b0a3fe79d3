// The graphics state and the drawing operations: on the screen through the
// display list, in capture mode as LaTeX commands.
#include "terminal/graphics.h"

#include <algorithm>
#include <cmath>

#include "terminal/latex_capture.h"
#include "terminal/terminal_state.h"

namespace {

GraphicsState& state() { return term.graphics; }

bool drawing_on_screen() { return !term.blind && term.platform && !term.capture.on(); }

// A line in viewport coordinates, drawn and recorded.
void screen_line(int x1, int y1, int x2, int y2, int style) {
    const PixelRect& v = state().viewport;
    add_line(x1 + v.x1, y1 + v.y1, x2 + v.x1, y2 + v.y1, term.fg, style * 16 + state().line.thickness);
}

// The two strokes of the head: with e the direction scaled to 4 pixels, the
// tip T lies half of e beyond the midpoint, and the strokes go back from T by
// e and out by e turned a quarter either way.
void arrowhead(int x1, int y1, int x2, int y2) {
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    if (length == 0) return;
    const double ex = 4 * dx / length, ey = 4 * dy / length;
    const double tx = (x1 + x2) / 2.0 + ex / 2, ty = (y1 + y2) / 2.0 + ey / 2;
    auto whole = [](double v) { return static_cast<int>(std::trunc(v)); };
    screen_line(whole(tx), whole(ty), whole(tx - ex - ey), whole(ty - ey + ex), line_style::solid);
    screen_line(whole(tx), whole(ty), whole(tx - ex + ey), whole(ty - ey - ex), line_style::solid);
}

}  // namespace

int graph_max_x() { return term.blind ? 639 : term.geometry.width - 1; }
int graph_max_y() { return term.blind ? 479 : term.geometry.height - 1; }

void set_viewport(int x1, int y1, int x2, int y2) {
    state().viewport = {x1, y1, x2, y2};
    move_to(0, 0);
}

PixelRect get_viewport() { return state().viewport; }

void clear_viewport() {
    const PixelRect& v = state().viewport;
    bar(0, 0, v.x2 - v.x1, v.y2 - v.y1);
    move_to(0, 0);
}

void set_line_style(int style, int thickness) { state().line = {style, thickness}; }
LineStyle get_line_style() { return state().line; }
void set_text_align(int horizontal, int vertical) { state().align = {horizontal, vertical}; }
TextAlign get_text_align() { return state().align; }

void move_to(int x, int y) {
    state().x = x;
    state().y = y;
}

void move_rel(int dx, int dy) { move_to(state().x + dx, state().y + dy); }
int get_x() { return state().x; }
int get_y() { return state().y; }

void line(int x1, int y1, int x2, int y2) {
    if (term.capture.on()) latex_line(x1, y1, x2, y2, state().line.style);
    else if (drawing_on_screen()) screen_line(x1, y1, x2, y2, state().line.style);
}

void line_to(int x, int y) {
    line(state().x, state().y, x, y);
    move_to(x, y);
}

void line_rel(int dx, int dy) { line_to(state().x + dx, state().y + dy); }

void arrow_line(int x1, int y1, int x2, int y2) {
    if (term.capture.on()) {
        latex_arrow_line(x1, y1, x2, y2, state().line.style);
        return;
    }
    if (!drawing_on_screen()) return;
    screen_line(x1, y1, x2, y2, state().line.style);
    arrowhead(x1, y1, x2, y2);
}

void rectangle(int x1, int y1, int x2, int y2) {
    const int x = state().x, y = state().y;
    move_to(x1, y1);
    line_to(x2, y1);
    line_to(x2, y2);
    line_to(x1, y2);
    line_to(x1, y1);
    move_to(x, y);
}

void bar(int x1, int y1, int x2, int y2) {
    if (!drawing_on_screen()) return;
    const PixelRect& v = state().viewport;
    add_filled_rect({std::min(x1, x2) + v.x1, std::min(y1, y2) + v.y1, std::max(x1, x2) + v.x1,
                     std::max(y1, y2) + v.y1},
                    term.bg);
}

// The text's left edge lies half its width left of x per step of horizontal
// alignment, its bottom half its height below y per step of vertical one.
void out_text_xy(int x, int y, const std::string& text) {
    const TextAlign a = state().align;
    if (term.capture.on()) {
        latex_text(x, y, text, a.horizontal, a.vertical);
        return;
    }
    if (!drawing_on_screen()) return;
    const int w = text_width(text), h = text_height(text);
    const PixelRect& v = state().viewport;
    const int left = x - w * a.horizontal / 2 + v.x1, bottom = y + h * a.vertical / 2 + v.y1;
    add_graphics_text({left, bottom - h, left + w - 1, bottom - 1}, text, term.fg, term.bg);
}

void out_text(const std::string& text) {
    out_text_xy(state().x, state().y, text);
    if (state().align.horizontal == 0) move_rel(text_width(text), 0);
}

int text_width(const std::string& text) {
    if (term.capture.on()) return latex_text_width(text);
    if (term.blind || !term.platform) return 10 * static_cast<int>(text.size());
    return term.platform->text_width(text);
}

int text_height(const std::string&) {
    if (term.capture.on()) return latex_text_height();
    if (term.blind || !term.platform) return 8;
    return term.geometry.cell_height;
}
