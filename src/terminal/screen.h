// The character screen and keyboard: cursor and colours, formatted text,
// erasing and remembering rectangles, frames, key codes, key scripts and
// blind running.  Columns and rows count from 1.
//
// Everything drawn is also kept in the display list, which repaints the
// canvas, which erasing works on, and which save_rect copies.  Erasing removes
// text only: lines and bars that pass through an erased rectangle show again.
#pragma once

#include <string>
#include <vector>

#include "terminal/colours.h"
#include "terminal/keys.h"
#include "terminal/platform.h"

enum class DisplayKind { line = 0, filled_rect = 1, graphics_text = 2, text_string = 3 };

struct DisplayObject {
    DisplayKind kind;
    PixelRect box;       // for a line its two end points
    int colour = 0;      // foreground, or fill colour of a rectangle
    int attribute = 0;   // text: background colour; line: style * 16 + thickness index
    std::string text;
};

struct SavedText {
    int column, row;  // 1-based cell of the first character
    int fg, bg;
    std::string text;
};

// What a window covers, remembered to be put back when it closes.  Only text
// is remembered; lines and bars stay in the display list.
class SavedRect {
public:
    bool empty() const { return !saved_; }

private:
    friend SavedRect save_rect(int, int, int, int);
    friend void restore_rect(SavedRect&);
    bool saved_ = false;
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    std::vector<SavedText> texts_;
};

// Scripted keys: "[" Left, "]" Right, "{" Esc, "}" Enter, others as themselves.
void set_key_script(const std::string& keys);
// Feeds keys to the dialogue that follows, ahead of any scripted keys still pending.
void queue_keys(const std::string& keys);
bool key_script_active();

// Reads the configuration once (until scr_close); an unknown font ends the
// process with " Unknown font." and status 0, before anything is drawn.
void load_configuration(const std::string& configuration_list);
void scr_open(const std::string& title, const std::string& icon, const std::string& configuration_list);
void scr_close();
int scr_cols();
int scr_rows();
void scr_clear(int fg, int bg);
inline void scr_clear(ColourPair pair) { scr_clear(pair.fg, pair.bg); }
void set_colors(int fg, int bg);
inline void set_colors(ColourPair pair) { set_colors(pair.fg, pair.bg); }
int current_fg();
int current_bg();
void goto_xy(int column, int row);
int where_x();
int where_y();
void scr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void scr_print(const std::string& text);  // the same without formatting
// The text at (column, row) in the given colours, which stay set.
void print_at(int column, int row, const std::string& text, ColourPair colours);
void clear_rect(int x1, int y1, int x2, int y2);
void clear_eol();
SavedRect save_rect(int x1, int y1, int x2, int y2);
void restore_rect(SavedRect& saved);
void draw_box(int x1, int y1, int x2, int y2);
int get_key();
bool escape_pressed();
void beep();

// Adds a line or a filled rectangle to the display list and draws it
// (the graphics of plots build on these).
void add_line(int x1, int y1, int x2, int y2, int colour, int attribute);
void add_filled_rect(const PixelRect& rect, int colour);
// Adds a graphics text (opaque, in the given colours) covering the box.
void add_graphics_text(const PixelRect& box, const std::string& text, int fg, int bg);

const std::vector<DisplayObject>& display_list();
