// Text tables: the model tables and the numerical session's tables of cuts,
// regularizations and distributions.  A table file holds
//   line 1   the name (at most 29 characters; the model name in model files)
//   line 2   the title (at most 69 characters)
//   line 3   the header, whose "|" characters divide the columns
//   rows     one per line, each held at exactly the header's width W
//   a closing line of "=" as long as the header
// A row keeps at most W - 1 characters of its line and is padded with
// blanks, so its last character, under the header's closing "|", is a blank.
// Reading stops at the end of the file or at the first line beginning with "=".
#pragma once

#include <cstdio>
#include <list>
#include <string>

struct Table {
    std::string name;
    std::string title;
    std::string header;  // cut after its last "|"; its length is the table width
    std::list<std::string> rows;

    std::size_t width() const { return header.size(); }
};

// Replaces the table's contents with the file's; a file without lines leaves
// an empty table.
void read_table(Table& table, std::FILE* file);
void write_table(const Table& table, std::FILE* file);
// The same on a path.  load_table: false when the file cannot be opened
// (the table is then emptied).  save_table writes the whole file or nothing:
// false when it could not be written, the file then as it was before.
bool load_table(Table& table, const std::string& path);
bool save_table(const Table& table, const std::string& path);
