// The quorvel program on a real terminal: a private tmux server runs it in a
// pane of a chosen size, the tests type keys (and mouse reports) into the
// pane and read the pane's text and colours back.  They cover the canvas
// size, the colours, frames, keys, mouse, resizing, and the terminal being
// given back on every way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Screen = std::vector<std::string>;

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string output_of(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// tmux keeps line-drawing characters in its captures either as the letters
// of the VT100 line-drawing set (l k m j corners, q horizontal, x vertical),
// switched on and off by SO and SI in a capture with escapes, or as Unicode
// box characters.  These become the letters, one byte per cell, marked with
// SO and SI when the marks are wanted.
std::string plain_frames(std::string text, bool marked = false) {
    static const std::pair<const char*, char> boxes[] = {
        {"\u250c", 'l'}, {"\u2510", 'k'}, {"\u2514", 'm'}, {"\u2518", 'j'}, {"\u2500", 'q'}, {"\u2502", 'x'}};
    for (auto [box, letter] : boxes) {
        std::string replacement = marked ? std::string{'\016', letter, '\017'} : std::string(1, letter);
        for (std::size_t at; (at = text.find(box)) != std::string::npos;)
            text.replace(at, std::string(box).size(), replacement);
    }
    return text;
}

Screen lines_of(const std::string& text) {
    Screen lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The character at a 1-based cell; blank beyond the end of a captured line.
char at(const Screen& screen, int column, int row) {
    if (row < 1 || row > static_cast<int>(screen.size())) return ' ';
    const std::string& line = screen[static_cast<std::size_t>(row - 1)];
    return column >= 1 && column <= static_cast<int>(line.size()) ? line[static_cast<std::size_t>(column - 1)] : ' ';
}

bool shows(const Screen& screen, const std::string& text) {
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// 1-based row of the first line holding the text, 0 when none does.
int row_of(const Screen& screen, const std::string& text) {
    for (std::size_t i = 0; i < screen.size(); ++i)
        if (screen[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

std::string dump(const Screen& screen) {
    std::string text;
    for (const std::string& line : screen) text += "|" + line + "\n";
    return text;
}

// Colours of a cell as xterm colour numbers, -1 for the terminal's default.
struct Colours {
    int fg = -1, bg = -1;
    bool operator==(const Colours&) const = default;
};

// A cell as a capture with escapes shows it.
struct Look {
    char ch = ' ';
    Colours colours;
    bool line_drawing = false;
};
using LookScreen = std::vector<std::vector<Look>>;

void apply_sgr(const std::string& parameters, Colours& now) {
    std::vector<int> p;
    std::istringstream in(parameters);
    for (std::string number; std::getline(in, number, ';');) p.push_back(number.empty() ? 0 : std::stoi(number));
    if (p.empty()) p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        int n = p[i];
        if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (n == 38 ? now.fg : now.bg) = p[i + 2];
            i += 2;
        } else if (n == 0) {
            now = {};
        } else if (n >= 30 && n <= 37) {
            now.fg = n - 30;
        } else if (n >= 40 && n <= 47) {
            now.bg = n - 40;
        } else if (n >= 90 && n <= 97) {
            now.fg = n - 90 + 8;
        } else if (n >= 100 && n <= 107) {
            now.bg = n - 100 + 8;
        } else if (n == 39) {
            now.fg = -1;
        } else if (n == 49) {
            now.bg = -1;
        }
    }
}

// Reads the text of "capture-pane -e": SGR sequences set the colours of the
// cells that follow, SO and SI switch the line-drawing set on and off (both
// carry over from one line to the next), every other printable character is
// one cell.
LookScreen parse_looks(const std::string& text) {
    LookScreen screen;
    Look now;
    for (const std::string& line : lines_of(plain_frames(text, true))) {
        std::vector<Look> row;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
                std::size_t end = line.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
                if (end == std::string::npos) break;
                if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), now.colours);
                i = end;
            } else if (line[i] == '\016' || line[i] == '\017') {
                now.line_drawing = line[i] == '\016';
            } else if (static_cast<unsigned char>(line[i]) >= 32) {
                now.ch = line[i];
                row.push_back(now);
            }
        }
        screen.push_back(row);
    }
    return screen;
}

