// The menu engine and the menu with help and session hot keys.
#include "terminal/menus.h"

#include <cstdlib>

#include "terminal/dialogs.h"
#include "terminal/viewer.h"

namespace {

// The engine's state for one call.
struct MenuRun {
    // x, y is the top-left corner of the frame; w and h measure the inside, so the frame ends at x
    // + w + 1 and y + h + 1. n counts the items of the whole menu.
    int x, y, w, n, h, pages;
    // page and line count from 1; m is the number of items on the current page, less than h on a
    // short last page and 0 for an empty menu.
    int page = 1, line = 1, m = 0;
    const std::string& items;
    const MenuKeys* keys;
    std::array<int, 11> boundaries{};  // left boundary of each key on the hot-key line, then the end

    // Skips the width byte at the front: with w = 22, item 2 starts at index 23.
    std::string item(int k) const { return items.substr(static_cast<std::size_t>((k - 1) * w + 1), w); }
    int position() const { return (page - 1) * h + line; }
    void show_line(ColourPair colours) const {
        if (m > 0) print_at(x + 1, y + line, item(position()), colours);
    }
};

// A key appears on the hot-key line only when it has both a name and an action.
bool key_counts(const MenuKeys& keys, int i) { return !keys.names[i].empty() && keys.actions[i] != nullptr; }

void draw_hot_key_line(MenuRun& run) {
    const int R = scr_rows();
    print_at(1, R, "", colour_role::screen);
    clear_eol();
    // The sum serves only to centre the line, with 4 columns for a label such as " F1-". Help and
    // Manual alone give 18, so the line starts at column 31.
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        if (key_counts(*run.keys, i)) sum += static_cast<int>(run.keys->names[i].size()) + 4;
    goto_xy(std::max(1, (80 - sum) / 2), R);
    for (int i = 0; i < 10; ++i) {
        // Taken before the skip, so an unused key gets the same boundary as the key after it and
        // no mouse column can fall between the two.
        run.boundaries[i] = where_x();
        if (!key_counts(*run.keys, i)) continue;
        print_at(where_x(), R, " F" + std::to_string(i + 1) + "-", colour_role::hot_key_label);
        print_at(where_x(), R, run.keys->names[i], colour_role::hot_key_name);
    }
    run.boundaries[10] = where_x();
}

void draw_page(MenuRun& run) {
    set_colors(colour_role::menu);
    draw_box(run.x, run.y, run.x + run.w + 1, run.y + 1 + run.h);
    print_at(run.x + 1, run.y, "*", colour_role::menu_close_mark);
    if (run.page > 1) print_at(run.x + run.w - 2, run.y, "PgUp", colour_role::menu_page_mark);
    if (run.page < run.pages) print_at(run.x + run.w - 2, run.y + 1 + run.h, "PgDn", colour_role::menu_page_mark);
    run.m = 0;
    for (int j = 1; j <= run.h; ++j) {
        int k = (run.page - 1) * run.h + j;
        bool present = (k - 1) * run.w + 1 < static_cast<int>(run.items.size());
        if (present) ++run.m;
        print_at(run.x + 1, run.y + j, present ? run.item(k) : std::string(run.w, ' '), colour_role::menu);
    }
    if (run.line > run.m) run.line = run.m;
    run.show_line(colour_role::menu_current_item);
}

void move(MenuRun& run, int step) {
    run.show_line(colour_role::menu);
    run.line += step;
    if (run.line < 1) run.line = run.m;
    if (run.line > run.m) run.line = 1;
    run.show_line(colour_role::menu_current_item);
}

void turn_page(MenuRun& run, int direction) {
    int page = run.page + direction;
    if (page < 1 || page > run.pages) {
        beep();
        return;
    }
    run.page = page;
    draw_page(run);
}

// Runs the action with the hot-key line blanked and the close mark hidden, then puts both back.
// The item list is not redrawn here, so an action has to leave the menu's area as it found it.
void run_hot_key(MenuRun& run, int index) {
    const int R = scr_rows();
    SavedRect hot_line = save_rect(1, R, scr_cols(), R);
    print_at(run.x + 1, run.y, std::string(1, frame::top), colour_role::menu);  // the menu is inactive
    print_at(1, R, "", colour_role::screen);
    clear_eol();
    run.keys->actions[index](run.position());
    restore_rect(hot_line);
    print_at(run.x + 1, run.y, "*", colour_role::menu_close_mark);
}

// Maps a left-button release to the key it stands for (0 when it means nothing).
int mouse_key(const MenuRun& run) {
    const MouseEvent& mouse = term.mouse;
    const int cx = mouse.column, cy = mouse.row;
    // The boundaries are filled in only when the menu has keys.
    if (run.keys && cy == scr_rows()) {
        for (int i = 0; i < 10; ++i)
            if (cx > run.boundaries[i] && cx < run.boundaries[i + 1]) return i == 9 ? '0' : '1' + i;
    }
    if (cx < run.x || cx > run.x + run.w + 1 || cy < run.y || cy > run.y + run.h + 1) return key::none;
    const int dy = cy - run.y;
    if (dy == 0 && cx - run.x < 4) return key::esc;
    // Gives only the direction; menu_select works out the distance from the mouse row and passes
    // it on as the step.
    if (dy > 0 && dy < run.h + 1 && dy != run.line) return dy > run.line ? key::down : key::up;
    if (run.x + run.w + 1 - cx < 4) {
        if (dy == 0) return key::pgup;
        if (dy == run.h + 1) return key::pgdn;
    }
    // A click on the line already highlighted chooses it, so another item takes one click to reach
    // and a second to choose.
    if (dy == run.line) return key::enter;
    return key::none;
}

// F1 to F10 and the digits 1 to 9 and 0 both map to indices 0 to 9; mouse_key relies on the digits
// to report a click on the hot-key line.
int hot_key_index(int code) {
    if (key::is_function(code)) return key::function_number(code) - 1;
    if (code >= '1' && code <= '9') return code - '1';
    if (code == '0') return 9;
    return -1;
}

}  // namespace

