// Subprocess menus and whole-subprocess deletion and restoration.
#include "dialogues/subprocess_menus.h"

#include <cstdio>
#include <string>

#include "base/memory.h"
#include "base/work_paths.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "dialogues/status_panels.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/terminal_state.h"

namespace {

struct RecordLayout {
    const char* file;
    std::size_t size;
    std::size_t status_offset;
};

RecordLayout layout(LineFile kind) {
    return kind == LineFile::feynman ? RecordLayout{"proces.tp", DiagramRecord::size, 18}
                                     : RecordLayout{"csproces.tp", SquaredRecord::size, SquaredRecord::status_offset};
}

std::uint8_t changed_status(std::uint8_t status, char command) {
    using namespace diagram_status;
    if (command == 'D' && (status == kept || status == failed)) return deleted;
    if (command == 'R' && status == deleted) return kept;
    return status;
}

// The menu text of a line file: the first w characters of every line.
std::string menu_items(LineFile kind) {
    std::string items(1, static_cast<char>(line_width(kind)));
    std::FILE* file = std::fopen(tmp_file(line_file_name(kind)).c_str(), "rb");
    if (!file) return items;
    std::vector<char> text(static_cast<std::size_t>(line_length(kind)));
    std::fseek(file, 2, SEEK_SET);
    while (std::fread(text.data(), 1, text.size(), file) == text.size())
        items.append(text.data(), static_cast<std::size_t>(line_width(kind)));
    std::fclose(file);
    return items;
}

int line_count(LineFile kind) {
    return static_cast<int>((menu_items(kind).size() - 1) / static_cast<std::size_t>(line_width(kind)));
}

struct MenuPlaceKind {
    LineFile kind;
    int column, row;
    const char* title;
    const char* help;
};

void not_available_pictures() {
    message_box(10, 10, " The pictures of diagrams$ are not available yet.$");
}

void redraw_panel(LineFile kind) {
    if (kind == LineFile::feynman) show_feynman_panel();
    else show_squared_panel();
}

// A whole-subprocess command waiting for the menu to choose its subprocess.
char pending_command = 0;

void queue_command(char command) {
    pending_command = command;
    queue_keys("}");
}

// The loop shared by both menus: choose a subprocess, then act on it.
void run_subprocess_menu(const MenuPlaceKind& place, bool editing) {
    SavedRect saved;
    int position = diagrams.current_subprocess > 0 ? diagrams.current_subprocess : 1;
    if (editing) {
        hot_key(7) = {"Delete", [](int) { queue_command('D'); }};
        hot_key(8) = {"Restore", [](int) { queue_command('R'); }};
    }
    for (;;) {
        const bool single = line_count(place.kind) == 1;
        if (single) {
            position = 1;
        } else {
            menu_help(place.column, place.row, place.title, menu_items(place.kind), place.help, saved, position);
            restore_rect(saved);
        }
        if (position == 0) break;
        diagrams.current_subprocess = position;
        if (pending_command) {
            apply_to_subprocess(place.kind, position, pending_command);
            pending_command = 0;
        } else {
            not_available_pictures();
        }
        if (editing) redraw_panel(place.kind);
        if (single) break;
    }
    hot_key(7) = {"Delete", nullptr};
    hot_key(8) = {"Restore", nullptr};
}

}  // namespace

void apply_to_subprocess(LineFile kind, int subprocess, char command) {
    std::FILE* lines = std::fopen(tmp_file(line_file_name(kind)).c_str(), "r+b");
    const RecordLayout records = layout(kind);
    std::FILE* file = std::fopen(tmp_file(records.file).c_str(), "r+b");
    std::optional<SubprocessLine> line = subprocess_line_read(lines, kind, subprocess);
    if (line && file) {
        SubprocessLine counted = *line;
        counted.deleted = counted.calculated = counted.remaining = 0;
        for (int i = 0; i < line->total(); ++i) {
            long at = (line->first + i) * static_cast<long>(records.size) + static_cast<long>(records.status_offset);
            std::fseek(file, at, SEEK_SET);
            int status = std::fgetc(file);
            if (status == EOF) break;
            std::uint8_t now = changed_status(static_cast<std::uint8_t>(status), command);
            std::fseek(file, at, SEEK_SET);
            checked_fwrite(&now, 1, 1, file);
            if (now == diagram_status::deleted) ++counted.deleted;
            else if (kind == LineFile::squared && (now == diagram_status::calculated || now == diagram_status::zero))
                ++counted.calculated;
            else ++counted.remaining;
        }
        subprocess_line_write(lines, kind, counted);
    }
    if (file) std::fclose(file);
    if (lines) std::fclose(lines);
}

void feynman_menu(bool editing) {
    run_subprocess_menu({LineFile::feynman, 9, 11, "NN        Subprocess              Del   Rest ", "s_proc"}, editing);
}

void squared_menu() {
    run_subprocess_menu({LineFile::squared, 9, 16, "NN      Subprocess                Del   Calc  Rest ", "s_sq_proc"},
                        true);
}
