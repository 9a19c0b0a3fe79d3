// The table editor: window layout, vertical and horizontal scrolling, field
// editing in place, rows inserted, deleted and moved through the clipboard
// row, search, "goto line", the zoom window and column resizing.
#include "terminal/table_editor.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include "base/string_utilities.h"
#include "base/table.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#include "terminal/viewer.h"

namespace {

namespace ctrl {
// Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+N arrives as 14; the
// buttons below carry the same codes, which lets a click and a key press share one path.
constexpr int a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, n = 14, r = 18, s = 19, t = 20, z = 26;
constexpr int caret = 30;
}  // namespace ctrl
// The editor's own command: edit the current field.
constexpr int edit_command = -13;
// The longest text the zoom window and a resized header may hold.
constexpr int text_limit = 2047;
// Characters per line of the zoom window; position p of the text is shown on line p / 75, column p
// % 75, counted from 0.
constexpr int zoom_width = 75;

// Kept between calls, as a user expects of a search box.
std::string search_text;

// A label and the key that a click on it stands for.
struct Button {
    const char* label;
    int key;
};
// These change the table, so draw_all places them only when the editor is not read-only.
constexpr Button top_buttons[] = {{"Clr", ctrl::c}, {"Rest", ctrl::r}, {"Del", ctrl::d}, {"New", ctrl::n},
                                  {"Size", ctrl::s}};
constexpr Button bottom_buttons[] = {{"F1", key::f1},     {"F2", key::f2},       {"Top", ctrl::t},
                                     {"Bottom", ctrl::b}, {"GoTo", ctrl::g},     {"Find", ctrl::f},
                                     {"fAgain", ctrl::a}, {"Zoom", ctrl::z},     {"ErrMes", ctrl::e}};

// Where a button was drawn: columns first to last, both included, on screen row `row`.
struct PlacedButton {
    int row, first, last, key;
};

bool printable(int code) { return code >= 32 && code < 127; }

// The columns [start, end) of each field: end is the position of its closing "|".
std::vector<std::pair<int, int>> header_fields(const std::string& header) {
    // Text after the last "|" belongs to no field: "ab|cde|x" gives [0, 2) and [3, 6). Two
    // adjacent bars give a field of width 0, which edit_field refuses to edit.
    std::vector<std::pair<int, int>> fields;
    int start = 0;
    for (int i = 0; i < static_cast<int>(header.size()); ++i)
        if (header[i] == '|') {
            fields.push_back({start, i});
            start = i + 1;
        }
    return fields;
}

// How many characters of a column a text uses, up to its last non-blank one.
int used_width(const std::string& text, int start, int end) {
    // Starting at the shorter of end and the text's size lets a text that stops inside the column,
    // or before it, be measured too. Blanks within count: "ab c  " uses 4.
    for (int i = std::min(end, static_cast<int>(text.size())) - 1; i >= start; --i)
        if (text[i] != ' ') return i - start + 1;
    return 0;
}

// The zoom window over a field text; true when it was closed with Enter and
// the text changed.
class ZoomWindow {
public:
    // Keeps a reference and edits the caller's string in place. The text must not be empty,
    // because draw reads the character under the cursor; zoom() beeps instead of opening a window
    // on an empty field.
    ZoomWindow(std::string& text, bool read_only) : text_(text), read_only_(read_only) {}

    bool run() {
        // The edits go straight into text_, so this copy is what Esc puts back, and what Enter
        // compares with to report a real change.
        const std::string original = text_;
        const int n = static_cast<int>(text_.size());
        // A text of 160 characters gives a window 75 wide and, rounded up, (160 + 74) / 75 = 3
        // lines high. Both stay fixed while the window is open because editing never alters the
        // length.
        width_ = std::min(n, zoom_width);
        lines_ = (n + zoom_width - 1) / zoom_width;
        SavedRect saved = save_rect(3, 3, 4 + width_, 4 + lines_);
        set_colors(colour_role::page);
        draw_box(3, 3, 4 + width_, 4 + lines_);
        bool keep = false;
        for (;;) {
            draw();
            const int code = get_key();
            if (code == key::enter) {
                keep = true;
                break;
            }
            if (code == key::esc) break;
            act(code);
        }
        restore_rect(saved);
        if (!keep || text_ == original) {
            text_ = original;
            return false;
        }
        return true;
    }

private:
    int size() const { return static_cast<int>(text_.size()); }