void menu_select(int x, int y, const std::string& title, const std::string& items, const MenuKeys* keys,
                 SavedRect& saved, int& position) {
    const int R = scr_rows();
    const int fg = current_fg(), bg = current_bg();
    const int w = items.empty() ? 1 : static_cast<unsigned char>(items[0]);
    // The division drops the width byte: 67 characters at width 22 give 3 items.
    const int n = static_cast<int>(items.size()) / w;
    int h = n;
    // Keeps the lower frame at row R - 2 or above. With R = 26 and y = 11, 30 items get h = 12 and
    // 3 pages.
    if (y + 1 + n > R - 2) h = R - y - 3;
    MenuRun run{x, y, w, n, h, h > 0 ? (n - 1) / h + 1 : 1, 1, 1, 0, items, keys, {}};

    if (keys) draw_hot_key_line(run);
    position = std::abs(position);

    if (!title.empty() && y != 1) {
        // An area the caller already holds is kept, so what it restores later is the screen from
        // before the menu was first drawn.
        if (saved.empty()) saved = save_rect(x, y - 1, x + w + 1, y + 2);
        std::string line = title.substr(0, static_cast<std::size_t>(w + 2));
        line.insert(0, static_cast<std::size_t>((w + 2 - static_cast<int>(line.size())) / 2), ' ');
        line.resize(static_cast<std::size_t>(w + 2), ' ');
        print_at(x, y - 1, line, colour_role::menu_title);
    } else if (saved.empty()) {
        saved = save_rect(x, y, x + w + 1, y + 2);
    }
    // The rows below the first three are kept apart from saved, because Enter gives them back at
    // once while the box with the chosen item stays. Both saves must come before draw_page.
    SavedRect list_area = save_rect(x, y + 3, x + w + 1, y + 1 + h);

    if (position >= 1 && position <= run.pages * h) {
        run.line = (position - 1) % h + 1;
        run.page = (position - 1) / h + 1;
    }
    draw_page(run);

    for (int step = 1;; step = 1) {
        int code = get_key();
        // An empty menu leaves on whatever key comes first; this also keeps Enter from asking for
        // an item that does not exist.
        if (run.m == 0) code = key::esc;
        if (code == key::mouse) {
            code = mouse_key(run);
            int dy = term.mouse.row - y;
            if (code == key::up || code == key::down) step = std::abs(dy - run.line);
        }
        // Left and right walk through the items across page borders, whereas up and down wrap
        // within the page.
        if (code == key::left) code = run.line == 1 ? key::pgup : key::up;
        if (code == key::right) code = run.line == run.m ? key::pgdn : key::down;

        if (code == key::up) {
            move(run, -step);
        } else if (code == key::down) {
            move(run, step);
        } else if (code == key::pgup) {
            turn_page(run, -1);
        } else if (code == key::pgdn) {
            turn_page(run, +1);
        } else if (code == key::enter) {
            // Shrinks the menu to a three-row box showing the chosen item. That box stays on the
            // screen until the caller restores saved.
            set_colors(colour_role::menu);
            draw_box(x, y, x + w + 1, y + 2);
            restore_rect(list_area);
            print_at(x + 1, y + 1, run.item(run.position()), colour_role::menu_current_item);
            position = run.position();
            print_at(1, R, "", colour_role::screen);
            clear_eol();
            return;
        } else if (code == key::esc || code == key::backspace) {
            restore_rect(saved);
            restore_rect(list_area);
            set_colors(fg, bg);
            goto_xy(1, R);
            clear_eol();
            position = 0;
            return;
        } else if (int index = hot_key_index(code); keys && index >= 0 && keys->actions[index]) {
            run_hot_key(run, index);
        }
    }
}

