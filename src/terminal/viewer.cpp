// The help window and the file viewer.
#include "terminal/viewer.h"

#include <algorithm>
#include <new>
#include <vector>

#include "terminal/dialogs.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"

namespace {

// Lines of the file read so far; long lines wrap at the inner width.
class LazyLines {
public:
    LazyLines(std::FILE* file, int inner_width) : file_(file), width_(inner_width) {}

    // Whether line i (0-based) exists, reading forward as far as needed.
    bool has(std::size_t i) {
        while (lines_.size() <= i && !finished_) read_line();
        return i < lines_.size();
    }
    const std::string& operator[](std::size_t i) const { return lines_[i]; }
    std::size_t read_count() const { return lines_.size(); }

private:
    void read_line();
    void stop_reading() {
        finished_ = true;
        std::fseek(file_, 0, SEEK_END);
    }

    std::FILE* file_;
    int width_;
    std::vector<std::string> lines_;
    std::string rest_;  // what was read of a long line beyond the shown part
    bool finished_ = false;
};

// Where a line of more than width characters is broken: after the last word
// that still fits, or at the width itself when a single word is longer than
// the window.  text holds width + 1 characters, so a blank just after the
// width counts as a word's end.
std::size_t break_position(const std::string& text, std::size_t width) {
    const std::size_t blank = text.find_last_of(' ', width);
    if (blank == std::string::npos) return width;
    const std::size_t word_end = text.find_last_not_of(' ', blank);
    return word_end == std::string::npos ? width : word_end + 1;
}

// Reads at most width + 1 characters up to the end of the line; a line that
// goes on is broken between words and its rest, without the blanks at the
// break, continues as the next line.  A control character means a binary
// file: one line says so, reading ends.
void LazyLines::read_line() {
    std::string text = std::move(rest_);
    rest_.clear();
    bool line_feed = false;
    int c = 0;
    while (static_cast<int>(text.size()) < width_ + 1 && (c = std::getc(file_)) != EOF) {
        if (c == '\n') {
            line_feed = true;
            break;
        }
        text += static_cast<char>(c);
    }
    if (text.empty() && !line_feed) {
        finished_ = true;
        return;
    }
    if (!line_feed && static_cast<int>(text.size()) == width_ + 1) {
        const std::size_t cut = break_position(text, static_cast<std::size_t>(width_));
        const std::size_t next = text.find_first_not_of(' ', cut);
        if (next != std::string::npos) rest_ = text.substr(next);
        text.resize(cut);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();  // text written on DOS
    bool binary = std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; });
    if (binary) {
        text = std::string("Unprinted symbols!").substr(0, static_cast<std::size_t>(std::max(0, width_ - 1)));
        stop_reading();
    }
    try {
        lines_.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        if (!lines_.empty()) lines_.back() = " -- FILE TOO LARGE --";
        stop_reading();
    }
}

struct Window {
    int x1, y1, x2, y2;
    int inner() const { return x2 - x1 - 1; }
    int page() const { return y2 - y1 - 1; }
};

void show_page(const Window& win, LazyLines& lines, std::size_t top) {
    print_at(win.x2 - 4, win.y1, top > 0 ? std::string("PgUp") : std::string(4, frame::top), colour_role::page);
    for (int row = 0; row < win.page(); ++row) {
        std::string text = lines.has(top + row) ? lines[top + row] : std::string();
        text.resize(static_cast<std::size_t>(win.inner()), ' ');
        print_at(win.x1 + 1, win.y1 + 1 + row, text, colour_role::page);
    }
    bool more = lines.has(top + win.page());
    print_at(win.x2 - 4, win.y2, more ? std::string("PgDn") : std::string(4, frame::bottom), colour_role::page);
}

// The key a left-button release stands for.
int mouse_key(const Window& win) {
    const MouseEvent& mouse = term.mouse;
    if (mouse.column < win.x1 || mouse.column > win.x2 || mouse.row < win.y1 || mouse.row > win.y2) return key::none;
    if (win.x2 - mouse.column < 4 && mouse.row == win.y1) return key::pgup;
    if (win.x2 - mouse.column < 4 && mouse.row == win.y2) return key::pgdn;
    if (mouse.column - win.x1 < 3 && mouse.row == win.y1) return key::esc;
    if (mouse.row > win.y1 && mouse.row < win.y2) return mouse.row <= (win.y1 + win.y2) / 2 ? key::up : key::down;
    return key::none;
}

std::size_t last_line(LazyLines& lines, std::size_t from) {
    while (lines.has(from + 1)) ++from;
    return from;
}

}  // namespace

void view_file(int x1, int y1, int x2, int y2, const std::string& title, std::FILE* file) {
    Window win{x1, y1, x2, y2};
    LazyLines lines(file, win.inner());
    if (!lines.has(0)) {
        message_box(10, 10, " File is empty $");
        return;
    }
    if (win.y2 < win.y1 + 2) {
        win.y2 = win.y1 + 2;
        while (win.y2 < scr_rows() && lines.has(static_cast<std::size_t>(win.y2 - win.y1 - 1))) ++win.y2;
    }

    const int fg = current_fg(), bg = current_bg();
    SavedRect saved = save_rect(win.x1, win.y1, win.x2, win.y2);
    set_colors(colour_role::page);
    draw_box(win.x1, win.y1, win.x2, win.y2);
    print_at(win.x1 + 1, win.y1, "*", colour_role::viewer_close_mark);
    if (static_cast<int>(title.size()) < win.x2 - win.x1)
        print_at(win.x1 + (win.x2 - win.x1 - static_cast<int>(title.size())) / 2, win.y1, title,
                 colour_role::viewer_title);

    const std::size_t page = static_cast<std::size_t>(win.page());
    const std::size_t half = static_cast<std::size_t>(std::max(0, (win.y2 - win.y1) / 2 - 1));
    std::size_t top = 0;
    // Moving forward never passes the last line, and reads only as far as it must.
    auto forward = [&](std::size_t step) { top = lines.has(top + step) ? top + step : last_line(lines, top); };
    for (;;) {
        show_page(win, lines, top);
        int code = get_key();
        if (code == key::mouse) code = mouse_key(win);
        if (code == key::esc || code == key::backspace) break;
        if (code == key::pgdn) forward(page);
        else if (code == key::down) forward(half);
        else if (code == key::pgup) top = top > page ? top - page : 0;
        else if (code == key::up) top = top > half ? top - half : 0;
    }
    set_colors(fg, bg);
    restore_rect(saved);
}

bool show_help(const std::string& name) {
    std::string path = term.help_directory + name + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    int x = 0, y = 0, w = 0;
    bool header = std::fscanf(file, "%d %d %d", &x, &y, &w) == 3 && x >= 1 && y >= 1 && w >= 4;
    for (int c = 0; header && (c = std::getc(file)) != EOF && c != '\n';) {
    }
    if (header) view_file(x, y, x + w + 1, y, name, file);
    std::fclose(file);
    return header;
}