    void draw() {
        for (int line = 0; line < lines_; ++line) {
            std::string piece = text_.substr(line * zoom_width, zoom_width);
            // Cells beyond the end of the text are filled with "<": of 160 characters the third
            // line shows 10 and then 65 marks.
            piece.resize(width_, '<');
            print_at(4, 4 + line, piece, colour_role::page);
        }
        // The position counts from 1 and is written over the top frame. The three frame characters
        // after it wipe the digits left when a longer number, such as 1000, is followed by a
        // shorter one.
        print_at(4, 3, std::to_string(cursor_ + 1) + std::string(3, frame::top), colour_role::prompt);
        print_at(4 + cursor_ % zoom_width, 4 + cursor_ / zoom_width, std::string(1, text_[cursor_]),
                 colour_role::prompt);
    }

    // The moving keys work in read-only mode as well; only what no earlier branch takes reaches
    // edit(). Up and Down act only when there is a character 75 places away to land on.
    void act(int code) {
        const int last = size() - 1;
        if (code == key::right) cursor_ = cursor_ >= last - 1 ? 0 : cursor_ + 1;
        else if (code == key::left) cursor_ = std::max(0, cursor_ - 1);
        else if (code == key::up && cursor_ >= zoom_width) cursor_ -= zoom_width;
        else if (code == key::down && cursor_ + zoom_width <= last) cursor_ += zoom_width;
        else if (code == key::home || code == key::pgup) cursor_ = 0;
        else if (code == key::end || code == key::pgdn) cursor_ = last;
        else if (code == key::f1) show_help("h_003108");
        else if (code == key::f2) show_help("zoomed");
        else if (code == key::mouse) click();
        else if (!read_only_) edit(code);
    }

    void click() {
        const int column = term.mouse.column - 4, line = term.mouse.row - 4;
        if (column < 0 || column >= width_ || line < 0 || line >= lines_) return;
        // A click on the "<" filling behind the text goes to the last character, so the cursor
        // stays a valid index.
        cursor_ = std::min(size() - 1, line * zoom_width + column);
    }

    // Keeps the length of the text constant, since zoom() writes it back over exactly the cells it
    // came from.
    void edit(int code) {
        if (printable(code)) {
            // The last cell must be blank, as it is the one pushed out: "ab  " with the cursor on
            // b and "x" typed becomes "axb ". With a full text the key is refused.
            if (text_.back() != ' ') return beep();
            text_.insert(text_.begin() + cursor_, static_cast<char>(code));
            text_.pop_back();
            cursor_ = std::min(cursor_ + 1, size() - 1);
        } else if (code == key::del) {
            text_.erase(cursor_, 1);
            text_.push_back(' ');
        } else if (code == key::backspace && cursor_ > 0) {
            text_.erase(--cursor_, 1);
            text_.push_back(' ');
        }
    }

