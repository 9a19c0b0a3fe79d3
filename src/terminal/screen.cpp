// The character screen: display list, cursor, colours, text, erasing,
// remembering rectangles, frames and the keyboard.
#include "terminal/screen.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "terminal/terminal_state.h"

// Outside blind mode, each drawing is painted at once and also kept in one global list, so that a
// rectangle can be painted again later. A new object first drops the entries it wholly replaces,
// so the list stays in painting order and rewriting the same cells doesn't lengthen it. Printed
// text goes from the cursor, cut at the right edge, into that list; erasing, saving and restoring
// change its text strings only. scr_clear starts a new list with a background rectangle, which
// later repaints need to cover erased text. Keys come from a script if one is active, then from
// those read ahead, then from the platform.
TerminalState term;

namespace {

// Pixel rectangle of the cells (x1, y1) .. (x2, y2), inclusive, 1-based.
PixelRect cell_rect(int x1, int y1, int x2, int y2) {
    const CanvasGeometry& g = term.geometry;
    // With cells of 8 by 16 pixels, cells (1, 1) to (2, 1) give pixels 0 to 15 both across and
    // down.
    return {(x1 - 1) * g.cell_width, (y1 - 1) * g.cell_height, x2 * g.cell_width - 1, y2 * g.cell_height - 1};
}

// Pixel box of a text of n characters at 0-based column c and row r.
PixelRect text_box_pixels(int c, int r, int n) {
    const CanvasGeometry& g = term.geometry;
    return {c * g.cell_width, r * g.cell_height, (c + n) * g.cell_width - 1, (r + 1) * g.cell_height - 1};
}

// The division gives the exact 0-based cell only while the cell size is the one the text's box was
// made with.
int text_column(const DisplayObject& o) { return o.box.x1 / term.geometry.cell_width; }
int text_row(const DisplayObject& o) { return o.box.y1 / term.geometry.cell_height; }

// A line keeps its ends in the order given, which may run leftwards or upwards, while overlap
// tests need the smaller corner first.
PixelRect line_bounds(const PixelRect& ends) {
    return {std::min(ends.x1, ends.x2), std::min(ends.y1, ends.y2), std::max(ends.x1, ends.x2),
            std::max(ends.y1, ends.y2)};
}

PixelRect bounds(const DisplayObject& o) {
    return o.kind == DisplayKind::line ? line_bounds(o.box) : o.box;
}

void draw_object(const DisplayObject& o) {
    Platform& p = *term.platform;
    switch (o.kind) {
    case DisplayKind::line:
        // A line's attribute holds the thickness in its low four bits and the style above them: 19
        // means thickness 3, style 1.
        p.draw_line(o.box.x1, o.box.y1, o.box.x2, o.box.y2, o.colour, o.attribute & 15, o.attribute >> 4);
        break;
    case DisplayKind::filled_rect: p.fill_rect(o.box, o.colour); break;
    case DisplayKind::graphics_text:
    // For both kinds of text the attribute is the background colour.
    case DisplayKind::text_string: p.draw_text(o.box.x1, o.box.y1, o.text, o.colour, o.attribute); break;
    }
}

// Whether a new object wholly replaces an older one.
bool replaces(const DisplayObject& added, const DisplayObject& old) {
    switch (added.kind) {
    case DisplayKind::line:
        return old.kind == DisplayKind::line && old.box.x1 == added.box.x1 && old.box.y1 == added.box.y1 &&
               old.box.x2 == added.box.x2 && old.box.y2 == added.box.y2;
    // A filled rectangle drops whatever lies wholly inside it, of any kind; an object reaching
    // beyond it stays and is painted first on a repaint.
    case DisplayKind::filled_rect: return contains(added.box, bounds(old));
    case DisplayKind::graphics_text:
        return old.kind == DisplayKind::graphics_text && old.box.x1 == added.box.x1 &&
               old.box.y1 == added.box.y1 && old.text == added.text;
    case DisplayKind::text_string:
        // Only a string on the same row and within the new one's columns goes. One that sticks out
        // stays whole in the list, and the newer text covers the shared cells because it comes
        // later.
        return old.kind == DisplayKind::text_string && old.box.y1 == added.box.y1 && old.box.x1 >= added.box.x1 &&
               old.box.x2 <= added.box.x2;
    }
    return false;
}

void add_object(DisplayObject object) {
    std::erase_if(term.display, [&](const DisplayObject& old) { return replaces(object, old); });
    // Drawing must come before the move, which takes the text out of the object.
    draw_object(object);
    term.display.push_back(std::move(object));
}

void add_text(int column, int row, const std::string& text, int fg, int bg) {
    add_object({DisplayKind::text_string, text_box_pixels(column - 1, row - 1, static_cast<int>(text.size())), fg,
                bg, text});
}

// Repaints a rectangle from the display list.  In erase mode text strings are
// cut instead: the parts left and right of the rectangle stay, the part
// inside goes, so only text disappears.
void repaint(const PixelRect& rect, bool erase) {
    if (term.blind || !term.platform) return;
    // The front entry is normally scr_clear's background. A later rectangle covering the whole
    // canvas drops all older entries and so takes over this place, which makes stretching the
    // front one to the present size right in both cases.
    if (!term.display.empty() && term.display.front().kind == DisplayKind::filled_rect)
        term.display.front().box = {0, 0, term.geometry.width - 1, term.geometry.height - 1};
    // Overlapping objects are redrawn whole, so without the clip they would paint over newer
    // objects outside the rectangle.
    term.platform->set_clip(&rect);
    std::vector<DisplayObject> kept;
    kept.reserve(term.display.size());
    const int cw = term.geometry.cell_width;
    for (DisplayObject& o : term.display) {
        if (!overlaps(bounds(o), rect)) {
            kept.push_back(std::move(o));
            continue;
        }
        // In erase mode the rectangles and lines are still redrawn here, and it is the
        // background's repainting that removes the old characters from the display.
        if (!erase || o.kind != DisplayKind::text_string) {
            draw_object(o);
            kept.push_back(std::move(o));
            continue;
        }
        int c = text_column(o), r = text_row(o), n = static_cast<int>(o.text.size());
        // A string of 10 characters at column 4, cut by columns 6 to 8, leaves 2 characters at
        // column 4 and 5 at column 9. The two pieces need no drawing, since their pixels lie
        // outside the clip.
        int first_inside = std::max(c, rect.x1 / cw), last_inside = std::min(c + n - 1, rect.x2 / cw);
        if (first_inside > c)
            kept.push_back({o.kind, text_box_pixels(c, r, first_inside - c), o.colour, o.attribute,
                            o.text.substr(0, first_inside - c)});
        if (last_inside < c + n - 1)
            kept.push_back({o.kind, text_box_pixels(last_inside + 1, r, c + n - 1 - last_inside), o.colour,
                            o.attribute, o.text.substr(last_inside + 1 - c)});
    }
    term.display = std::move(kept);
    term.platform->set_clip(nullptr);
}

void write_piece(const std::string& piece) {
    // With 80 columns and the cursor at 78, three characters fit and the rest is dropped, not
    // wrapped. The cursor may then stand at 81, where nothing more prints until it is moved. It
    // advances in blind mode too, so positions read back agree.
    int room = scr_cols() - term.cursor_x + 1;
    if (room <= 0 || piece.empty()) return;
    std::string shown = piece.substr(0, static_cast<std::size_t>(room));
    if (!term.blind && term.platform) add_text(term.cursor_x, term.cursor_y, shown, term.fg, term.bg);
    term.cursor_x += static_cast<int>(shown.size());
}

bool is_interrupt_key(int code) { return code == key::esc || code == key::backspace || code == key::ctrl_e; }

int next_script_key() {
    KeyScript& s = term.script;
    if (s.next >= s.keys.size()) {
        // A blind session has no other source of keys, so the end of its script ends the program
        // with status 101. Otherwise the script is switched off, this call returns no key, and the
        // next one reads from the platform.
        if (term.blind) std::exit(101);
        s = KeyScript{};
        return key::none;
    }
    char c = s.keys[s.next++];
    switch (c) {
    case '[': return key::left;
    case ']': return key::right;
    case '{': return key::esc;
    case '}': return key::enter;
    // The cast keeps bytes above 127 positive, apart from negative codes such as that of the
    // mouse.
    default: return static_cast<unsigned char>(c);
    }
}

// A key script stops long work where its next key is Ctrl+E; its Esc and
// Backspace keep their meaning for the menus and boxes that follow the work.
bool scripted_interrupt() {
    KeyScript& s = term.script;
    if (!s.active || s.next >= s.keys.size() || s.keys[s.next] != key::ctrl_e) return false;
    ++s.next;
    return true;
}

}  // namespace