Look look_at(const LookScreen& screen, int column, int row) {
    if (row < 1 || row > static_cast<int>(screen.size())) return {};
    const std::vector<Look>& line = screen[static_cast<std::size_t>(row - 1)];
    return column >= 1 && column <= static_cast<int>(line.size()) ? line[static_cast<std::size_t>(column - 1)] : Look{};
}

// The screen with only its line-drawing cells, as their letters.
Screen frame_pieces(const LookScreen& looks) {
    Screen frames;
    for (const std::vector<Look>& row : looks) {
        std::string line;
        for (const Look& look : row) line += look.line_drawing ? look.ch : ' ';
        frames.push_back(line);
    }
    return frames;
}

// One run of quorvel in its own tmux server and working directory.  The pane
// runs a small script: the program (its process number written to
// quorvel.pid, its input from the pane or from the file named), then
// "STATUS=" with its exit status and "MODES=" with the terminal's line modes
// as the program left them.
class TerminalRun {
public:
    // with_models: the working directory gets the delivered models first;
    // locale: the program's LC_ALL.
    TerminalRun(int columns, int rows, const std::string& input_file = "", bool with_models = false,
                const std::string& locale = "C.UTF-8", const std::string& program = QUORVEL_BINARY) {
        static int runs = 0;
        socket_ = "quorvel-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
        std::string pattern = (fs::temp_directory_path() / "quorvel-tmux-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir_ = pattern;
        std::ofstream(dir_ / "tmux.conf") << "set -g default-terminal screen-256color\nset -g status off\n";
        if (with_models) fs::copy(fs::path(QUORVEL_SHARE) / "models", dir_ / "models", fs::copy_options::recursive);
        std::ofstream(dir_ / "run.sh")
            << "QUORVEL=" << quoted(QUORVEL_SHARE) << "; export QUORVEL\n"
            << "LC_ALL=" << locale << "; export LC_ALL\n"
            << "sh -c 'echo $$ > quorvel.pid; exec \"$0\"' " << quoted(program)
            << (input_file.empty() ? "" : " < " + quoted(input_file)) << "\n"
            << "echo \"STATUS=$?\"\n"
            << "echo \"MODES=$(stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo"
            << " | tr '\\n' ' ')\"\n"
            << "exec sleep 3600\n";
        tmux("-f " + quoted((dir_ / "tmux.conf").string()) + " new-session -d -x " + std::to_string(columns) +
             " -y " + std::to_string(rows) + " -c " + quoted(dir_.string()) + " 'sh run.sh'");
    }
    ~TerminalRun() {
        tmux("kill-server");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Keys by their tmux names, blank-separated ("Down", "F2", "Escape", "y").
    void press(const std::string& keys) { tmux("send-keys " + keys); }
    // Raw bytes of terminal input, as a mouse report is.
    void send_bytes(const std::vector<int>& bytes) {
        std::string hex;
        for (int b : bytes) {
            char two[4];
            std::snprintf(two, sizeof two, " %02x", b);
            hex += two;
        }
        tmux("send-keys -H" + hex);
    }
    void resize(int columns, int rows) {
        tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    Screen screen() const { return lines_of(plain_frames(output_of(command("capture-pane -p")))); }
    // The pane's text and its capture with escapes as tmux gives them, frames unchanged.
    Screen raw_screen() const { return lines_of(output_of(command("capture-pane -p"))); }
    std::string raw_looks() const { return output_of(command("capture-pane -p -e")); }
    LookScreen looks() const { return parse_looks(output_of(command("capture-pane -p -e"))); }
    // The pane's text with lines that wrapped at its right edge joined again.
    std::string joined_text() const { return output_of(command("capture-pane -p -J")); }

    // Polls the pane until the condition holds; after ten seconds the test
    // fails with the pane as it was last seen.
    Screen wait_until(const std::function<bool(const Screen&)>& condition, const std::string& what) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Screen seen = screen();
        while (!condition(seen) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = screen();
        }
        EXPECT_TRUE(condition(seen)) << "waited in vain for " << what << "; the pane shows:\n" << dump(seen);
        return seen;
    }
    Screen wait_for(const std::string& text) const {
        return wait_until([&](const Screen& s) { return shows(s, text); }, "\"" + text + "\"");
    }

    int program_pid() const {
        int pid = 0;
        std::ifstream(dir_ / "quorvel.pid") >> pid;
        return pid;
    }

private:
    std::string command(const std::string& arguments) const {
        return "tmux -L " + quoted(socket_) + " " + arguments + " 2>/dev/null";
    }
    void tmux(const std::string& arguments) const { std::system((command(arguments) + " >/dev/null").c_str()); }

    std::string socket_;
    fs::path dir_;
};

constexpr const char* greeting = "a package for computation in high energy physics";
constexpr const char* abstract = "Quorvel package is created for calculation of";
constexpr const char* restored = "MODES=icanon echo";
constexpr int menu_column = 56, menu_row = 4;
// F9's question opens at row 26 - 5; its text is on the row below the edge.
constexpr int quit_question_row = 26 - 5 + 1;

class RealTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed: the program cannot be run on a terminal";
    }