    std::string& text_;
    bool read_only_;
    int width_ = 0, lines_ = 0, cursor_ = 0;
};

// Runs as a loop over commands in which editing the current field is itself a command. edit_field
// holds the keyboard until a key leaves the field, puts that key at the front of the queue, and
// the main loop carries it out and asks for editing again. Edits are made directly in the Table.
class TableEditor {
public:
    TableEditor(int x, int y, Table& table, const EditorStart& start, const std::string& help, bool read_only)
        : x_(x), y_(y), table_(table), help_(help), error_(start.error_message), read_only_(read_only) {
        const int width = static_cast<int>(table.width());
        // The window follows the table's width but is never laid out for less than 15 columns, and
        // it ends at the screen's right edge.
        x2_ = std::min(scr_cols(), x + std::max(width, 15));
        bottom_ = scr_rows();
        // Title, top frame and header take three rows and the bottom frame one: with y = 1 and 25
        // screen rows, the table rows fill screen rows 4 to 24, which is 21.
        height_ = std::max(1, bottom_ - y - 3);
        fields_ = header_fields(table.header);
        // At least one field must exist, as field_ indexes the vector without a check. A header
        // without bars becomes one field of all but its last character.
        if (fields_.empty()) fields_.push_back({0, std::max(0, width - 1)});
        // An empty table gives 0 here, the value that makes act() use act_on_empty. std::clamp
        // would not do, since its upper bound would then lie below its lower one.
        line_ = std::min<int>(std::max(start.line, 1), row_count());
        top_ = std::max(line_, 1);
        field_ = std::clamp(start.field - 1, 0, static_cast<int>(fields_.size()) - 1);
        // Until a row is deleted the clipboard is a blank row with the header's bars, so New
        // inserts an empty row with the columns in place: "ab|cd|" gives two blanks, a bar and
        // three blanks.
        clipboard_ = table.header;
        for (char& c : clipboard_)
            if (c != '|') c = ' ';
        if (!clipboard_.empty()) clipboard_.back() = ' ';
        // Must come last, as it needs fields_, field_ and the window's edges.
        show_field();
    }

    int run() {
        saved_ = save_rect(x_, y_, x2_, bottom_);
        draw_all();
        // The first command opens the starting field for editing; in read-only mode it does
        // nothing and the loop goes on to the keyboard.
        queue_.push_back(edit_command);
        for (;;) {
            show_line_number();
            const int code = next_key();
            if (code == key::esc) break;
            if (!act(code)) break;
            // Every other command is followed by editing again. Down typed in a field, for
            // example, is queued by edit_field, moves the line here, and then editing opens in the
            // new row. Requeueing edit_command after itself would leave a read-only editor
            // spinning without reading a key.
            if (code != edit_command) queue_.push_back(edit_command);
        }
        set_colors(15, 0);
        restore_rect(saved_);
        return read_only_ ? 0 : changed_;
    }

private:
    // --- Geometry and drawing ------------------------------------------------

    int row_count() const { return static_cast<int>(table_.rows.size()); }
    // The last character of the table's width is left out, so this can be smaller than
    // inner_width(); view() fills the difference with blanks.
    int visible_width() const { return std::max(0, std::min(static_cast<int>(table_.width()) - 1, x2_ - x_ - 1)); }
    int inner_width() const { return x2_ - x_ - 1; }
    // line counts from 1 and must name an existing row; with line_ at 0 this must not be called.
    std::string& row(int line) { return *std::next(table_.rows.begin(), line - 1); }
    // With y_ = 1 and top_ = 5, row 7 is on screen row 1 + 3 + 2 = 6.
    int row_screen(int line) const { return y_ + 3 + line - top_; }
    int field_start() const { return fields_[field_].first; }
    int field_end() const { return fields_[field_].second; }

    // The part of a text from the horizontal offset on that the window shows.
    std::string view(const std::string& text) const {
        // substr throws when it starts beyond the end of the text, hence the test for rows shorter
        // than the offset.
        std::string shown = offset_ < static_cast<int>(text.size()) ? text.substr(offset_, visible_width()) : "";
        shown.resize(inner_width(), ' ');
        return shown;
    }

    // Also repairs the frame after a prompt was written over it, as go_to, find and resize do. The
    // button list is emptied first because place_buttons appends to it.
    void draw_all() {
        set_colors(colour_role::page);
        draw_box(x_, y_ + 1, x2_, bottom_);
        draw_title();
        buttons_.clear();
        if (!read_only_) place_buttons(y_ + 1, top_buttons);
        place_buttons(bottom_, bottom_buttons);
        draw_rows();
    }

