// Subprocess menus and whole-subprocess deletion and restoration.
#include "dialogues/subprocess_menus.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "dialogues/diagram_pictures.h"
#include "dialogues/picture_browser.h"
#include "dialogues/status_panels.h"
#include "output/reduce_program.h"
#include "terminal/graphics.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#include "terminal/viewer.h"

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

// The whole-subprocess commands D and R, and O on one diagram: kept or
// failed diagrams become deleted, deleted ones kept (O both ways);
// calculated squared diagrams stay as they are.
std::uint8_t changed_status(std::uint8_t status, char command) {
    using namespace diagram_status;
    const bool deletable = status == kept || status == failed;
    if ((command == 'D' || command == 'O') && deletable) return deleted;
    if ((command == 'R' || command == 'O') && status == deleted) return kept;
    return status;
}

// The records of one subprocess with their status bytes, read from the
// record file and written back with the counts of its line.
class SubprocessRecords {
public:
    SubprocessRecords(LineFile kind, int subprocess) : kind_(kind), layout_(layout(kind)) {
        lines_ = std::fopen(tmp_file(line_file_name(kind)).c_str(), "r+b");
        file_ = std::fopen(tmp_file(layout_.file).c_str(), "r+b");
        if (!lines_ || !file_) return;
        line_ = subprocess_line_read(lines_, kind, subprocess);
        if (!line_ || line_->first < 0) return;
        Bytes bytes(layout_.size);
        std::fseek(file_, line_->first * static_cast<long>(layout_.size), SEEK_SET);
        for (int i = 0; i < line_->total(); ++i) {
            if (std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size()) break;
            records_.push_back(bytes);
            statuses_.push_back(bytes[layout_.status_offset]);
        }
    }
    ~SubprocessRecords() {
        if (file_) std::fclose(file_);
        if (lines_) std::fclose(lines_);
    }
    SubprocessRecords(const SubprocessRecords&) = delete;
    SubprocessRecords& operator=(const SubprocessRecords&) = delete;

    int count() const { return static_cast<int>(statuses_.size()); }
    // The position in the record file of picture index.
    long record_number(int index) const { return line_->first + index - 1; }
    std::string name() const { return line_ ? line_->name : std::string(); }
    std::uint8_t& status(int index) { return statuses_[static_cast<std::size_t>(index - 1)]; }
    const Bytes& record(int index) const { return records_[static_cast<std::size_t>(index - 1)]; }
    void change_all(char command) {
        for (std::uint8_t& s : statuses_) s = changed_status(s, command);
    }

    void store() {
        if (!line_) return;
        SubprocessLine counted = *line_;
        counted.deleted = counted.calculated = counted.remaining = 0;
        for (int i = 0; i < count(); ++i) {
            const std::uint8_t now = statuses_[static_cast<std::size_t>(i)];
            std::fseek(file_, (line_->first + i) * static_cast<long>(layout_.size) + static_cast<long>(layout_.status_offset),
                       SEEK_SET);
            checked_fwrite(&now, 1, 1, file_);
            if (now == diagram_status::deleted) ++counted.deleted;
            else if (kind_ == LineFile::squared && (now == diagram_status::calculated || now == diagram_status::zero))
                ++counted.calculated;
            else ++counted.remaining;
        }
        subprocess_line_write(lines_, kind_, counted);
    }

private:
    LineFile kind_;
    RecordLayout layout_;
    std::FILE* lines_ = nullptr;
    std::FILE* file_ = nullptr;
    std::optional<SubprocessLine> line_;
    std::vector<Bytes> records_;
    std::vector<std::uint8_t> statuses_;
};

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

// The marks over the pictures, on the browser's white page: light blue
// for calculated diagrams, red for deleted and failed ones.
constexpr ColourPair done_mark{9, 15};
constexpr ColourPair bad_mark{4, 15};

// The mark of a status byte over a picture: its text and colours, none for 0.
struct StatusMark {
    const char* text;
    ColourPair colours;
};

std::optional<StatusMark> status_mark(std::uint8_t status) {
    switch (status) {
    case diagram_status::calculated: return StatusMark{"CALC", done_mark};
    case diagram_status::zero: return StatusMark{"ZERO ", done_mark};
    case diagram_status::failed: return StatusMark{"Out of memory", bad_mark};
    case diagram_status::deleted: return StatusMark{"DEL", bad_mark};
    default: return std::nullopt;
    }
}