    // Starts the program and dismisses the greeting: the Abstract panel and
    // the model menu are on the screen.
    static Screen open_model_menu(TerminalRun& run) {
        run.wait_for(greeting);
        run.press("x");
        return run.wait_until(
            // The greeting gone too: a busy machine can show the pane half redrawn.
            [](const Screen& s) {
                return shows(s, abstract) && !shows(s, "Press any key") && at(s, menu_column + 1, menu_row) == '*';
            },
            "the Abstract panel and the model menu");
    }
};

// The rows of the model menu's items: from below its top edge to above the
// bottom-left corner in the menu's column.
std::pair<int, int> menu_item_rows(const Screen& screen) {
    int last = menu_row + 1;
    while (at(screen, menu_column, last + 1) == 'x') ++last;
    return {menu_row + 1, last};
}

int highlighted_row(const LookScreen& looks, std::pair<int, int> rows) {
    const Colours current{16, 231};  // black on white
    for (int row = rows.first; row <= rows.second; ++row)
        if (look_at(looks, menu_column + 1, row).colours == current) return row;
    return 0;
}

TEST_F(RealTerminal, GreetingThenAbstractAndMenuInFrames) {
    TerminalRun run(80, 26);
    Screen s = open_model_menu(run);
    EXPECT_FALSE(shows(s, greeting)) << dump(s);

    // All eight frame pieces, read back as the letters of the line-drawing
    // set: the Abstract frame (1, 5) to (53, 15) shows the corners and both
    // horizontal edges, the menu at (56, 4) the two vertical ones.
    Screen f = frame_pieces(run.looks());
    const std::string horizontal(51, 'q');
    EXPECT_EQ(f[4].substr(0, 53), "l" + horizontal + "k") << dump(f);
    EXPECT_EQ(f[14].substr(0, 53), "m" + horizontal + "j") << dump(f);
    for (int row = 6; row <= 14; ++row) EXPECT_EQ(at(f, 53, row), 'x') << "row " << row << "\n" << dump(f);
    EXPECT_EQ(at(f, menu_column, menu_row), 'l') << dump(f);
    EXPECT_EQ(at(f, menu_column + 2, menu_row), 'q') << dump(f);
    auto [first, last] = menu_item_rows(f);
    EXPECT_EQ(at(f, menu_column, last + 1), 'm') << dump(f);
    const int right = static_cast<int>(f[menu_row - 1].find('k')) + 1;
    ASSERT_GT(right, menu_column) << dump(f);
    for (int row = first; row <= last; ++row) {
        EXPECT_EQ(at(f, menu_column, row), 'x') << "row " << row << "\n" << dump(f);
        EXPECT_EQ(at(f, right, row), 'x') << "row " << row << "\n" << dump(f);
    }
}