    void draw_title() {
        print_at(x_, y_, std::string(x2_ - x_ + 1, ' '), colour_role::table_title);
        std::string title = table_.title;
        trim(title);
        // The title ends before column x2_ - 6, where show_line_number writes.
        const int last = x2_ - 7;
        const int length = static_cast<int>(title.size());
        // Centred, but not further left than x_ + 18: with x_ = 1, x2_ = 80 and 20 characters it
        // starts at 1 + 60 / 2 = 31.
        const int start = std::max(x_ + (x2_ - x_ + 1 - length) / 2, x_ + 18);
        if (start <= last) print_at(start, y_, title.substr(0, last - start + 1), colour_role::table_title);
    }

    template <std::size_t n>
    void place_buttons(int row, const Button (&buttons)[n]) {
        int column = x_ + 1;
        for (const Button& button : buttons) {
            const int length = static_cast<int>(std::string(button.label).size());
            // A label that would touch the right frame ends the row of buttons. Those left out
            // can't be clicked, but their keys still work.
            if (column + length - 1 >= x2_) break;
            print_at(column, row, button.label, colour_role::screen);
            buttons_.push_back({row, column, column + length - 1, button.key});
            column += length + 1;
        }
    }

    // Padding to four places erases the digits of a longer number shown before.
    void show_line_number() { print_at(x2_ - 6, y_, format_text("%-4d", line_), colour_role::prompt); }

    void draw_rows() {
        print_at(x_ + 1, y_ + 2, view(table_.header), colour_role::page);
        auto it = table_.rows.begin();
        // The walk is limited to the number of rows; lines of the window below the last row are
        // painted blank, which removes a deleted row's remains.
        std::advance(it, std::min(top_ - 1, row_count()));
        for (int i = 0; i < height_; ++i) {
            const bool exists = it != table_.rows.end();
            print_at(x_ + 1, y_ + 3 + i, exists ? view(*it) : std::string(inner_width(), ' '), colour_role::page);
            if (exists) ++it;
        }
        if (line_ > 0) mark_field(colour_role::table_current_field);
    }

    // The visible part of the current field, in colours.
    void mark_field(ColourPair colours) {
        // Cuts the field to the window: at offset 10 a field [5, 20) is painted from its position
        // 10, at the first inner column.
        const int first = std::max(field_start(), offset_);
        const int last = std::min(field_end(), offset_ + visible_width());
        if (first >= last) return;
        print_at(x_ + 1 + first - offset_, row_screen(line_), row(line_).substr(first, last - first), colours);
    }

    // --- Keys ------------------------------------------------------------------

    int next_key() {
        // Queued commands go before the keyboard, so a key that left a field is handled before
        // anything new is read.
        if (queue_.empty()) return get_key();
        const int code = queue_.front();
        queue_.pop_front();
        return code;
    }

    // 0 means that no button lies there.
    int button_at(int column, int row) const {
        for (const PlacedButton& button : buttons_)
            if (button.row == row && column >= button.first && column <= button.last) return button.key;
        return 0;
    }
    bool inside_rows(int column, int row) const {
        return column > x_ && column < x2_ && row >= y_ + 3 && row < bottom_;
    }

