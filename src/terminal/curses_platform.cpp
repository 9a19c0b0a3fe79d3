// The real-terminal layer: CursesPlatform, with the palette mapping to
// terminal colours, the key translation and the signal handling that gives
// the terminal back on every way out.
#include "terminal/colours.h"
#include "terminal/curses_platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <langinfo.h>

#include "terminal/keys.h"

// Function versions only: the curses macros (erase, move, timeout, ...) would
// clash with ordinary C++ names.  The screen's header stays out of this file,
// as its beep() and the one of curses cannot be declared together.  The wide
// functions (setcchar, mvadd_wch) write braille and box characters.
#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

static_assert(sizeof(chtype) == sizeof(std::uint32_t), "a cell look is stored as 32 bits");

namespace {

constexpr int columns = 80;
constexpr int least_rows = 24;  // the hot-key line then shares the last row
constexpr int cell_width = 8, cell_height = 16;
constexpr int escape_delay_ms = 25;  // long enough for an arrow's sequence, short enough that Esc feels immediate

// One terminal and one set of signal handlers per process, so the state the
// handlers need lives here rather than in the object.
volatile std::sig_atomic_t terminal_in_use = 0;
volatile std::sig_atomic_t hung_up = 0;

void give_back_terminal() {
    if (!terminal_in_use) return;
    terminal_in_use = 0;
    endwin();
}

// SIGINT and SIGTERM: the terminal is restored, then the signal takes its
// default course so that the parent sees how the process ended.
extern "C" void end_on_signal(int signal_number) {
    give_back_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// SIGHUP: the window is gone.  The process ends at the next input wait,
// where the dialogue has no file half written; work under way is stopped
// as by Esc first.
extern "C" void note_hangup(int) { hung_up = 1; }

// The window is gone or its input has ended: the terminal's modes are given
// back (input read from a file leaves the terminal itself in place), and the
// process ends at once, since every file has been written whole before the
// wait for a key.  Exit handlers run in a process whose terminal has gone
// have been seen to hang (a sanitizer build's leak check spun forever
// waiting for its tracer), leaving it busy after its window closed.
[[noreturn]] void end_without_terminal() {
    give_back_terminal();
    std::fflush(stdout);
    std::_Exit(0);
}

// Without SA_RESTART, so that a getch waiting for a key returns and the
// hang-up flag is seen.
void install_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}


int distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

int brightness(Rgb c) { return c.r + c.g + c.b; }

// xterm's colours 16 to 231 form a 6 by 6 by 6 cube, 232 to 255 a grey ramp.
Rgb xterm_colour(int index) {
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return {v, v, v};
    }
    static constexpr int level[] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return {level[i / 36], level[i / 6 % 6], level[i % 6]};
}

// Colours 0 to 15 are not offered: terminal themes redefine them freely,
// while the cube and the ramp are the same everywhere.
int nearest_xterm_colour(Rgb c) {
    int best = 16;
    for (int index = 17; index < 256; ++index)
        if (distance(c, xterm_colour(index)) < distance(c, xterm_colour(best))) best = index;
    return best;
}

// The basic colours in curses numbering: bit 0 red, bit 1 green, bit 2 blue.
int nearest_basic_colour(Rgb c) {
    auto corner = [](int i) { return Rgb{(i & 1) * 255, (i >> 1 & 1) * 255, (i >> 2 & 1) * 255}; };
    int best = COLOR_BLACK;
    for (int i = 1; i < 8; ++i)
        if (distance(c, corner(i)) < distance(c, corner(best))) best = i;
    return best;
}

// Frame codes 1 to 8 as the terminal's line-drawing characters.
chtype line_drawing_glyph(char32_t code) {
    switch (code) {
    case frame::top_left: return ACS_ULCORNER;
    case frame::top: return ACS_HLINE;
    case frame::top_right: return ACS_URCORNER;
    case frame::right: return ACS_VLINE;
    case frame::bottom_right: return ACS_LRCORNER;
    case frame::bottom: return ACS_HLINE;
    case frame::bottom_left: return ACS_LLCORNER;
    case frame::left: return ACS_VLINE;
    }
    // Anything beyond ASCII would be shown by curses as a several-cell escape
    // and push the rest of the row aside.
    return code >= 32 && code < 127 ? static_cast<chtype>(code) : '?';
}