// The platform calls it also after its display was resized: the canvas's
// size is taken first, so that the background covers all of it.
void screen_repaint(const PixelRect& rect) {
    if (term.platform && !term.blind) term.geometry = term.platform->canvas_geometry();
    repaint(rect, false);
}

void set_key_script(const std::string& keys) { term.script = {keys, 0, true}; }

void queue_keys(const std::string& keys) {
    const KeyScript& s = term.script;
    // New keys go before the unread ones: queueing "ab" when "y" is left of "xy" gives "aby". The
    // joined string is built before the script it reads from is overwritten.
    set_key_script(keys + (s.active ? s.keys.substr(s.next) : std::string()));
}
bool key_script_active() { return term.script.active; }

void load_configuration(const std::string& configuration_list) {
    if (term.configuration_read) return;
    ConfigurationResult read = read_configuration(configuration_list);
    std::fputs(read.warning.c_str(), stderr);
    if (read.error) {
        // The platform is closed first so that the message reaches a restored terminal.
        if (term.platform) term.platform->close();
        std::fputs(read.error->c_str(), stderr);
        std::exit(0);
    }
    term.configuration = read.configuration;
    term.configuration_read = true;
}

void scr_open(const std::string&, const std::string&, const std::string& configuration_list) {
    if (term.blind) return;
    load_configuration(configuration_list);
    // The configuration must be loaded by now, because set_colors looks up whether colour is on.
    scr_clear(colour_role::screen);
}