    // False when the editor is to end.
    bool act(int code) {
        // The commands below reach for row(line_) or clamp to 1..row_count(), and both need at
        // least one row.
        if (line_ == 0) return act_on_empty(code);
        switch (code) {
        case edit_command:
            // Returns at once, without the reset of search_from_ below: the position that edit_key
            // stores for Ctrl+F or Ctrl+A has to last until that key is handled next.
            if (!read_only_) return edit_field();
            return true;
        case key::down: move_to(line_ + 1); break;
        case key::up: move_to(line_ - 1); break;
        // Limited to the rows that remain, so paging stops on the last row.
        case key::pgdn: page(std::min(height_, row_count() - line_)); break;
        case key::pgup: page(-std::min(height_, line_ - 1)); break;
        case key::right:
        case key::tab: step_right(); break;
        case key::left: step_left(); break;
        case ctrl::caret: to_first_field(); break;
        case ctrl::t: move_to(1); break;
        case ctrl::b: {
            const int screen_row = line_ - top_;
            line_ = row_count();
            top_ = std::max(1, line_ - screen_row);
            draw_rows();
            break;
        }
        case ctrl::g: go_to(); break;
        case ctrl::f: find(); break;
        case ctrl::a: find_again(); break;
        case key::enter:
        case ctrl::n: insert_row(); break;
        case ctrl::d: delete_row(); break;
        case ctrl::s: resize(); break;
        case ctrl::z: zoom(); break;
        case ctrl::e: show_error(); break;
        case key::f1:
        case key::f2: help(code); break;
        case key::mouse: click(); break;
        default: break;
        }
        // A stored search position serves just one command; after that the current field's start
        // counts again.
        search_from_ = -1;
        return true;
    }

    bool act_on_empty(int code) {
        if (code == key::enter || code == key::down || code == ctrl::n) insert_row();
        else if (code == key::f1 || code == key::f2) help(code);
        else if (code == key::mouse) {
            // Of the buttons only New, F1 and F2 have a meaning without rows; a click on another
            // is dropped.
            const int pressed = button_at(term.mouse.column, term.mouse.row);
            if (pressed == ctrl::n || pressed == key::f1 || pressed == key::f2) queue_.push_front(pressed);
        }
        return true;
    }

    void help(int code) {
        if (!show_help(code == key::f1 ? help_ : "edittab")) message_box(10, 10, "Help is absent$");
    }

    void show_error() {
        if (error_.empty()) beep();
        else message_box(10, 10, error_);
    }

    // --- Moving ----------------------------------------------------------------

    void move_to(int line) {
        // Takes any number, as typed into "Go to" for instance, and brings it into range. The
        // window then scrolls no more than needed: with 21 lines from row 1, moving to row 25 sets
        // top_ to 5.
        line_ = std::clamp(line, 1, row_count());
        if (line_ < top_) top_ = line_;
        if (line_ >= top_ + height_) top_ = line_ - height_ + 1;
        draw_rows();
    }

    void page(int delta) {
        line_ += delta;
        top_ = std::clamp(top_ + delta, 1, std::max(1, line_));
        draw_rows();
    }

    // Scrolls so that the current field's first character, and as much of it
    // as fits, is in the window.
    void show_field() {
        const int shown = visible_width();
        if (field_start() < offset_) offset_ = field_start();
        // With 78 columns shown from offset 0, a field [70, 90) moves the offset to 90 - 78 = 12.
        // For one wider than the window, such as [70, 170), the smaller value is its start, 70.
        if (field_end() > offset_ + shown) offset_ = std::min(field_start(), field_end() - shown);
        offset_ = std::max(offset_, 0);
    }

    void step_right() {
        // A field reaching beyond the window is scrolled through before the next one is entered:
        // 52 hidden columns take steps of 20, 20 and 12. After the last field comes the first one
        // of the same row.
        const int overflow = field_end() - (offset_ + visible_width());
        if (overflow > 0) offset_ += std::min(overflow, 20);
        else if (field_ + 1 < static_cast<int>(fields_.size())) {
            ++field_;
            show_field();
        } else {
            field_ = 0;
            offset_ = 0;
        }
        draw_rows();
    }

    void step_left() {
        if (field_ > 0) --field_;
        if (field_start() < offset_) offset_ = field_start();
        draw_rows();
    }

    // Ctrl+^ moves left by more than the row is wide: to its first field.
    void to_first_field() {
        field_ = 0;
        offset_ = 0;
        draw_rows();
    }