// The frames of the Abstract panel (1, 5) to (53, 15) and of the model menu
// at (56, 4): Unicode box characters in a UTF-8 locale; in any other the
// terminal's line-drawing set, switched on by SO, which tmux shows as the
// letters of that set.
TEST_F(RealTerminal, FramesFollowTheLocale) {
    struct Case {
        const char* locale;
        std::string top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
        bool line_drawing_set;
    } cases[] = {
        {"C.UTF-8", "\u250c", "\u2500", "\u2510", "\u2502", "\u2514", "\u2518", false},
        {"C", "l", "q", "k", "x", "m", "j", true},
    };
    for (const Case& k : cases) {
        TerminalRun run(80, 26, "", false, k.locale);
        open_model_menu(run);
        const Screen s = run.raw_screen();
        std::string edge;
        for (int i = 0; i < 51; ++i) edge += k.horizontal;
        EXPECT_TRUE(s[4].starts_with(k.top_left + edge + k.top_right)) << k.locale << "\n" << dump(s);
        EXPECT_TRUE(s[14].starts_with(k.bottom_left + edge + k.bottom_right)) << k.locale << "\n" << dump(s);
        const std::string menu_top = s[menu_row - 1];
        EXPECT_NE(menu_top.find(k.top_left + "*" + k.horizontal), std::string::npos) << k.locale << "\n" << dump(s);
        EXPECT_TRUE(trimmed(menu_top).ends_with(k.top_right)) << k.locale << "\n" << dump(s);
        EXPECT_TRUE(trimmed(s[menu_row]).ends_with(k.vertical)) << k.locale << "\n" << dump(s);
        EXPECT_EQ(run.raw_looks().find('\016') != std::string::npos, k.line_drawing_set) << k.locale;
    }
}

// The braille cells of a line of the pane (U+2800 to U+28FF), by their
// 1-based column.
std::vector<int> braille_columns(const std::string& line) {
    std::vector<int> columns;
    int column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c & 0xc0) == 0x80) continue;  // inside a character
        ++column;
        if (c == 0xe2 && i + 1 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xfc) == 0xa0)
            columns.push_back(column);
    }
    return columns;
}

// The plot of sin x over 0..pi in braille dots: the curve crosses most of
// the columns of the frame, and after the pane grows a key at the prompt
// draws it again across the new width, its prompt on the new last row.
TEST_F(RealTerminal, PlotIsDrawnInBrailleAndFollowsTheTerminalSize) {
    TerminalRun run(80, 26, "", false, "C.UTF-8", QUORVEL_PLOT_WINDOW);
    const std::string prompt = "Press the Esc key to exit plot or other key to get the menu";
    run.wait_for(prompt);
    auto widest_column = [&] {
        int widest = 0, cells = 0;
        for (const std::string& line : run.raw_screen()) {
            const std::vector<int> columns = braille_columns(line);
            cells += static_cast<int>(columns.size());
            if (!columns.empty()) widest = std::max(widest, columns.back());
        }
        return std::pair{widest, cells};
    };
    const auto [widest, cells] = widest_column();
    EXPECT_GT(cells, 60) << dump(run.raw_screen());
    EXPECT_GT(widest, 70);
    EXPECT_LE(widest, 80);

    // tmux hands the new size to the program when its own loop comes round,
    // so a key sent at once may reach the prompt first and open the plot's
    // menu over the old picture; leaving that menu draws the plot again.
    run.resize(120, 40);
    for (int attempt = 0; attempt < 5; ++attempt) {
        run.press("Space");
        const Screen s = run.wait_until(
            [&](const Screen& s) { return row_of(s, prompt) == 40 || shows(s, "EXIT PLOT"); },
            "the prompt on row 40 or the plot's menu");
        if (row_of(s, prompt) == 40) break;
        run.press("Escape");
        const Screen again = run.wait_until(
            [&](const Screen& s) { return shows(s, prompt) && !shows(s, "EXIT PLOT"); }, "the plot again");
        if (row_of(again, prompt) == 40) break;
    }
    EXPECT_EQ(row_of(run.screen(), prompt), 40) << dump(run.screen());
    EXPECT_GT(widest_column().first, 110) << dump(run.raw_screen());
    run.press("Escape");
    run.wait_for("STATUS=0");
}

