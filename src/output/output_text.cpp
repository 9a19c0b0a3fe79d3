// The line writer of the current target and the shared comment pieces (see
// output_text.h).
#include "output/output_text.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "base/stage_error.h"
#include "base/version.h"
#include "base/work_paths.h"
#include "diagrams/ascii_picture.h"
#include "output/output_state.h"

// Formatted text is split at newlines, wrapped for the current target and written to the current
// file, while the shared output state carries file, target and column from call to call. Wrapping
// relies on that column, so text has to reach the file through the raw writer that advances it. A
// file must be started before anything is written; the target is the caller's choice and is only
// read here.
OutputState output;

namespace {

constexpr int free_form_width = 76;
constexpr int fortran_width = 72;
constexpr const char* fortran_continuation = "     >";

// strchr also finds the set's terminating zero, so a zero character is ruled out first.
bool one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

void raw_write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), output.file) != text.size()) throw DiskError(output.current->target());
    output.column += static_cast<int>(text.size());
}

void line_end(const char* continuation) {
    raw_write("\n");
    output.column = 1;
    raw_write(continuation);
}

// The break within the width: after a character of "*+-)(^=<> ", before
// one that is none of "*+-);^=<>"; 0 when there is none.
std::size_t wrap_position(std::string_view piece) {
    // Characters that still fit: at column 70 there are 7, for columns 70 to 76.
    const int room = free_form_width - output.column + 1;
    for (int at = std::min<int>(room, static_cast<int>(piece.size()) - 1); at > 0; --at)
        if (one_of(piece[static_cast<std::size_t>(at - 1)], "*+-)(^=<> ") && !one_of(piece[static_cast<std::size_t>(at)], "*+-);^=<>"))
            return static_cast<std::size_t>(at);
    return 0;
}

// A piece without a break position on a nearly empty line: cut after the
// width (not inside "**", "*=" and the like), then on at the next operator.
std::size_t forced_cut(std::string_view piece) {
    // The caller has found the piece longer than the room left, so piece[cut] exists.
    std::size_t cut = static_cast<std::size_t>(free_form_width - output.column + 1);
    if (one_of(piece[cut], "*=") && one_of(piece[cut - 1], "*-/+")) ++cut;
    while (cut < piece.size() && !one_of(piece[cut], "*+-)(^= ")) ++cut;
    return cut;
}

void write_free_form(std::string_view piece) {
    while (!piece.empty()) {
        if (output.column > free_form_width) line_end(" ");
        if (output.column - 1 + static_cast<int>(piece.size()) <= free_form_width) {
            raw_write(piece);
            return;
        }
        std::size_t at = wrap_position(piece);
        // A fresh line gives more room, so the piece is tried again there. After the continuation
        // blank the column is 2 and this test fails, which keeps an unbreakable piece from looping
        // for ever.
        if (at == 0 && output.column - 1 >= 2) {
            line_end(" ");
            continue;
        }
        if (at == 0) at = forced_cut(piece);
        raw_write(piece.substr(0, at));
        piece.remove_prefix(at);
        if (!piece.empty()) line_end(" ");
    }
}

void write_fortran(std::string_view piece) {
    while (output.column - 1 + static_cast<int>(piece.size()) > fortran_width) {
        // At column 73 the room is 0 and only the continuation is written. From column 1, a piece
        // of 100 characters is cut into 72 and 28.
        const std::size_t room = static_cast<std::size_t>(std::max(0, fortran_width - output.column + 1));
        raw_write(piece.substr(0, room));
        piece.remove_prefix(room);
        line_end(fortran_continuation);
    }
    raw_write(piece);
}

void write_piece(std::string_view piece) {
    if (output.target == target::fortran) write_fortran(piece);
    else write_free_form(piece);
}

}  // namespace

// The run's files go with it; the current one, closed by its set, is no
// longer the output.
OutputFiles::~OutputFiles() {
    output.file = nullptr;
    output.current = nullptr;
}

SafeFile& start_output(OutputFiles& files, const std::string& name) {
    output.file = nullptr;
    SafeFile& file = files.set_.add(results_file(name));
    output.file = file.file();
    output.column = 1;
    output.current = &file;
    return file;
}

void finish_output() {
    SafeFile* current = output.current;
    // Cleared before close, which may throw, so the state keeps no pointer to a finished file.
    output.file = nullptr;
    output.current = nullptr;
    if (current) current->close();
}

void out_printf(const char* format, ...) {
    char buffer[2049];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string_view text(buffer);
    // Text after the last newline leaves its line open, and the next call goes on from that
    // column.
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        write_piece(text.substr(0, end));
        raw_write("\n");
        output.column = 1;
    }
    write_piece(text);
}

void write_banner(char comment) {
    out_printf("%c    ==============================\n", comment);
    out_printf("%c    *  %s *\n", comment, version_text);
    out_printf("%c    ==============================\n", comment);
}

void write_diagram_picture(const SquaredRecord& record, char comment) {
    if (output.column != 1) out_printf("\n");
    // The line is passed as an argument because a '%' in it, such as the REDUCE comment character,
    // would otherwise be read as a conversion.
    ascii_picture(record, comment, [](const std::string& line) { out_printf("%s", line.c_str()); });
}
