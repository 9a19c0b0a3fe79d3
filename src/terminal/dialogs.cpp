// Boxes, questions, the line editor, prompted input and the progress bar.
#include "terminal/dialogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <vector>

#include "terminal/screen.h"
#include "terminal/terminal_state.h"

namespace {

// Starts with one empty piece, so k separators give k + 1 pieces and a text ending in "$" ends in
// an empty one. text_box counts its rows on this.
std::vector<std::string> split_pieces(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '$') pieces.emplace_back();
        else pieces.back() += c;
    }
    return pieces;
}

// Takes the colours when constructed and puts them back when the scope ends, so functions that
// return from several places need no restore of their own.
struct ColourGuard {
    int fg = current_fg(), bg = current_bg();
    ~ColourGuard() { set_colors(fg, bg); }
};

// A mouse release inside the frame ends the wait; on the bottom border its
// left half says "Y" and its right half "N".
int mouse_answer(int x, int y, int x2, int y2) {
    const MouseEvent& m = term.mouse;
    if (m.column < x || m.column > x2 || m.row < y || m.row > y2) return key::none;
    if (m.row != y2) return key::mouse;
    // The middle column itself counts as neither half: with x = 10 and x2 = 20, column 14 gives
    // 'Y', 16 gives 'N' and 15 gives key::mouse.
    int middle = (x + x2) / 2;
    return m.column < middle ? 'Y' : m.column > middle ? 'N' : key::mouse;
}

bool is_printable(int code) { return code >= 32 && code <= 127; }

bool ends_editing(int code) {
    return code == key::enter || code == key::up || code == key::down || code == key::pgup || code == key::pgdn ||
           code == key::f1;
}

// The field on the screen: text in yellow on black, the cursor cell black on white.
void show_field(const std::string& field, int column, int row, int width, int position) {
    // Leaves the field colours set; edit_line's ColourGuard restores the caller's.
    set_colors(colour_role::input_field);
    goto_xy(column, row);
    std::string padded = field;
    // The padding wipes cells left by a longer text and gives the cursor a blank to stand on when
    // it is just past the last character.
    padded.resize(static_cast<std::size_t>(width), ' ');
    scr_print(padded);
    // position counts from 1; 0 draws the field without a cursor, as edit_line does on leaving.
    if (position > 0) {
        set_colors(colour_role::page);
        goto_xy(column + position - 1, row);
        scr_print(std::string(1, padded[static_cast<std::size_t>(position - 1)]));
        set_colors(colour_role::input_field);
    }
}

// The common prompted input: accept(field) says whether the trimmed text is a value.
int read_value(const std::string& prompt, int x, int y, std::string& field, int width,
               const std::function<bool(const std::string&)>& accept, bool erase) {
    ColourGuard colours;
    SavedRect saved = save_rect(x, y, scr_cols(), y);
    set_colors(colour_role::prompt);
    goto_xy(x, y);
    scr_print(prompt);
    // Taken after the prompt is printed, so every new round of editing starts at the same column.
    int start = where_x();
    for (;;) {
        goto_xy(start, y);
        int code = edit_line(field, 1, width);
        if (code == key::esc) {
            restore_rect(saved);
            return 0;
        }
        // Arrows, page keys and F1 also end edit_line, but here they only reopen it with the text
        // as typed so far.
        if (code != key::enter) continue;
        trim(field);
        if (accept(field)) break;
        message_box(10, 10, " incorrect number $");
    }
    if (erase) restore_rect(saved);
    return 1;
}

std::string shown_value(double v) { char t[64]; std::snprintf(t, sizeof t, "%lg", v); return t; }
std::string shown_value(int v) { return std::to_string(v); }
std::string shown_value(long v) { return std::to_string(v); }

// Numbers are shown with "%lg", "%d" or "%ld" and read by their leading numeric part.
template <typename Number>
int read_number(int x, int y, const std::string& prompt, Number& target, bool erase, const char* format) {
    std::string field = shown_value(target);
    // edit_line keeps width - 1 characters, so the extra cell saves the shown value from being
    // cut: a long of 20 characters gets width 21, a short one 15.
    int width = std::max(15, static_cast<int>(field.size()) + 1);
    Number value{};
    // "12abc" is accepted as 12; "abc" converts nothing and an empty field gives EOF, so both are
    // refused.
    auto accept = [&](const std::string& t) { return std::sscanf(t.c_str(), format, &value) == 1; };
    if (!read_value(prompt, x, y, field, width, accept, erase)) return 0;
    target = value;
    return 1;
}

}  // namespace