    void go_to() {
        int target = 1;
        if (read_int(x_ + 1, bottom_, "  Go to: ", target, true)) move_to(target);
        // Needed after a cancelled prompt too, as it was written over the bottom buttons.
        draw_all();
    }

    // --- Search ------------------------------------------------------------------

    void find() {
        // Works on a copy, so cancelling the prompt keeps the previous search text.
        std::string text = search_text;
        if (!read_text(x_ + 1, bottom_, " Find:", text, 16, true)) return draw_all();
        search_text = trim(text);
        draw_all();
        search(line_, search_from_ >= 0 ? search_from_ : field_start());
    }

    void find_again() {
        // A read-only editor has no cursor within a row and goes on with the next row; otherwise
        // the search starts one character after the stored position or the field's start.
        if (read_only_) search(line_ + 1, 0);
        else search(line_, (search_from_ >= 0 ? search_from_ : field_start()) + 1);
    }

    void search(int line, int from) {
        if (search_text.empty()) return;
        auto it = table_.rows.begin();
        for (int l = 1; l < line && it != table_.rows.end(); ++l) ++it;
        // Only the first row is searched from `from`, later ones from their beginning. The search
        // ends at the last row and doesn't wrap round to the top.
        for (int l = line; it != table_.rows.end(); ++l, ++it, from = 0) {
            const std::size_t at = it->find(search_text, static_cast<std::size_t>(std::max(from, 0)));
            if (at == std::string::npos) continue;
            const int position = static_cast<int>(at);
            for (int k = 0; k < static_cast<int>(fields_.size()); ++k)
                if (position <= fields_[k].second) {
                    field_ = k;
                    break;
                }
            // Sets the horizontal offset first, because move_to then draws the rows with it.
            show_field();
            move_to(l);
            return;
        }
        message_box(10, 5, "String not found$");
    }

    // --- Rows ------------------------------------------------------------------

    void insert_row() {
        if (read_only_) return;
        changed_ = true;
        if (line_ == 0) {
            table_.rows.push_back(clipboard_);
            line_ = top_ = 1;
            draw_rows();
            return;
        }
        // As line_ counts from 1, this is the place just below the current row. The clipboard
        // keeps its content, so the same row can be inserted repeatedly.
        table_.rows.insert(std::next(table_.rows.begin(), line_), clipboard_);
        move_to(line_ + 1);
    }

    void delete_row() {
        if (read_only_) return;
        auto it = std::next(table_.rows.begin(), line_ - 1);
        // Deleting and then inserting elsewhere is how a row is moved. The clipboard holds one
        // row, and each deletion replaces it.
        clipboard_ = std::move(*it);
        table_.rows.erase(it);
        changed_ = true;
        if (row_count() == 0) {
            line_ = 0;
            top_ = 1;
            draw_rows();
            return;
        }
        move_to(std::min(line_, row_count()));
    }

    // --- Field editing -------------------------------------------------------------

    // Edits the current field until a key leaves it; that key is queued for
    // the main loop.  False when the key was Esc.
    bool edit_field() {
        const int start = field_start(), width = field_end() - start;
        if (width <= 0) return true;
        // Editing begins at the first visible character: if step_right has scrolled a field
        // starting at 10 to offset 30, the cursor starts at 20.
        int cursor = std::max(0, offset_ - start);
        for (;;) {
            // Comes before the drawing, which turns the cursor into a screen column using offset_.
            keep_visible(start + cursor);
            draw_editing(cursor);
            const int code = get_key();
            const int leave = edit_key(code, start, width, cursor);
            if (leave == 0) continue;
            // Paints over the cursor cell, so that no cursor is left behind in the field.
            mark_field(colour_role::table_current_field);
            if (leave == key::esc) return false;
            queue_.push_front(leave);
            return true;
        }
    }

    void keep_visible(int position) {
        if (position < offset_) offset_ = position;
        else if (position >= offset_ + visible_width()) offset_ = position - visible_width() + 1;
        else return;
        draw_rows();
    }