// Frame codes 1 to 8 as Unicode box-drawing characters, braille patterns as
// themselves; other characters beyond ASCII cannot be trusted to take one cell.
wchar_t unicode_glyph(char32_t code) {
    switch (code) {
    case frame::top_left: return L'\u250c';
    case frame::top: case frame::bottom: return L'\u2500';
    case frame::top_right: return L'\u2510';
    case frame::right: case frame::left: return L'\u2502';
    case frame::bottom_right: return L'\u2518';
    case frame::bottom_left: return L'\u2514';
    }
    if (code >= braille_blank && code <= braille_blank + 0xff) return static_cast<wchar_t>(code);
    return code >= 32 && code < 127 ? static_cast<wchar_t>(code) : L'?';
}

// Whether the user's locale writes UTF-8, as braille and box characters
// need.  Only the character type is taken from the environment, and only
// then: numbers printed and read keep their decimal point whatever the
// locale, and any other character set leaves the locale "C", in which the
// terminal's line-drawing set works on every terminal type.
bool locale_writes_utf8() {
    if (std::setlocale(LC_CTYPE, "") && std::string_view(nl_langinfo(CODESET)) == "UTF-8") return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

// The screen's key code of a curses key, 0 for keys the screen does not know.
int key_code(int c) {
    static constexpr std::pair<int, int> special[] = {
        {KEY_UP, key::up},       {KEY_DOWN, key::down},   {KEY_LEFT, key::left},  {KEY_RIGHT, key::right},
        {KEY_HOME, key::home},   {KEY_END, key::end},     {KEY_PPAGE, key::pgup}, {KEY_NPAGE, key::pgdn},
        {KEY_IC, key::ins},      {KEY_DC, key::del},      {KEY_A1, key::home},    {KEY_A3, key::pgup},
        {KEY_C1, key::end},      {KEY_C3, key::pgdn},     {KEY_BACKSPACE, key::backspace},
        {127, key::backspace},   {KEY_ENTER, key::enter}, {'\n', key::enter},     {'\r', key::enter},
    };
    for (auto [curses_key, code] : special)
        if (c == curses_key) return code;
    if (c >= KEY_F(1) && c <= KEY_F(10)) return key::function(c - KEY_F0);
    if (c >= 1 && c <= 27) return c;  // Ctrl+letters (Backspace 8, Tab 9 among them) and Esc
    if (c >= 32 && c < 127) return c;
    return key::none;
}

void take_terminal() {
    if (!newterm(nullptr, stdout, stdin)) {
        const char* type = std::getenv("TERM");
        std::fprintf(stderr, " Quorvel cannot work with the terminal type \"%s\".\n", type ? type : "");
        std::exit(99);
    }
    terminal_in_use = 1;
}

// The dialogue needs 80 columns and 24 rows: on a terminal of 24 rows the
// hot-key line shares the last row with the panels drawn there (a menu
// covers them with it while it is open and gives them back when it closes).
void refuse_small_terminal() {
    if (COLS >= columns && LINES >= least_rows) return;
    int terminal_columns = COLS, terminal_rows = LINES;
    give_back_terminal();
    std::fprintf(stderr, "Quorvel needs 80x24 or more; this terminal is %dx%d.\n",
                 terminal_columns, terminal_rows);
    std::exit(99);
}

void set_input_modes() {
    // raw rather than cbreak: every Ctrl+letter, Ctrl+C and Ctrl+Z included,
    // is a key of the dialogue.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    curs_set(0);  // the dialogue marks its own input position
    leaveok(stdscr, TRUE);
    // Presses and releases come separately; clicks only from terminals that
    // report nothing else.
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
}

const ShownCell never_shown{U'\0', 255, 255};

}  // namespace