void scr_close() {
    if (term.blind) return;
    term.configuration_read = false;
}

int scr_cols() { return std::min(2047, (term.geometry.width + 1) / term.geometry.cell_width); }
int scr_rows() { return (term.geometry.height + 1) / term.geometry.cell_height; }

// While a picture is captured the screen stays as it is, so a caller can
// redraw its picture through the ordinary drawing code to write the file.
void scr_clear(int fg, int bg) {
    if (term.capture.on()) return;
    term.display.clear();
    // The colours are set before the background is added, which is filled with term.bg.
    set_colors(fg, bg);
    term.graphics.line = LineStyle{};
    term.graphics.align = TextAlign{};
    if (!term.blind && term.platform) {
        term.geometry = term.platform->canvas_geometry();
        PixelRect whole{0, 0, term.geometry.width - 1, term.geometry.height - 1};
        term.graphics.viewport = whole;
        term.platform->set_clip(nullptr);
        add_object({DisplayKind::filled_rect, whole, term.bg, 0, {}});
    }
    term.cursor_x = term.cursor_y = 1;
    term.graphics.x = term.graphics.y = 0;
}

void set_colors(int fg, int bg) {
    fg &= 15;
    bg &= 15;
    if (!term.configuration.colour) {
        // Without colour only the relation of the two numbers counts: 7 on 1 becomes 15 on 0, and
        // 1 on 7 becomes 0 on 15. Equal colours stay equal, so text hidden by printing it in its
        // background colour stays hidden.
        if (fg == bg) fg = bg = fg < 8 ? 0 : 15;
        else if (bg < fg) fg = 15, bg = 0;
        else fg = 0, bg = 15;
    }
    term.fg = fg;
    term.bg = bg;
}

int current_fg() { return term.fg; }
int current_bg() { return term.bg; }

void goto_xy(int column, int row) {
    term.cursor_x = column;
    term.cursor_y = row;
}

int where_x() { return term.cursor_x; }
int where_y() { return term.cursor_y; }

void scr_print(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            write_piece(text.substr(start));
            return;
        }
        write_piece(text.substr(start, end - start));
        // A newline returns to column 1, not to the column where the text began, and nothing
        // scrolls at the last row.
        term.cursor_x = 1;
        ++term.cursor_y;
        start = end + 1;
    }
}

void print_at(int column, int row, const std::string& text, ColourPair colours) {
    set_colors(colours);
    goto_xy(column, row);
    scr_print(text);
}

void scr_printf(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Output longer than 2047 characters is cut; scr_print has no such limit.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    scr_print(buffer);
}

void clear_rect(int x1, int y1, int x2, int y2) {
    repaint(cell_rect(x1, y1, x2, y2), true);
    goto_xy(x1, y1);
}

void clear_eol() { clear_rect(term.cursor_x, term.cursor_y, scr_cols(), term.cursor_y); }