int text_box(int x, int y, const std::string& text) {
    int cursor_x = where_x(), cursor_y = where_y();
    std::vector<std::string> pieces = split_pieces(text);
    int k = static_cast<int>(pieces.size()) - 1;
    std::size_t longest = 0;
    for (const std::string& p : pieces) longest = std::max(longest, p.size());
    // For " incorrect number $Press any key " at 10, 10 the longest piece has 18 characters and k
    // is 1, so x2 = 10 + 18 + 5 = 33 and y2 = 12.
    int x2 = x + static_cast<int>(longest) + 1 + 4, y2 = y + k + 1;

    SavedRect saved = save_rect(x, y, x2, y2);
    draw_box(x, y, x2, y2);
    beep();
    int row = y;
    for (const std::string& piece : pieces) {
        // An empty piece takes no row, so a text ending in "$" leaves the bottom border without
        // words.
        if (piece.empty()) continue;
        ++row;
        int e = (x2 - x - static_cast<int>(piece.size())) / 2;
        if (row == y2) {
            goto_xy(x + e + 1, row);
            scr_print(piece);
        } else {
            // Inner rows are written over their full inside width; the bottom piece is written
            // alone, so the frame stays visible on both sides of it.
            std::string line(static_cast<std::size_t>(x2 - x - 1), ' ');
            line.replace(static_cast<std::size_t>(e), piece.size(), piece);
            goto_xy(x + 1, row);
            scr_print(line);
        }
    }

    // In blind mode nobody is asked and this 'Y' is the answer.
    int answer = 'Y';
    if (!term.blind) {
        for (;;) {
            answer = get_key();
            if (answer == key::none) continue;  // a key script ran out: the keyboard takes over
            if (answer != key::mouse) break;
            // A click outside the frame comes back as key::none and the wait goes on.
            answer = mouse_answer(x, y, x2, y2);
            if (answer != key::none) break;
        }
    }
    restore_rect(saved);
    goto_xy(cursor_x, cursor_y);
    return answer;
}

void message_box(int x, int y, const std::string& text) {
    ColourGuard colours;
    set_colors(colour_role::message);
    text_box(x, y, text + "Press any key ");
}

int ask_yes_no(int x, int y, const std::string& question) {
    if (term.blind) return 1;
    ColourGuard colours;
    set_colors(colour_role::question);
    // Any other key, or a click that names neither half, brings the question up again.
    for (;;) {
        int answer = text_box(x, y, question + "( Y / N ?) ");
        if (answer == 'Y' || answer == 'y') return 1;
        if (answer == 'N' || answer == 'n') return 0;
    }
}

int yes_no_here() {
    int column = where_x(), row = where_y();
    scr_print(" Y/N ?");
    for (;;) {
        beep();
        int answer = get_key();
        if (answer < 0) continue;
        if (answer == 'Y' || answer == 'y' || answer == 'N' || answer == 'n') {
            goto_xy(column, row);
            // Six blanks cover exactly the six characters of " Y/N ?".
            scr_print("      ");
            return answer == 'Y' || answer == 'y';
        }
    }
}

