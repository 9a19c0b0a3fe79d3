// Messages, questions and input: framed boxes that appear over the screen and
// vanish again, yes/no questions, the one-line editor used for every typed
// input, prompted numbers and texts, the progress bar, and the filler of
// placeholders in menu texts (trim, which input uses, is in
// base/string_utilities.h).
//
// Box texts use "$" between lines: with k separators the box has k inner rows
// and the piece after the last "$" is written on the bottom border.
#pragma once

#include <string>

#include "base/string_utilities.h"

int text_box(int x, int y, const std::string& text);
void message_box(int x, int y, const std::string& text);
// The box of a menu item whose work is not built yet: "<what> is not available yet."
void not_available_yet(const std::string& what);
int ask_yes_no(int x, int y, const std::string& question);
int yes_no_here();

// Edits field in place at the cursor; the text holds at most width - 1
// characters.  Returns the key that ended editing (Esc restores the text).
int edit_line(std::string& field, int position, int width);

// Prompted input; 0 when left with Esc (target untouched), 1 when accepted.
// With erase the prompt line vanishes afterwards.
int read_double(int x, int y, const std::string& prompt, double& target, bool erase);
int read_int(int x, int y, const std::string& prompt, int& target, bool erase);
int read_long(int x, int y, const std::string& prompt, long& target, bool erase);
int read_text(int x, int y, const std::string& prompt, std::string& buffer, int width, bool erase);

// Overwrites the first occurrence of placeholder in text with the formatted
// value (blank-padded to the placeholder's length); -2 when it is absent.
int fill_placeholder(std::string& text, const std::string& placeholder, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A bar of 50 cells on the bottom row from column 15; done = 0 starts it.
// 1 when the user asked to interrupt.
int progress_bar(long done, long total);
