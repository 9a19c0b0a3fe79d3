// Help and the file viewer: a framed, scrollable window over the screen that
// reads its text lazily, so a large file opens at once.
//
// Help file: "<name>.txt" in the help directory.  Its first line holds the
// window's top-left column and row and the text width; the rest is the text.
// The help name "man" is the manual that F2 opens in every menu.
#pragma once

#include <cstdio>
#include <string>

// False when the help file cannot be opened (the caller says "Help is absent$").
bool show_help(const std::string& name);

// Shows an open text file in a frame from (x1, y1) to (x2, y2) until the user
// leaves with Esc or Backspace; when y2 is not below y1 + 1 the height is
// fitted to the text.  The caller opens and closes the file.
void view_file(int x1, int y1, int x2, int y2, const std::string& title, std::FILE* file);