// A record read from the file is drawn only when it is one the stages could have written.
void draw_record(LineFile kind, const Bytes& bytes, int x, int y) {
    const TreeShape shape{diagrams.process.incoming, diagrams.process.outgoing_count};
    if (kind == LineFile::feynman) {
        const DiagramRecord record = DiagramRecord::decode(bytes);
        if (diagram_record_fits(record, shape)) draw_diagram(record, x, y);
    } else {
        const SquaredRecord record = SquaredRecord::decode(bytes);
        if (squared_record_fits(record, shape)) draw_diagram(record, x, y);
    }
}

void draw_status_mark(std::uint8_t status, int x, int y, int height) {
    const std::optional<StatusMark> mark = status_mark(status);
    if (!mark) return;
    set_colors(mark->colours);
    set_text_align(0, 0);
    out_text_xy(x + 48, y + height - 2, mark->text);
}

// The ghost and Goldstone subdiagrams of squared diagram index, written to
// tmp/view.tmp for the viewer and removed after.  A diagram found to have
// none is marked calculated with a zero result (unless it is deleted).
void show_ghosts(SubprocessRecords& records, int index) {
    const std::string path = tmp_file("view.tmp");
    GhostView outcome;
    try {
        outcome = write_ghost_view(diagrams.process, records.record_number(index), path);
    } catch (const DamagedFile& damage) {
        message_box(2, 15, " " + damage.file + " is damaged:$ " + damage.problem + " $");
        return;
    } catch (const StageFailed& failure) {
        message_box(2, 15, std::string(" ") + failure.what() + " $");
        return;
    }
    std::uint8_t& status = records.status(index);
    if (outcome == GhostView::absent && (status == diagram_status::kept || status == diagram_status::failed))
        status = diagram_status::zero;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        view_file(1, 1, 80, scr_rows() - 1, "Ghosts", file);
        std::fclose(file);
    }
    std::remove(path.c_str());
}

// The command text and help of the browser in each mode.
struct BrowserMode {
    const char* commands;
    const char* help;
};

BrowserMode browser_mode(LineFile kind, bool editing) {
    if (kind == LineFile::squared) return {"Delete,On/off,Restore,Latex,Ghosts", "s_diag_s"};
    return editing ? BrowserMode{"Delete,On/off,Restore,Latex", "s_diag_e"} : BrowserMode{"Latex", "s_diag_v"};
}

// Runs the picture browser over the current subprocess; the status bytes
// and the counts are written back when it is left.
void browse_subprocess(LineFile kind, bool editing) {
    SubprocessRecords records(kind, diagrams.current_subprocess);
    const bool squared = kind == LineFile::squared;
    const CellGeometry g = cell_geometry(diagrams.process.outgoing_count);
    auto draw = [&](int index, int x, int y) {
        draw_record(kind, records.record(index), x, y);
        if (!latex_capturing()) draw_status_mark(records.status(index), x, y, g.height);
    };
    auto command = [&](int index, char letter) {
        switch (letter) {
        case 'D':
        case 'R': records.change_all(letter); break;
        case 'O': records.status(index) = changed_status(records.status(index), 'O'); break;
        case 'L':
            write_latex_pictures({records.name(), squared, records.count(), draw,
                                  [&](int i) { return records.status(i); }});
            break;
        case 'G':
            if (squared) show_ghosts(records, index);
            break;
        }
    };
    const BrowserMode mode = browser_mode(kind, editing);
    picture_browser({records.count(), g.width(squared), g.height, draw, mode.commands, command, mode.help});
    records.store();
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
            browse_subprocess(place.kind, editing);
        }
        if (editing) redraw_panel(place.kind);
        if (single) break;
    }
    hot_key(7) = {"Delete", nullptr};
    hot_key(8) = {"Restore", nullptr};
}

}  // namespace

void apply_to_subprocess(LineFile kind, int subprocess, char command) {
    SubprocessRecords records(kind, subprocess);
    records.change_all(command);
    records.store();
}

void feynman_menu(bool editing) {
    run_subprocess_menu({LineFile::feynman, 9, 11, "NN        Subprocess              Del   Rest ", "s_proc"}, editing);
}

void squared_menu() {
    run_subprocess_menu({LineFile::squared, 9, 16, "NN      Subprocess                Del   Calc  Rest ", "s_sq_proc"},
                        true);
}