// The palette reaches a 256-colour terminal as the nearest colours of the
// xterm cube and grey ramp: 0 black 16, 4 red 196, 7 grey (128) 244,
// 8 dark grey (64) 238, 15 white 231.
TEST_F(RealTerminal, PaletteColoursOnA256ColourTerminal) {
    TerminalRun run(80, 26);
    Screen s = open_model_menu(run);
    LookScreen looks = run.looks();
    const int hot_row = row_of(s, "F1-Help");
    ASSERT_EQ(hot_row, 26) << dump(s);
    const int label = static_cast<int>(s[hot_row - 1].find("F1-")) + 1;

    struct Case {
        const char* what;
        int column, row;
        Colours expected;
    } cases[] = {
        {"the word Abstract, red on grey", 23, 4, {196, 244}},
        {"the Abstract text, black on grey", 6, 6, {16, 244}},
        {"the menu frame, white on dark grey", menu_column, menu_row, {231, 238}},
        {"the close mark, red on dark grey", menu_column + 1, menu_row, {196, 238}},
        {"the current item, black on white", menu_column + 1, menu_row + 1, {16, 231}},
        {"a key label, white on dark grey", label, hot_row, {231, 238}},
        {"a key name, black on dark grey", label + 3, hot_row, {16, 238}},
    };
    for (const Case& k : cases) {
        Colours got = look_at(looks, k.column, k.row).colours;
        EXPECT_EQ(got, k.expected) << k.what << " at (" << k.column << ", " << k.row << "): got " << got.fg << " on "
                                   << got.bg << ", expected " << k.expected.fg << " on " << k.expected.bg;
    }
}

// An arrow arrives as one key, not as Esc followed by letters: the menu
// stays and its highlight moves down one item (round to the first from the
// last), and back up again.
TEST_F(RealTerminal, ArrowKeysMoveTheHighlight) {
    TerminalRun run(80, 26);
    Screen s = open_model_menu(run);
    std::pair<int, int> rows = menu_item_rows(s);
    const int items = rows.second - rows.first + 1;
    const int start = highlighted_row(run.looks(), rows);
    ASSERT_EQ(start, rows.first) << "the menu opens on its first item\n" << dump(s);

    const int below = rows.first + (start - rows.first + 1) % items;
    run.press("Down");
    run.wait_until([&](const Screen&) { return highlighted_row(run.looks(), rows) == below; },
                   "the highlight on row " + std::to_string(below));
    run.press("Up");
    s = run.wait_until([&](const Screen&) { return highlighted_row(run.looks(), rows) == start; },
                       "the highlight back on row " + std::to_string(start));
    EXPECT_FALSE(shows(s, "Quit session")) << dump(s);
    EXPECT_EQ(at(s, menu_column + 1, menu_row), '*') << dump(s);
}

// Esc on its own, without a key after it, leaves the model menu, which asks
// whether to quit; "n" brings the menu back.
TEST_F(RealTerminal, EscapeAloneLeavesTheMenu) {
    TerminalRun run(80, 26);
    open_model_menu(run);
    run.press("Escape");
    Screen s = run.wait_for("Quit session  ");
    EXPECT_EQ(row_of(s, "Quit session"), menu_row + 1) << dump(s);
    run.press("n");
    run.wait_until([](const Screen& s) { return !shows(s, "Quit session") && at(s, menu_column + 1, menu_row) == '*'; },
                   "the model menu again");
}

// F2 opens the manual window with the text of the help file "man"; Esc
// closes it and the menu is active again.
TEST_F(RealTerminal, F2ShowsTheManualAndEscClosesIt) {
    const fs::path manual = fs::path(QUORVEL_SHARE) / "help" / "man.txt";
    std::ifstream file(manual);
    ASSERT_TRUE(file) << manual << " is missing: F2 has no manual to show";
    int x = 0, y = 0, width = 0;  // the window's place and its text width
    file >> x >> y >> width;
    std::string line, first_text;
    std::getline(file, line);  // the rest of the header line
    while (first_text.empty() && std::getline(file, line))
        first_text = trimmed(line.substr(0, static_cast<std::size_t>(width)));
    ASSERT_FALSE(first_text.empty()) << manual << " holds no text";

    TerminalRun run(80, 26);
    open_model_menu(run);
    run.press("F2");
    run.wait_for(first_text);
    run.press("Escape");
    run.wait_until(
        [&](const Screen& s) {
            return !shows(s, first_text) && shows(s, abstract) && at(s, menu_column + 1, menu_row) == '*';
        },
        "the manual gone and the menu active again");
}

TEST_F(RealTerminal, F9QuitsAndGivesTheTerminalBack) {
    TerminalRun run(80, 26);
    open_model_menu(run);
    run.press("F9");
    Screen s = run.wait_for(" Quit session?");
    EXPECT_EQ(row_of(s, "Quit session?"), quit_question_row) << dump(s);
    run.press("y");
    s = run.wait_for("MODES=");
    EXPECT_TRUE(shows(s, "STATUS=0")) << dump(s);
    EXPECT_TRUE(shows(s, restored)) << dump(s);
    EXPECT_FALSE(shows(s, abstract)) << dump(s);
}