    void draw_editing(int cursor) {
        mark_field(colour_role::table_current_field);
        const int position = field_start() + cursor;
        print_at(x_ + 1 + position - offset_, row_screen(line_), std::string(1, row(line_)[position]),
                 colour_role::table_edit_cursor);
    }

    // What a key does in the field being edited: 0 while editing goes on,
    // else the key the main loop acts on.
    int edit_key(int code, int start, int width, int& cursor) {
        std::string& text = row(line_);
        // Each change below keeps the field's width, and with it the bars and all later columns of
        // the row, in place.
        const int last = start + width - 1;
        if (printable(code)) {
            // Typing pushes the field's last cell out, so that cell must be blank; a full field
            // only beeps.
            if (text[last] != ' ') {
                beep();
                return 0;
            }
            text.erase(last, 1);
            text.insert(text.begin() + start + cursor, static_cast<char>(code));
            cursor = std::min(cursor + 1, width - 1);
            changed_ = true;
            return 0;
        }
        switch (code) {
        case key::del: delete_at(text, start + cursor, last); return 0;
        case key::backspace:
            if (cursor > 0) delete_at(text, start + --cursor, last);
            return 0;
        case ctrl::c:
            // Clears from the cursor to the field's end. The text goes to cut_, apart from the row
            // clipboard, so deleting a row doesn't lose it.
            cut_ = text.substr(start + cursor, width - cursor);
            std::fill(text.begin() + start + cursor, text.begin() + last + 1, ' ');
            changed_ = true;
            return 0;
        case ctrl::r: {
            // Overwrites rather than inserts, and only as far as the field goes: at cursor 7 of a
            // field 10 wide, a cut text of 5 characters gives 3.
            const int length = std::min(static_cast<int>(cut_.size()), width - cursor);
            text.replace(start + cursor, length, cut_.substr(0, length));
            changed_ = true;
            return 0;
        }
        case key::home: cursor = 0; return 0;
        case key::end: cursor = width - 1; return 0;
        case key::right:
            if (cursor < width - 1) ++cursor;
            else return key::right;
            return 0;
        case key::left:
            if (cursor > 0) --cursor;
            else return key::left;
            return 0;
        case ctrl::a:
        // Stored as a position in the row, not in the field, as search() counts that way.
        case ctrl::f: search_from_ = start + cursor; return code;
        case key::mouse: return edit_click(start, width, cursor);
        default: return code;
        }
    }

    void delete_at(std::string& text, int position, int last) {
        text.erase(position, 1);
        // After the erasure, index last holds what followed the field, normally its bar; the blank
        // goes in before it and moves it back to its place.
        text.insert(text.begin() + last, ' ');
        changed_ = true;
    }

    int edit_click(int start, int width, int& cursor) {
        const int column = term.mouse.column, screen_row = term.mouse.row;
        // A button does what its key does, within the field if edit_key knows the key, else by
        // leaving it. No button carries key::mouse, so this doesn't call itself again.
        if (const int pressed = button_at(column, screen_row)) return edit_key(pressed, start, width, cursor);
        const int position = offset_ + column - x_ - 1;
        if (screen_row == row_screen(line_) && position >= start && position < start + width) {
            cursor = position - start;
            return 0;
        }
        // A click on another field or row leaves editing, and click() then reads the same
        // term.mouse. Clicks outside the rows are ignored.
        return inside_rows(column, screen_row) ? key::mouse : 0;
    }

    // --- Mouse, zoom, size ----------------------------------------------------------

    void click() {
        const int column = term.mouse.column, screen_row = term.mouse.row;
        if (const int pressed = button_at(column, screen_row)) {
            // Put at the front so that it runs before the editing command the main loop adds at
            // the back.
            queue_.push_front(pressed);
            return;
        }
        if (!inside_rows(column, screen_row)) return;
        // The reverse of row_screen(); blank lines below the last row give numbers above
        // row_count() and are ignored.
        const int line = top_ + screen_row - (y_ + 3);
        if (line > row_count()) return;
        const int position = offset_ + column - x_ - 1;
        for (int k = 0; k < static_cast<int>(fields_.size()); ++k)
            if (position <= fields_[k].second) {
                field_ = k;
                break;
            }
        move_to(line);
    }