CursesPlatform::CursesPlatform() : canvas_(columns, 26, cell_width, cell_height) {}

CursesPlatform::~CursesPlatform() { close(); }

CanvasGeometry CursesPlatform::open_canvas(const std::string&) {
    unicode_ = locale_writes_utf8();  // before curses starts, which reads the locale once
    take_terminal();
    refuse_small_terminal();
    // Installed after curses, whose own handlers for these signals end the
    // process with status 1.
    install_handler(SIGINT, end_on_signal);
    install_handler(SIGTERM, end_on_signal);
    install_handler(SIGHUP, note_hangup);
    set_input_modes();
    depth_ = colour_depth();

    fit_canvas_to_terminal();
    looks_.assign(256, std::nullopt);
    pairs_.clear();
    return canvas_.geometry();
}

CursesPlatform::ColourDepth CursesPlatform::colour_depth() {
    if (!has_colors() || start_color() != OK) return ColourDepth::none;
    // A direct-colour terminal reads colour numbers as RGB values, which this
    // library cannot pass beyond 15 bits; its first eight are still the
    // basic colours.
    if (COLORS >= 256 && tigetflag("RGB") <= 0) return ColourDepth::xterm256;
    return COLORS >= 8 ? ColourDepth::basic : ColourDepth::none;
}

int CursesPlatform::text_width(std::string_view text) { return cell_width * static_cast<int>(text.size()); }

int CursesPlatform::colour_pair(int terminal_fg, int terminal_bg) {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i] == std::pair{terminal_fg, terminal_bg}) return static_cast<int>(i) + 1;
    // A cell holds the pair number in 8 bits; past that, or past the
    // terminal's own limit, the default colours have to do.
    int next = static_cast<int>(pairs_.size()) + 1;
    if (next > 255 || next >= COLOR_PAIRS) return 0;
    if (init_pair(static_cast<short>(next), static_cast<short>(terminal_fg), static_cast<short>(terminal_bg)) != OK)
        return 0;
    pairs_.emplace_back(terminal_fg, terminal_bg);
    return next;
}

std::uint32_t CursesPlatform::make_look(int fg, int bg) {
    switch (depth_) {
    case ColourDepth::xterm256:
        return COLOR_PAIR(
            colour_pair(nearest_xterm_colour(screen_palette[fg]), nearest_xterm_colour(screen_palette[bg])));
    case ColourDepth::basic:
        return COLOR_PAIR(
                   colour_pair(nearest_basic_colour(screen_palette[fg]), nearest_basic_colour(screen_palette[bg]))) |
               (fg >= 8 ? A_BOLD : A_NORMAL);
    case ColourDepth::none:
        // Dark text on a light ground in reverse video, so that the current
        // menu item and the input fields stand out.
        return brightness(screen_palette[bg]) > brightness(screen_palette[fg]) ? A_REVERSE : A_NORMAL;
    }
    return A_NORMAL;
}

std::uint32_t CursesPlatform::cell_look(int fg, int bg) {
    std::optional<std::uint32_t>& look = looks_[static_cast<std::size_t>((fg & 15) * 16 + (bg & 15))];
    if (!look) look = make_look(fg & 15, bg & 15);
    return *look;
}

void CursesPlatform::show() {
    if (!terminal_in_use) return;
    bool changed = false;
    for (int row = 0; row < canvas_.rows(); ++row) {
        for (int column = 0; column < canvas_.columns(); ++column) {
            const ShownCell cell = canvas_.shown(column, row);
            ShownCell& shown = shown_[static_cast<std::size_t>(row * canvas_.columns() + column)];
            if (cell == shown) continue;
            put_cell(column, row, cell);
            shown = cell;
            changed = true;
        }
    }
    if (changed) refresh();
}