// The canvas has 26 rows whenever the terminal has room for them, else as
// many as the terminal has (25 or 24); the hot-key line is its last row.
TEST_F(RealTerminal, CanvasRowsFollowTheTerminal) {
    struct Case {
        int columns, rows, hot_key_row;
    } cases[] = {{80, 26, 26}, {80, 25, 25}, {80, 24, 24}, {100, 40, 40}};
    for (const Case& k : cases) {
        TerminalRun run(k.columns, k.rows);
        open_model_menu(run);
        const Screen s = run.wait_for("F1-Help");
        EXPECT_EQ(row_of(s, "F1-Help"), k.hot_key_row) << k.columns << " by " << k.rows << "\n" << dump(s);
    }
}

TEST_F(RealTerminal, TooSmallTerminalIsRefusedWithAMessage) {
    struct Case {
        int columns, rows;
    } cases[] = {{60, 20}, {79, 30}, {100, 23}};
    for (const Case& k : cases) {
        TerminalRun run(k.columns, k.rows);
        Screen s = run.wait_for("MODES=");
        std::string message = "Quorvel needs 80x24 or more; this terminal is " + std::to_string(k.columns) + "x" +
                              std::to_string(k.rows) + ".";
        // One line, not broken in the middle of a number, even on a terminal of 60 columns.
        EXPECT_TRUE(shows(s, message)) << dump(s);
        EXPECT_TRUE(shows(s, "STATUS=99")) << dump(s);
        EXPECT_TRUE(shows(s, restored)) << dump(s);
    }
}

// Shrinking the terminal loses what the curses screen held; growing it again
// must bring the whole canvas back.
TEST_F(RealTerminal, ResizeRepaintsTheCanvas) {
    TerminalRun run(80, 26);
    Screen before = open_model_menu(run);
    run.resize(60, 20);
    run.wait_until([](const Screen& s) { return s.size() == 20; }, "a pane of 20 rows");
    run.resize(80, 26);
    run.wait_until([&](const Screen& s) { return s == before; }, "the screen as before the resize");
}

// A left-button press alone does nothing; its release is the click, at the
// cell under the pointer.  The close mark of a menu is Esc; on the hot-key
// line a key's label, from its first to its last character, is that key.
TEST_F(RealTerminal, MouseClicksReachTheMenu) {
    struct Case {
        const char* what;
        const char* label;  // on the hot-key line, or null for the close mark
        int offset;         // the cell within the label
        const char* expected;
        int expected_row;
    } cases[] = {
        {"the close mark", nullptr, 0, "Quit session  ", menu_row + 1},
        {"the first cell of F9-Quit", "F9-Quit", 0, "Quit session?", quit_question_row},
        {"the last cell of F9-Quit", "F9-Quit", 6, "Quit session?", quit_question_row},
    };
    for (const Case& k : cases) {
        TerminalRun run(80, 26);
        Screen s = open_model_menu(run);
        int column = menu_column + 1, row = menu_row;
        if (k.label) {
            row = row_of(s, k.label);
            ASSERT_GT(row, 0) << dump(s);
            column = static_cast<int>(s[static_cast<std::size_t>(row - 1)].find(k.label)) + 1 + k.offset;
        }
        // xterm mouse reports: ESC [ M, then button, column and row, each plus 32.
        auto report = [&](int button) { return std::vector<int>{0x1b, '[', 'M', 32 + button, 32 + column, 32 + row}; };
        // A question between press and release: had the press been taken
        // for a click, these keys would have gone elsewhere.
        run.send_bytes(report(0));
        run.press("F9");
        run.wait_for("Quit session?");
        run.press("n");
        run.wait_until([](const Screen& s) { return !shows(s, "Quit session"); }, "the question gone");
        run.send_bytes(report(3));
        s = run.wait_for(k.expected);
        EXPECT_EQ(row_of(s, k.expected), k.expected_row) << k.what << "\n" << dump(s);
    }
}

// Input that ends without a hang-up (here it comes from /dev/null) ends the
// program as a closed window does, rather than leaving it reading nothing.
TEST_F(RealTerminal, EndOfInputEndsTheProgram) {
    TerminalRun run(80, 26, "/dev/null");
    Screen s = run.wait_for("MODES=");
    EXPECT_TRUE(shows(s, "STATUS=0")) << dump(s);
    EXPECT_TRUE(shows(s, restored)) << dump(s);
}

