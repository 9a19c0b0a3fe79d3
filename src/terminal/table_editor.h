// The full-screen table editor: a framed window over a Table that scrolls
// over its rows and, horizontally, over its columns, edits one field in
// place, inserts, deletes and moves rows, searches, jumps to a line, opens a
// long field in a larger window ("Zoom") and resizes the columns whose header
// field ends with "<".
#pragma once

#include <string>

struct Table;

// Where the editor starts and what Ctrl+E "ErrMes" shows.
struct EditorStart {
    int line = 1;   // the row to start on, from 1 (the last row when there are fewer)
    int field = 1;  // the field to start on, from 1
    std::string error_message;  // the last table error; empty: Ctrl+E beeps
};

// Edits table in a window with top-left corner (x, y) down to the screen's
// last row; help_name is the help of F1.  1 when the table was changed
// during the call, else 0 (always 0 when read_only).
int edittab(int x, int y, Table& table, const EditorStart& start, const std::string& help_name, bool read_only);