// function_key must be 3 to 10, as F1 and F2 are fixed by menu_help; F3 is entry 0 of the table.
HotKey& hot_key(int function_key) { return term.hot_key_table[function_key - 3]; }

void menu_help(int x, int y, const std::string& title, const std::string& items, const std::string& help_name,
               SavedRect& saved, int& position) {
    // The help action reads term.help_name when it is pressed, so the name is set for the length
    // of this menu and the outer menu's name put back afterwards.
    const std::string outer_help = term.help_name;
    term.help_name = help_name;

    MenuKeys keys;
    keys.names[0] = "Help";
    keys.actions[0] = [](int item) {
        std::string name = term.help_name;
        // A trailing * stands for the current item: a name "abc*" on item 3 shows "abc3".
        if (!name.empty() && name.back() == '*') name = name.substr(0, name.size() - 1) + std::to_string(item);
        if (name.empty() || !show_help(name)) message_box(10, 10, "Help is absent$");
    };
    keys.names[1] = "Manual";
    keys.actions[1] = [](int) {
        if (!show_help("man")) message_box(10, 10, "Help is absent$");
    };
    // The session keys are copied on entry, so a change to the table shows from the next menu_help
    // call on.
    for (int i = 0; i < 8; ++i) {
        keys.names[i + 2] = term.hot_key_table[i].name;
        keys.actions[i + 2] = term.hot_key_table[i].action;
    }
    menu_select(x, y, title, items, &keys, saved, position);
    term.help_name = outer_help;
}

// Builds the string menu_select takes: one byte of width, then each name cut or padded to it. At
// width 14, " scriptsize" gets three blanks. The width is read back as an unsigned char, so it
// must be 1 to 255.
std::string menu_items(int width, const std::vector<std::string>& names) {
    std::string items(1, static_cast<char>(width));
    for (std::string name : names) {
        name.resize(static_cast<std::size_t>(width), ' ');
        items += name;
    }
    return items;
}