// Cells beyond a terminal made smaller are refused; they come back with the next resize.
void CursesPlatform::put_cell(int column, int row, const ShownCell& cell) {
    const std::uint32_t look = cell_look(cell.fg, cell.bg);
    if (!unicode_) {
        mvaddch(row, column, line_drawing_glyph(cell.ch) | look);
        return;
    }
    const wchar_t text[] = {unicode_glyph(cell.ch), L'\0'};
    cchar_t wide;
    setcchar(&wide, text, look & ~A_COLOR, static_cast<short>(PAIR_NUMBER(look)), nullptr);
    mvadd_wch(row, column, &wide);
}

// The canvas is as large as the terminal, but never smaller than the 80 by
// 24 cells the dialogue needs (cells beyond a smaller terminal are not
// shown).  The layout of the dialogue follows scr_cols() and scr_rows().
void CursesPlatform::fit_canvas_to_terminal() {
    const int wanted_columns = std::max(COLS, columns), wanted_rows = std::max(LINES, least_rows);
    if (canvas_.columns() == wanted_columns && canvas_.rows() == wanted_rows && !shown_.empty()) return;
    canvas_ = BrailleCanvas(wanted_columns, wanted_rows, cell_width, cell_height);
    shown_.assign(static_cast<std::size_t>(canvas_.columns() * canvas_.rows()), never_shown);
}

// After a resize the terminal's contents cannot be trusted: the canvas is
// repainted from the display list and every cell is sent again.
void CursesPlatform::redraw_everything() {
    fit_canvas_to_terminal();
    erase();  // the part of a larger terminal outside the canvas
    clearok(curscr, TRUE);
    shown_.assign(shown_.size(), never_shown);
    CanvasGeometry g = canvas_.geometry();
    screen_repaint({0, 0, g.width - 1, g.height - 1});
    show();
}

std::optional<CursesPlatform::InputEvent> CursesPlatform::mouse_event() const {
    MEVENT event;
    if (getmouse(&event) != OK) return std::nullopt;
    int left = 0;
    if (event.bstate & BUTTON1_PRESSED) left = 1;
    else if (event.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) left = 2;
    else return std::nullopt;
    MouseEvent mouse{event.x + 1, event.y + 1, event.x * cell_width, event.y * cell_height, left, 0};
    return InputEvent{key::mouse, mouse};
}

std::optional<CursesPlatform::InputEvent> CursesPlatform::next_event(bool wait) {
    timeout(wait ? -1 : 0);
    for (;;) {
        if (hung_up) {
            // A stage that looks for Esc while it works hears one and stops
            // its worker threads; the process ends at the next wait for a
            // key, where nothing runs on and no file is half written.
            if (!wait) return InputEvent{key::esc, {}};
            end_without_terminal();
        }
        errno = 0;
        int c = getch();
        if (c == ERR) {
            // Curses answers a signal during a read with two ERRs, only the
            // first with EINTR; an ERR that follows no signal means the input
            // itself has ended, as when the window closes.
            bool signal = errno == EINTR;
            bool echo_of_signal = !signal && after_signal_;
            after_signal_ = signal;
            if (!wait) return std::nullopt;
            if (signal || echo_of_signal) continue;  // and look at the hang-up flag again
            end_without_terminal();
        }
        after_signal_ = false;
        if (c == KEY_RESIZE) {
            redraw_everything();
            continue;
        }
        if (c == KEY_MOUSE) {
            if (std::optional<InputEvent> event = mouse_event()) return event;
            continue;
        }
        if (int code = key_code(c); code != key::none) return InputEvent{code, {}};
    }
}

int CursesPlatform::wait_event(MouseEvent& mouse) {
    show();
    std::optional<InputEvent> event = lookahead_ ? lookahead_ : next_event(true);
    lookahead_.reset();
    if (event->code == key::mouse) mouse = event->mouse;
    return event->code;
}

// Keys the screen does not know and resizes are used up while looking, so
// that a true answer always means wait_event will not block.
bool CursesPlatform::input_pending() {
    if (!lookahead_) lookahead_ = next_event(false);
    return lookahead_.has_value();
}

void CursesPlatform::beep() { ::beep(); }

void CursesPlatform::close() { give_back_terminal(); }