int edit_line(std::string& field, int position, int width) {
    ColourGuard colours;
    // Copied before the cut to width - 1, so Esc brings back even the characters that did not fit.
    const std::string original = field;
    if (static_cast<int>(field.size()) >= width) field.resize(static_cast<std::size_t>(std::max(0, width - 1)));
    const int column = where_x(), row = where_y();
    auto clamp = [&] { position = std::clamp(position, 1, static_cast<int>(field.size()) + 1); };
    clamp();
    show_field(field, column, row, width, position);

    // A printable character typed first replaces the whole text; any other first key, such as an
    // arrow, keeps it for editing.
    bool first_key = true;
    for (;;) {
        int code = get_key();
        if (ends_editing(code) || code == key::esc) {
            if (code == key::esc) field = original;
            show_field(field, column, row, width, 0);
            return code;
        }
        if (is_printable(code) && position < width) {
            if (first_key) {
                field = std::string(1, static_cast<char>(code));
                position = 2;
            } else {
                // In a full field the last character drops off to make room. As position is below
                // width, the insertion point is still within the shortened text.
                if (static_cast<int>(field.size()) >= width - 1) field.pop_back();
                field.insert(static_cast<std::size_t>(position - 1), 1, static_cast<char>(code));
                ++position;
            }
        } else if (code == key::backspace) {
            // From position 3 this goes to 2 and erases index 1, the character left of the cursor.
            if (position >= 2) field.erase(static_cast<std::size_t>(--position - 1), 1);
        } else if (code == key::del) {
            if (position <= static_cast<int>(field.size())) field.erase(static_cast<std::size_t>(position - 1), 1);
        } else if (code == key::left) {
            --position;
        } else if (code == key::right) {
            ++position;
        } else if (code == key::home) {
            position = 1;
        } else if (code == key::end) {
            position = static_cast<int>(field.size()) + 1;
        } else if (code == key::tab) {
            // position, counted from 1, is the index just after the cursor, so a comma under it is
            // passed over. In "ab,cd" Tab goes from 1 to 3, onto the comma, and then back to 1.
            std::size_t comma = field.find(',', static_cast<std::size_t>(position));
            position = comma == std::string::npos ? 1 : static_cast<int>(comma) + 1;
        } else if (code == key::mouse && term.mouse.left == 2 && term.mouse.row == row) {
            position = term.mouse.column - column + 1;
        }
        first_key = false;
        // The moves above may step outside the text, as may a click beyond its end; this brings
        // position back to 1 up to size + 1 before it is used as an index.
        clamp();
        show_field(field, column, row, width, position);
    }
}

// The format must fit the target's type, since read_number passes it to sscanf with a pointer to a
// value of that type.
int read_double(int x, int y, const std::string& prompt, double& target, bool erase) {
    return read_number(x, y, prompt, target, erase, "%lf");
}

int read_int(int x, int y, const std::string& prompt, int& target, bool erase) {
    return read_number(x, y, prompt, target, erase, "%d");
}

int read_long(int x, int y, const std::string& prompt, long& target, bool erase) {
    return read_number(x, y, prompt, target, erase, "%ld");
}

// Every text is accepted, an empty one too, and buffer itself is edited and trimmed.
int read_text(int x, int y, const std::string& prompt, std::string& buffer, int width, bool erase) {
    return read_value(prompt, x, y, buffer, width, [](const std::string&) { return true; }, erase);
}

int fill_placeholder(std::string& text, const std::string& placeholder, const char* format, ...) {
    std::size_t at = text.find(placeholder);
    if (at == std::string::npos) return -2;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string value = buffer;
    // "7" for a placeholder of four characters becomes "7" and three blanks, so what follows keeps
    // its column. A longer value overwrites what follows instead of pushing it along.
    if (value.size() < placeholder.size()) value.resize(placeholder.size(), ' ');
    // A value running past the end lengthens the text first, so the replacement covers exactly its
    // own length.
    if (at + value.size() > text.size()) text.resize(at + value.size(), ' ');
    text.replace(at, value.size(), value);
    return 0;
}

void not_available_yet(const std::string& what) { message_box(10, 10, " " + what + "$ is not available yet.$"); }

int progress_bar(long done, long total) {
    ColourGuard colours;
    int cursor_x = where_x(), cursor_y = where_y();
    ProgressBarState& bar = term.progress;
    int interrupted = 0;
    if (done == 0) {
        // Row and fill column are kept in term.progress, because later calls continue the bar from
        // there.
        bar.row = scr_rows();
        bar.fill_column = 15;
        set_colors(colour_role::progress_bar);
        goto_xy(15, bar.row);
        scr_print(std::string(50, ' '));
    } else {
        if (bar.fill_column < 15 || bar.fill_column > 65) bar.fill_column = 15;
        // With done = 30 and total = 200 the target is 30 * 50 / 200 + 15 = 22, so columns 15 to
        // 21 are filled. 65 is the column after the last cell.
        long long target = total > 0 ? static_cast<long long>(done) * 50 / total + 15 : 65;
        target = std::min<long long>(target, 65);
        set_colors(colour_role::progress_bar);
        goto_xy(bar.fill_column, bar.row);
        while (where_x() < target) scr_print("X");
        // The keyboard is asked only when the bar has moved, so calls that add no cell return 0.
        if (target != bar.fill_column) {
            bar.fill_column = static_cast<int>(target);
            interrupted = escape_pressed() ? 1 : 0;
        }
        // The finished bar is wiped with its whole row, in the prompt colours.
        if (done >= total) {
            set_colors(colour_role::prompt);
            goto_xy(1, bar.row);
            clear_eol();
        }
    }
    goto_xy(cursor_x, cursor_y);
    return interrupted;
}
