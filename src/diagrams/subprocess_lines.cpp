// Reading and writing the fixed-width subprocess lines.
#include "diagrams/subprocess_lines.h"

#include "base/memory.h"

int line_width(LineFile kind) { return kind == LineFile::feynman ? 45 : 51; }
int line_length(LineFile kind) { return kind == LineFile::feynman ? 54 : 60; }
const char* line_file_name(LineFile kind) { return kind == LineFile::feynman ? "menup.ch" : "menuq.ch"; }

void write_line_header(std::FILE* file, LineFile kind) {
    const unsigned char header[2] = {static_cast<unsigned char>(line_width(kind)),
                                     static_cast<unsigned char>(line_length(kind))};
    std::fseek(file, 0, SEEK_SET);
    checked_fwrite(header, 1, 2, file);
}

static long line_offset(LineFile kind, int number) { return 2 + static_cast<long>(line_length(kind)) * (number - 1); }

void subprocess_line_write(std::FILE* file, LineFile kind, const SubprocessLine& line) {
    char text[80];
    if (kind == LineFile::feynman)
        std::snprintf(text, sizeof text, "%4d| %-27.27s|%5d|%5d|%-8ld", line.number, line.name.c_str(), line.deleted,
                      line.remaining, line.first);
    else
        std::snprintf(text, sizeof text, "%4d| %-27.27s|%5d|%5d|%5d|%-8ld", line.number, line.name.c_str(),
                      line.deleted, line.calculated, line.remaining, line.first);
    std::fseek(file, line_offset(kind, line.number), SEEK_SET);
    checked_fwrite(text, 1, static_cast<std::size_t>(line_length(kind)), file);
    std::fflush(file);
}

std::optional<SubprocessLine> subprocess_line_read(std::FILE* file, LineFile kind, int number) {
    if (!file || number < 1) return std::nullopt;
    char text[80] = {};
    std::fseek(file, line_offset(kind, number), SEEK_SET);
    std::size_t length = static_cast<std::size_t>(line_length(kind));
    if (std::fread(text, 1, length, file) != length) return std::nullopt;
    SubprocessLine line;
    char name[64] = {};
    int fields = kind == LineFile::feynman
                     ? std::sscanf(text, "%d| %27[^|]%*c%d|%d|%ld", &line.number, name, &line.deleted, &line.remaining,
                                   &line.first) + 1
                     : std::sscanf(text, "%d| %27[^|]%*c%d|%d|%d|%ld", &line.number, name, &line.deleted,
                                   &line.calculated, &line.remaining, &line.first);
    if (fields != 6) return std::nullopt;
    line.name = name;
    return line;
}
