// Reading and writing the fixed-width subprocess lines.  A line is read only
// when every field stands in its columns as the writer puts it; anything else
// in the file counts as damage.
#include "diagrams/subprocess_lines.h"

#include <cctype>

#include "base/memory.h"
#include "base/stage_error.h"

// Stores subprocess lines as fixed-width records behind a two-byte header, so that a line is
// reached by its number alone and can be rewritten in place. The header holds the visible width
// and the record length, which differ by the 9 columns of the last bar and the first-record field,
// and so tells the two kinds of file apart. Reading checks the header, cuts the line at fixed
// columns and compares its stored number with the one asked for. The whole-file reader builds on
// the single-line reader and adds the checks that span lines.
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

// The columns hold as long as the line number has at most 4 digits, the counts 5 and the first
// record 8; a longer name is cut to 27 characters.
void subprocess_line_write(std::FILE* file, LineFile kind, const SubprocessLine& line) {
    char text[80];
    if (kind == LineFile::feynman)
        std::snprintf(text, sizeof text, "%4d| %-27.27s|%5d|%5d|%-8ld", line.number, line.name.c_str(), line.deleted,
                      line.remaining, line.first);
    else
        std::snprintf(text, sizeof text, "%4d| %-27.27s|%5d|%5d|%5d|%-8ld", line.number, line.name.c_str(),
                      line.deleted, line.calculated, line.remaining, line.first);
    std::fseek(file, line_offset(kind, line.number), SEEK_SET);
    // Exactly the record length is written, without the terminating zero, so the next line can
    // follow directly.
    checked_fwrite(text, 1, static_cast<std::size_t>(line_length(kind)), file);
    std::fflush(file);
}

namespace {

// A count in columns [at, at + width): blanks, digits, blanks, with at least
// one digit; nothing when the columns hold anything else.
std::optional<long> count_field(const std::string& text, std::size_t at, std::size_t width) {
    // Blanks may stand on either side because the counts are right-aligned and the first record is
    // left-aligned. "  12 " gives 12, while "1 2  " and a minus sign give nothing. Fields are at
    // most 8 columns wide, so the value cannot overflow.
    std::size_t k = at;
    const std::size_t end = at + width;
    while (k < end && text[k] == ' ') ++k;
    long value = 0;
    const std::size_t digits = k;
    for (; k < end && std::isdigit(static_cast<unsigned char>(text[k])); ++k) value = value * 10 + (text[k] - '0');
    if (k == digits) return std::nullopt;
    while (k < end && text[k] == ' ') ++k;
    if (k != end) return std::nullopt;
    return value;
}

bool name_field(const std::string& text, std::string& name) {
    // The padding stays in the name. A bar is refused because it separates the fields, and a name
    // of blanks alone does not count as one.
    name = text.substr(6, 27);
    for (char c : name)
        if (c < ' ' || c > '~' || c == '|') return false;
    return name.find_first_not_of(' ') != std::string::npos;
}

// The fields of a line in the columns of its format, or nothing.
std::optional<SubprocessLine> parse_line(const std::string& text, LineFile kind) {
    const bool squared = kind == LineFile::squared;
    const std::size_t first_at = squared ? 52 : 46;
    // These four bars stand in the same columns in both formats; the squared format has a fifth at
    // 51, after its additional count.
    for (std::size_t bar : {std::size_t{4}, std::size_t{33}, std::size_t{39}, std::size_t{45}})
        if (text[bar] != '|') return std::nullopt;
    if (text[5] != ' ' || (squared && text[51] != '|')) return std::nullopt;
    SubprocessLine line;
    const auto number = count_field(text, 0, 4), deleted = count_field(text, 34, 5), second = count_field(text, 40, 5);
    // The Feynman format has no third count; the 0 put here lets the common check below pass.
    const auto third = squared ? count_field(text, 46, 5) : std::optional<long>(0);
    const auto first = count_field(text, first_at, 8);
    if (!number || !deleted || !second || !third || !first || !name_field(text, line.name)) return std::nullopt;
    line.number = static_cast<int>(*number);
    line.deleted = static_cast<int>(*deleted);
    line.calculated = squared ? static_cast<int>(*second) : 0;
    // The second count means calculated in a squared line but remaining in a Feynman line.
    line.remaining = static_cast<int>(squared ? *third : *second);
    line.first = *first;
    return line;
}

bool header_fits(std::FILE* file, LineFile kind) {
    unsigned char header[2] = {};
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fread(header, 1, 2, file) == 2 &&
           header[0] == line_width(kind) && header[1] == line_length(kind);
}

}  // namespace

std::optional<SubprocessLine> subprocess_line_read(std::FILE* file, LineFile kind, int number) {
    if (!file || number < 1 || !header_fits(file, kind)) return std::nullopt;
    std::string text(static_cast<std::size_t>(line_length(kind)), '\0');
    std::fseek(file, line_offset(kind, number), SEEK_SET);
    // Reading past the last line ends here, which is how a caller counting upwards finds the end.
    if (std::fread(text.data(), 1, text.size(), file) != text.size()) return std::nullopt;
    std::optional<SubprocessLine> line = parse_line(text, kind);
    // A well-formed line standing in another line's place is refused too.
    if (!line || line->number != number) return std::nullopt;
    return line;
}

std::vector<SubprocessLine> read_line_file(std::FILE* file, LineFile kind, const std::string& path) {
    if (!file) throw DamagedFile(path, "the file is missing");
    if (!header_fits(file, kind)) throw DamagedFile(path, "its first two bytes are not those of the file");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const long length = line_length(kind);
    // At least one line is required. A menup.ch of 164 bytes passes with (164 - 2) / 54 = 3 lines.
    if (size < 2 + length || (size - 2) % length != 0)
        throw DamagedFile(path, "its length of " + std::to_string(size) + " bytes is not a whole number of lines");
    std::vector<SubprocessLine> lines;
    long next_first = 0;
    for (int k = 1; k <= (size - 2) / length; ++k) {
        std::optional<SubprocessLine> line = subprocess_line_read(file, kind, k);
        const std::string where = "line " + std::to_string(k);
        if (!line) throw DamagedFile(path, where + " does not have the fields of a subprocess line");
        // Deleted records keep their places, so each line starts where the total of the previous
        // one ends: totals of 4 and 3 put the first three lines at records 0, 4 and 7.
        if (line->first != next_first)
            throw DamagedFile(path, where + " does not begin at record " + std::to_string(next_first));
        next_first += line->total();
        lines.push_back(*line);
    }
    return lines;
}