    void zoom() {
        std::string text = row(line_).substr(field_start(), field_end() - field_start());
        // Fits the read-only window to the text alone; nothing is written back in that mode, so
        // the lost blanks don't matter.
        if (read_only_) trim(text);
        if (text.empty()) return beep();
        if (ZoomWindow(text, read_only_).run() && !read_only_) {
            // The zoom window kept the text's length, so this covers the field's cells exactly.
            row(line_).replace(field_start(), text.size(), text);
            changed_ = true;
        }
        draw_rows();
    }

    void resize() {
        if (read_only_) return;
        std::string& header = table_.header;
        const int start = field_start(), end = field_end();
        // Only a column whose header ends with "<" just before its bar can be resized.
        if (end - 1 < start || header[end - 1] != '<') return;
        const int width = end - start;
        // The header's "<" stays: the header needs its title and one more cell.
        int smallest = used_width(header, start, end - 1) + 1;
        // No row may lose a character, so the widest content sets the lower limit.
        for (const std::string& text : table_.rows) smallest = std::max(smallest, used_width(text, start, end));
        // Lets the whole header grow to text_limit: a field of 10 in a header of 100 may become 10
        // + 2047 - 100 = 1957 wide.
        const int largest = width + text_limit - static_cast<int>(header.size());
        int wanted = width;
        const std::string prompt = format_text(" MIN=%d, MAX=%d, current size: ", smallest, largest);
        const bool answered = read_int(x_ + 1, y_ + 1, prompt, wanted, true);
        if (answered && wanted >= smallest && wanted <= largest && wanted != width) {
            auto change = [&](std::string& text) {
                // Narrowing removes the field's last cells, which smallest has shown to be blank
                // in the rows; widening puts blanks before the closing bar.
                if (wanted < width) text.erase(start + wanted, width - wanted);
                else text.insert(end, wanted - width, ' ');
            };
            change(header);
            for (std::string& text : table_.rows) change(text);
            // The clipboard has to follow, or a row inserted later would have its bars in the old
            // places.
            change(clipboard_);
            // Widening leaves the old "<" inside the field, while narrowing has already cut it
            // off. For "Name   <|" and a new width of 10, cell 7 is blanked and cell 9 gets the
            // mark.
            if (wanted > width) header[end - 1] = ' ';
            header[start + wanted - 1] = '<';
            // The field positions behind the resized column have moved, so they are read anew
            // before show_field uses them.
            fields_ = header_fields(header);
            changed_ = true;
            show_field();
        }
        draw_all();
    }

    int x_, y_, x2_ = 0, bottom_ = 0, height_ = 0;
    Table& table_;
    std::string help_, error_;
    bool read_only_;
    std::vector<std::pair<int, int>> fields_;
    // line_ and top_ count rows from 1, with line_ 0 for an empty table; field_ is an index from
    // 0, and offset_ is the number of text columns hidden on the left.
    int line_ = 0, top_ = 1, field_ = 0, offset_ = 0;
    int search_from_ = -1;  // where a search asked for inside a field starts
    std::string clipboard_, cut_;
    bool changed_ = false;
    std::deque<int> queue_;
    std::vector<PlacedButton> buttons_;
    SavedRect saved_;
};

}  // namespace

// The editor lives for this one call, so its clipboard and cut text end with it, while the search
// text stays. Esc doesn't undo anything: the table already holds the edits.
int edittab(int x, int y, Table& table, const EditorStart& start, const std::string& help_name, bool read_only) {
    return TableEditor(x, y, table, start, help_name, read_only).run();
}
