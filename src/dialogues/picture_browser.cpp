// The picture browser: the grid, the pages, the bars, the keys and the mouse.
#include "dialogues/picture_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/graphics.h"
#include "terminal/keys.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#include "terminal/viewer.h"

namespace {

// Runs a loop that draws a page of numbered pictures, reads one key or click and applies it, until
// Esc ends it. The current picture number is the main state: the page shown is worked out from it,
// so moving the number past a page edge turns the page. Drawing must come before input is handled,
// because it computes the grid and the screen positions of the bar words that clicks are matched
// against. Clicks on bar words become key codes and take the same path as typed keys, while clicks
// on pictures change the current number directly.
const char* const key_line = "F1-Help,F2-Man,PgUp,PgDn,Home,End,# ,Esc";
// The keys of the words of the key line, in order.
constexpr int key_line_keys[] = {key::f1, key::f2, key::pgup, key::pgdn, key::home, key::end, '#', key::esc};

// A word of a bar: its text and where it starts and ends on the screen.
struct BarWord {
    std::string text;
    // Pixel range with left included and right excluded; both stay 0 until place_words has run.
    int left = 0, right = 0;
};

// Blanks stay in the words, because place_words measures them to match the drawn bar. The last
// word is added even when empty, so an empty text gives one empty word.
std::vector<BarWord> split_words(const std::string& text) {
    std::vector<BarWord> words;
    std::string word;
    for (char c : text) {
        if (c == ',' || c == ';') {
            words.push_back({word});
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back({word});
    return words;
}

// Lays the words out from x, one separator's width apart, as the bar shows them.
void place_words(std::vector<BarWord>& words, int x) {
    // A semicolon is given the width of a comma too, so the ranges fit the drawn text where both
    // are equally wide.
    const int separator = text_width(",");
    for (BarWord& w : words) {
        w.left = x;
        w.right = x + text_width(w.text);
        x = w.right + separator;
    }
}

// Gives the index of the word, or -1 when x falls on a separator or beyond the words.
int word_under(const std::vector<BarWord>& words, int x) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (x >= words[i].left && x < words[i].right) return static_cast<int>(i);
    return -1;
}

// Collects the capitals in bar order: "Delete,eXit" gives "DX". The cast is needed because isupper
// is undefined for negative char values.
std::string command_letters(const std::vector<BarWord>& words) {
    std::string letters;
    for (const BarWord& w : words)
        for (char c : w.text)
            if (std::isupper(static_cast<unsigned char>(c))) letters += c;
    return letters;
}

class Browser {
public:
    // Keeps a reference to b, which must outlive the browser; the command bar is split and its
    // letters collected once here.
    Browser(const PictureBrowser& b, int current) : b_(b), current_(current) {
        commands_ = split_words(b.commands);
        keys_ = split_words(key_line);
        letters_ = command_letters(commands_);
    }

    int run() {
        saved_ = save_rect(1, 1, scr_cols(), scr_rows());
        // The caller's starting number may be out of range, and draw derives the page from it.
        clamp();
        for (;;) {
            draw();
            int code = get_key();
            if (code == key::mouse) code = mouse_key();
            // Tested after the mouse conversion, so that a click on the word Esc leaves the loop
            // too.
            if (code == key::esc) break;
            act(code);
        }
        scr_clear(colour_role::screen);
        restore_rect(saved_);
        return current_;
    }

private:
    int max_x() const { return graph_max_x(); }
    int max_y() const { return graph_max_y(); }

    // With no pictures the number becomes 1, not 0, so page_start still gives 1 and draw shows an
    // empty grid.
    void clamp() { current_ = std::clamp(current_, 1, std::max(1, b_.count)); }

    // Integer division finds the page: with 12 pictures a page, picture 15 gives 14 / 12 = 1, so
    // the page starts at 13.
    int page_start() const { return (current_ - 1) / layout_.per_page() * layout_.per_page() + 1; }

    // The top-left corner of the grid cell of the picture at this place of the page.
    std::pair<int, int> grid_cell(int place) const {
        // Places count from 0 along the rows: with 5 columns, place 7 is column 2 of row 1.
        return {1 + place % layout_.columns * layout_.pitch_x, layout_.bar_height + place / layout_.columns * layout_.pitch_y};
    }

    void draw() {
        // Recomputed on each draw, so the grid follows the present screen size; page_start,
        // grid_cell and the bars depend on it.
        layout_ = browser_layout(b_.cell_width, b_.cell_height);
        scr_clear(colour_role::page);
        set_colors(colour_role::page);
        bar(0, 0, max_x(), max_y());
        draw_bars();
        draw_grid();
        const int first = page_start();
        for (int place = 0; place < layout_.per_page() && first + place <= b_.count; ++place) {
            const auto [x, y] = grid_cell(place);
            set_colors(colour_role::page);
            set_line_style(line_style::solid, 1);
            // The pitch can exceed the picture size, so half of the difference on each side
            // centres the picture in its cell.
            b_.draw(first + place, x + (layout_.pitch_x - b_.cell_width) / 2, y + (layout_.pitch_y - b_.cell_height) / 2);
            if (first + place == current_) {
                // Set again because the draw callback may have changed the colours and the line
                // style.
                set_colors(colour_role::page);
                set_line_style(line_style::solid, 1);
                // The inset keeps the frame of the current picture clear of the grid lines, which
                // run at x and x + pitch_x.
                rectangle(x + 2, y + 2, x + layout_.pitch_x - 3, y + layout_.pitch_y - 3);
            }
        }
        set_line_style(line_style::solid, 1);
    }

    void draw_bars() {
        const int t = layout_.bar_height;
        set_colors(colour_role::prompt);
        bar(0, 0, max_x(), t - 1);
        bar(0, max_y() - t + 1, max_x(), max_y());
        set_text_align(0, 2);
        out_text_xy(2, 1, b_.commands);
        // Starts at the same x as the text just drawn; a different start would make clicks hit the
        // wrong words.
        place_words(commands_, 2);
        out_text_xy(2, max_y() - t + 2, key_line);
        place_words(keys_, 2);
        char counter[32];
        std::snprintf(counter, sizeof counter, "%d/%d ", current_, b_.count);
        set_text_align(2, 2);
        out_text_xy(max_x() - 1, 1, counter);
        set_text_align(0, 2);
    }

    void draw_grid() {
        set_colors(colour_role::page);
        set_line_style(line_style::solid, 1);
        // The ends come from whole pitches, not from the screen edge, since the pitch is rounded
        // down and some pixels may be left over.
        const int top = layout_.bar_height, bottom = top + layout_.rows * layout_.pitch_y;
        const int right = 1 + layout_.columns * layout_.pitch_x;
        for (int c = 0; c <= layout_.columns; ++c) line(1 + c * layout_.pitch_x, top, 1 + c * layout_.pitch_x, bottom);
        for (int r = 0; r <= layout_.rows; ++r) line(1, top + r * layout_.pitch_y, right, top + r * layout_.pitch_y);
    }

    // Returns the key that a clicked bar word stands for; a click on a picture selects it here and
    // returns key::none.
    int mouse_key() {
        const int x = term.mouse.x, y = term.mouse.y, t = layout_.bar_height;
        if (y < t) {
            const int i = word_under(commands_, x);
            if (i < 0) return key::none;
            // The first capital of the word is its command; a word without one does nothing.
            const std::string letters = command_letters({commands_[static_cast<std::size_t>(i)]});
            return letters.empty() ? key::none : letters[0];
        }
        if (y > max_y() - t) {
            const int i = word_under(keys_, x);
            return i < 0 || i >= static_cast<int>(std::size(key_line_keys)) ? key::none : key_line_keys[i];
        }
        const int column = (x - 1) / std::max(1, layout_.pitch_x), row = (y - t) / std::max(1, layout_.pitch_y);
        // x < 1 needs its own test, because division truncates toward zero and x = 0 could
        // otherwise count as column 0.
        if (x < 1 || column >= layout_.columns || row < 0 || row >= layout_.rows) return key::none;
        // On a page starting at 13 with 4 columns, row 1 and column 2 give 13 + 4 + 2 = 19. Cells
        // after the last picture leave the choice unchanged.
        const int picked = page_start() + row * layout_.columns + column;
        if (picked <= b_.count) current_ = picked;
        return key::none;
    }

    // The moves may overshoot either end; the clamp at the bottom brings them back, so PgDn on the
    // last page goes to the last picture.
    void act(int code) {
        const int page = layout_.per_page();
        switch (code) {
        case key::right: ++current_; break;
        case key::left: --current_; break;
        case key::down: current_ += layout_.columns; break;
        case key::up: current_ -= layout_.columns; break;
        case key::pgdn: current_ += page; break;
        case key::pgup: current_ -= page; break;
        case key::home: current_ = 1; break;
        case key::end: current_ = b_.count; break;
        case '#': read_int(10, 10, " New position = ", current_, true); break;
        case key::f1:
            if (!show_help(b_.help)) message_box(10, 10, "Help is absent$");
            break;
        case key::f2:
            if (!show_help("diagram")) message_box(10, 10, "Help is absent$");
            break;
        default:
            // The range test keeps codes outside one byte from being cut down to a char that might
            // match a command. Lower-case typing works too, as the letter is raised first.
            if (code > 0 && code < 256) {
                const char letter = static_cast<char>(std::toupper(code));
                if (letters_.find(letter) != std::string::npos && b_.command) b_.command(current_, letter);
            }
        }
        clamp();
    }

    const PictureBrowser& b_;
    int current_;
    std::vector<BarWord> commands_, keys_;
    std::string letters_;
    BrowserLayout layout_;
    SavedRect saved_;
};

}  // namespace

// Fits as many cells as the screen holds with 3 pixels to spare for each, then spreads the rest
// over the pitch: a width of 640 and cells of 100 give 635 / 103 = 6 columns with a pitch of 638 /
// 6 = 106. At least one column and row are kept, so per_page is never 0 here, even for a picture
// larger than the screen.
BrowserLayout browser_layout(int cell_width, int cell_height) {
    const int W = graph_max_x() + 1, H = graph_max_y() + 1;
    BrowserLayout l;
    l.bar_height = text_height("H") + 2;
    l.columns = std::max(1, (W - 2 - 3) / (cell_width + 3));
    l.rows = std::max(1, (H - 2 * l.bar_height - 3) / (cell_height + 3));
    l.pitch_x = (W - 2) / l.columns;
    l.pitch_y = (H - 2 * l.bar_height) / l.rows;
    return l;
}

int picture_browser(const PictureBrowser& browser, int current) { return Browser(browser, current).run(); }
