// The subprocess line files "menup.ch" (Feynman diagrams) and "menuq.ch"
// (squared diagrams).  Each starts with two bytes, the visible width of a
// line and the record length; line k follows at byte 2 + length * (k - 1),
// fixed-width text without a line end:
//   menup.ch  45, 54  "%4d| %-27.27s|%5d|%5d|%-8d"       number, name, deleted, remaining, first record
//   menuq.ch  51, 60  "%4d| %-27.27s|%5d|%5d|%5d|%-8d"   number, name, deleted, calculated, remaining, first
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

enum class LineFile { feynman, squared };

struct SubprocessLine {
    int number = 0;
    std::string name;  // as stored: padded with blanks to 27 characters
    int deleted = 0;
    int calculated = 0;  // always 0 for Feynman diagrams
    int remaining = 0;
    long first = 0;      // index of the subprocess's first record
    int total() const { return deleted + calculated + remaining; }
};

int line_width(LineFile kind);
int line_length(LineFile kind);
const char* line_file_name(LineFile kind);

void write_line_header(std::FILE* file, LineFile kind);
void subprocess_line_write(std::FILE* file, LineFile kind, const SubprocessLine& line);
// The line of subprocess number (1-based), or nothing when it is absent or
// not as written (header bytes, columns, its own number).
std::optional<SubprocessLine> subprocess_line_read(std::FILE* file, LineFile kind, int number);
// Every line of the file, each as written, the subprocesses' records
// following each other from record 0.  Throws DamagedFile naming path when
// the file is missing, its header or length is wrong, or a line is not so.
std::vector<SubprocessLine> read_line_file(std::FILE* file, LineFile kind, const std::string& path);
