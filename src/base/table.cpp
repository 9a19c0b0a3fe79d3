// Reading and writing table files.
#include "base/table.h"

#include "base/memory.h"
#include "base/safe_file.h"
#include "base/stage_error.h"

namespace {

// One line without its line end; false at the end of the file.
bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || !line.empty();
}

std::string cut(const std::string& text, std::size_t length) { return text.substr(0, length); }

}  // namespace

void read_table(Table& table, std::FILE* file) {
    table = Table{};
    std::string line;
    if (!read_line(file, line)) return;
    table.name = cut(line, 29);
    if (!read_line(file, line)) return;
    table.title = cut(line, 69);
    if (!read_line(file, line)) return;
    std::size_t last_bar = line.rfind('|');
    table.header = last_bar == std::string::npos ? std::string() : cut(line, std::min<std::size_t>(last_bar + 1, 2047));
    const std::size_t w = table.width();
    while (read_line(file, line) && (line.empty() || line[0] != '=')) {
        std::string row = w > 0 ? cut(line, w - 1) : std::string();
        row.resize(w, ' ');
        table.rows.push_back(std::move(row));
    }
}

void write_table(const Table& table, std::FILE* file) {
    checked_fprintf(file, "%s\n%s\n%s\n", table.name.c_str(), table.title.c_str(), table.header.c_str());
    for (const std::string& row : table.rows) checked_fprintf(file, "%s\n", row.c_str());
    checked_fprintf(file, "%s\n", std::string(table.width(), '=').c_str());
}

bool load_table(Table& table, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        table = Table{};
        return false;
    }
    read_table(table, file);
    std::fclose(file);
    return true;
}

// Through a temporary renamed over the file: a model file is never left
// half-written, and a link at its name is replaced rather than written through.
bool save_table(const Table& table, const std::string& path) {
    try {
        SafeFile file(path);
        write_table(table, file.file());
        file.commit();
        return true;
    } catch (const DiskError&) {
        return false;
    }
}