// The terminal is given back however the program is ended: SIGINT and SIGTERM
// end it as the signal would, SIGHUP (the window closed) with status 0.
TEST_F(RealTerminal, SignalsGiveTheTerminalBack) {
    struct Case {
        int signal_number;
        const char* status;
    } cases[] = {{SIGINT, "STATUS=130"}, {SIGTERM, "STATUS=143"}, {SIGHUP, "STATUS=0"}};
    for (const Case& k : cases) {
        TerminalRun run(80, 26);
        open_model_menu(run);
        ASSERT_GT(run.program_pid(), 0);
        ASSERT_EQ(kill(run.program_pid(), k.signal_number), 0);
        Screen s = run.wait_for("MODES=");
        EXPECT_TRUE(shows(s, k.status)) << "signal " << k.signal_number << "\n" << dump(s);
        EXPECT_TRUE(shows(s, restored)) << "signal " << k.signal_number << "\n" << dump(s);
    }
}

}  // namespace

// From the greeting to the Vegas menu of the numerical session: QED,
// e1,E1 -> e2,E2 at 90 GeV, squared and calculated.
void open_vegas_menu(TerminalRun& run) {
    run.press("Enter");                       // QED
    run.wait_for("Enter Process");
    run.press("Enter");
    run.wait_for("Enter  process:");
    run.press("Enter Enter Enter");           // the process, 90 GeV, no exclusions
    run.wait_for(" Squaring");
    run.press("Enter");
    run.wait_for(" Symbolic calculations");
    run.press("Down Enter");
    run.wait_for(" Numerical interpreter");
    run.press("Down Enter");
    run.wait_for("Monte Carlo session:");
    run.press("Down Down Down Down Down Down Down Down Enter");
    run.wait_for(" Start integration");
}

// Esc stops a running Vegas integration between points, well before the
// iteration of fifty million points could end, and the box says so.
TEST_F(RealTerminal, EscapeStopsARunningIntegration) {
    TerminalRun run(80, 26, "", true);
    open_model_menu(run);
    open_vegas_menu(run);
    run.press("Down Down Enter");
    run.wait_for("Enter new value");
    run.press("5 0 0 0 0 0 0 0 Enter");
    run.wait_for("50000000");
    run.press("Up Up Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.press("Escape");
    const Screen s = run.wait_for("Integration is stopped");
    EXPECT_TRUE(shows(s, "stopped after")) << dump(s);
}

// The two diagrams of Bhabha scattering in QED in the browser of "View
// diagrams": the pictures in braille dots, and Right and Left move the
// current picture (the counter in the top bar).
TEST_F(RealTerminal, DiagramBrowserShowsPicturesAndMovesWithTheArrows) {
    TerminalRun run(80, 26, "", true);
    open_model_menu(run);
    run.press("Enter");  // QED
    run.wait_for("Enter Process");
    run.press("Enter");
    run.wait_for("Enter  process:");
    run.press("'e1,E1 -> e1,E1' Enter Enter Enter");  // the process, 90 GeV, no exclusions
    run.wait_for(" Squaring");
    run.press("Down Enter");  // View diagrams
    run.wait_for("1/2");
    int braille = 0;
    for (const std::string& line : run.raw_screen()) braille += static_cast<int>(braille_columns(line).size());
    EXPECT_GT(braille, 20) << dump(run.raw_screen());
    run.press("Right");
    run.wait_for("2/2");
    run.press("Left");
    run.wait_for("1/2");
    run.press("Escape");
    run.wait_for(" Squaring");
}

// No typed key is lost: Enter on the box that ends the integration, then
// Down, Down and Enter typed at once reach nCall, not a second run.
TEST_F(RealTerminal, KeysTypedRightAfterABoxAreKept) {
    TerminalRun run(80, 26, "", true);
    open_model_menu(run);
    open_vegas_menu(run);
    run.press("Enter");
    run.wait_for("Integration is over");
    run.press("Enter Down Down Enter");
    const Screen s = run.wait_for("Enter new value");
    EXPECT_FALSE(shows(s, "Integration is over")) << dump(s);
}
