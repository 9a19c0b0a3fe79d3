// Status panels, drawn black on grey with red titles and blue numbers.
#include "dialogues/status_panels.h"

#include <cstdio>
#include <string>

#include "base/work_paths.h"
#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"
#include "model/model_list.h"
#include "terminal/colours.h"
#include "terminal/screen.h"

namespace {

// Sums over one line file; lines is the number of subprocesses in it. A file that cannot be opened
// leaves all four at 0, and the panels then draw nothing.
struct Totals {
    int lines = 0, deleted = 0, calculated = 0, remaining = 0;
};

// Sums the counts of every line of a subprocess line file.
Totals sum_lines(LineFile kind) {
    Totals totals;
    std::FILE* file = std::fopen(tmp_file(line_file_name(kind)).c_str(), "rb");
    if (!file) return totals;
    // The count doubles as the read position: lines + 1 is the 1-based number of the next line, so
    // it must go up by one on each pass.
    while (auto line = subprocess_line_read(file, kind, totals.lines + 1)) {
        ++totals.lines;
        totals.deleted += line->deleted;
        totals.calculated += line->calculated;
        totals.remaining += line->remaining;
    }
    std::fclose(file);
    return totals;
}

// Writes a number into the blanks a panel's text leaves for it, so it has to come after that text.
void number_at(int column, int row, int value) {
    print_at(column, row, std::to_string(value), colour_role::label);
    set_colors(colour_role::screen);
}

// The title, and the cursor at the start of the next row for the panel's lines.
void title_at(int column, int row, const std::string& title) {
    print_at(column, row, title + "\n", colour_role::heading);
    set_colors(colour_role::screen);
}

}  // namespace

void show_model_panel(int model) {
    title_at(5, 1, "   Model:  ");
    // The title's line break has moved the cursor down a row; this brings it back behind the
    // title.
    goto_xy(16, 1);
    scr_print(model_menu_item(model));
}

void show_process_panel() {
    title_at(5, 3, " Process:  ");
    goto_xy(16, 3);
    scr_print(diagrams.process.text);
}

void show_feynman_panel() {
    Totals t = sum_lines(LineFile::feynman);
    if (t.lines == 0) return;
    title_at(15, 5, " Feynman diagrams ");
    scr_print("      diagrams in      subprocesses  are constructed.\n");
    scr_print("      diagrams  are deleted.");
    number_at(1, 6, t.deleted + t.remaining);
    number_at(20, 6, t.lines);
    number_at(1, 7, t.deleted);
}

void show_squared_panel() {
    Totals t = sum_lines(LineFile::squared);
    if (t.lines == 0) return;
    title_at(15, 9, " Squared diagrams ");
    scr_print("      diagrams in      subprocesses  are constructed.\n");
    scr_print("      diagrams  are deleted.\n");
    scr_print("      diagrams  are calculated.");
    // Here calculated diagrams belong to the sum too: 3 deleted, 5 calculated and 4 remaining show
    // as 12 constructed.
    number_at(1, 10, t.deleted + t.calculated + t.remaining);
    number_at(20, 10, t.lines);
    number_at(1, 11, t.deleted);
    while (where_x() < 7) scr_print(" ");
    number_at(1, 12, t.calculated);
}

bool all_calculated() {
    std::FILE* file = std::fopen(tmp_file("menuq.ch").c_str(), "rb");
    if (!file) return true;
    bool done = true;
    // Stops at the first subprocess with diagrams remaining. Deleted diagrams do not count as open
    // work, and a line that cannot be read counts as done, like a missing file.
    for (int k = 1; done && k <= diagrams.process.squared_subprocesses; ++k) {
        auto line = subprocess_line_read(file, LineFile::squared, k);
        done = !line || line->remaining == 0;
    }
    std::fclose(file);
    return done;
}