SavedRect save_rect(int x1, int y1, int x2, int y2) {
    SavedRect saved;
    saved.saved_ = true;
    saved.x1_ = x1, saved.y1_ = y1, saved.x2_ = x2, saved.y2_ = y2;
    for (const DisplayObject& o : term.display) {
        if (o.kind != DisplayKind::text_string) continue;
        int row = text_row(o) + 1, first = text_column(o) + 1;
        int last = first + static_cast<int>(o.text.size()) - 1;
        if (row < y1 || row > y2 || last < x1 || first > x2) continue;
        int from = std::max(first, x1), to = std::min(last, x2);
        // Only the part inside is copied: "ABCDEF" at column 3 saved from columns 5 to 6 gives
        // "CD". List order is kept, so overlapping strings come back in the same layers.
        saved.texts_.push_back({from, row, o.colour, o.attribute, o.text.substr(from - first, to - from + 1)});
    }
    return saved;
}

void restore_rect(SavedRect& saved) {
    if (!saved.saved_) return;
    repaint(cell_rect(saved.x1_, saved.y1_, saved.x2_, saved.y2_), true);
    if (!term.blind && term.platform)
        for (const SavedText& t : saved.texts_) add_text(t.column, t.row, t.text, t.fg, t.bg);
    // Emptying the record makes a second restore do nothing, so one saved rectangle can't
    // overwrite later output twice.
    saved = SavedRect{};
}

void draw_box(int x1, int y1, int x2, int y2) {
    std::string top(1, frame::top_left), bottom(1, frame::bottom_left);
    // The bound at zero matters for a box one column wide, where a count of -1 would turn into a
    // huge length.
    top.append(std::max(0, x2 - x1 - 1), frame::top);
    bottom.append(std::max(0, x2 - x1 - 1), frame::bottom);
    top += frame::top_right;
    bottom += frame::bottom_right;
    goto_xy(x1, y1);
    scr_print(top);
    for (int row = y1 + 1; row < y2; ++row) {
        goto_xy(x1, row);
        scr_print(std::string(1, frame::left));
        goto_xy(x2, row);
        scr_print(std::string(1, frame::right));
    }
    goto_xy(x1, y2);
    scr_print(bottom);
}

// The next key typed: first those read ahead while long work ran, then the
// platform's; of the mouse only the release of the left button counts.
int get_key() {
    if (term.script.active || term.blind) return next_script_key();
    term.platform->show();
    for (;;) {
        int code;
        if (!term.typed_ahead.empty()) {
            // The mouse state comes back together with its key, as it was when the event was read
            // ahead.
            std::tie(code, term.mouse) = term.typed_ahead.front();
            term.typed_ahead.pop_front();
        } else {
            code = term.platform->wait_event(term.mouse);
        }
        if (code == key::mouse && term.mouse.left != 2) continue;
        return code;
    }
}

bool escape_pressed() {
    if (scripted_interrupt()) return true;
    if (term.blind) return false;
    const auto now = std::chrono::steady_clock::now();
    // Between looks the answer is simply no, so an interrupt key may be noticed up to one poll
    // interval late.
    if (now - term.last_poll < term.platform->poll_interval()) return false;
    term.last_poll = now;
    term.platform->show();
    while (term.platform->input_pending()) {
        const int code = term.platform->wait_event(term.mouse);
        if (is_interrupt_key(code)) return true;
        // Other keys are kept for get_key in the order typed, while the interrupt key itself is
        // used up here.
        term.typed_ahead.push_back({code, term.mouse});
    }
    return false;
}

void beep() {
    if (!term.blind) term.platform->beep();
}

void add_line(int x1, int y1, int x2, int y2, int colour, int attribute) {
    if (term.blind) return;
    add_object({DisplayKind::line, {x1, y1, x2, y2}, colour, attribute, {}});
}

void add_filled_rect(const PixelRect& rect, int colour) {
    if (term.blind) return;
    add_object({DisplayKind::filled_rect, rect, colour, 0, {}});
}

void add_graphics_text(const PixelRect& box, const std::string& text, int fg, int bg) {
    if (term.blind) return;
    add_object({DisplayKind::graphics_text, box, fg, bg, text});
}

// This is the live list, so a later drawing or erasing call can invalidate iterators and
// references into it.
const std::vector<DisplayObject>& display_list() { return term.display; }
