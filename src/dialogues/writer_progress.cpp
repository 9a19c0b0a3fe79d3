// The code writers on the screen (see writer_progress.h).
#include "dialogues/writer_progress.h"

#include <cstdio>
#include <string>

#include "terminal/colours.h"
#include "terminal/dialogs.h"

namespace {

constexpr int panel_x = 25, panel_y = 10;
// The dotted labels are 18 characters wide, so the values start right behind them, at column 43.
constexpr int value_x = panel_x + 18;

// The format must take exactly one unsigned; snprintf cuts a longer result to 31 characters rather
// than overrun the buffer.
std::string formatted(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Each report overwrites the flag, so stop_requested() answers for the latest report alone.
void ResultWalkBar::report(const WalkReport& how_far) { interrupted_ = progress_bar(how_far.done, how_far.total) != 0; }

COutputPanel::~COutputPanel() { restore_rect(saved_); }

// The panel stands over the status panels of the calculation: a frame
// around it keeps it apart from the text it covers.
void COutputPanel::draw_frame(const COutputReport& how_far) {
    // Saved before anything is drawn, one cell wider than the panel on each side to take in the
    // frame. A filled saved_ also tells report() that the panel already stands.
    saved_ = save_rect(panel_x - 1, panel_y - 1, panel_x + 31, panel_y + 6);
    set_colors(colour_role::message);
    draw_box(panel_x - 1, panel_y - 1, panel_x + 31, panel_y + 6);
    clear_rect(panel_x, panel_y, panel_x + 30, panel_y + 5);
    const char* const lines[] = {" C Source Codes ",   " Process..........", " Total diagrams...",
                                 " Processed........", " Current..........", " Press Esc to stop    "};
    for (int k = 0; k < 6; ++k) print_at(panel_x, panel_y + k, lines[k], colour_role::message);
    // Twelve characters from column 43 end at 54, inside the frame at column 56.
    print_at(value_x, panel_y + 1, how_far.process.substr(0, 12), colour_role::message);
    print_at(value_x, panel_y + 2, formatted("%4u", how_far.total), colour_role::message);
}

// The share is of the diagrams written before the current one.
void COutputPanel::report(const COutputReport& how_far) {
    if (saved_.empty()) draw_frame(how_far);
    // Nothing is being written yet; going on would also wrap the unsigned current - 1 below.
    if (how_far.current == 0) return;
    // Integer division rounds down: diagram 3 of 8 gives 2 * 100 / 8 = 25, and the last one 87,
    // not 100. A total of 0 shows 0 instead of dividing by it.
    const unsigned share = how_far.total ? (how_far.current - 1) * 100 / how_far.total : 0;
    print_at(value_x, panel_y + 2, formatted("%4u", how_far.total), colour_role::message);
    print_at(value_x, panel_y + 3, formatted("%2u (%%)", share), colour_role::message);
    print_at(value_x, panel_y + 4, formatted("%4u", how_far.current), colour_role::message);
}

// Asks the keyboard afresh at each call and keeps no flag, unlike ResultWalkBar.
bool COutputPanel::stop_requested() { return escape_pressed(); }

namespace {

constexpr int fortran_top = 17, fortran_values = 20;

}  // namespace

FortranOutputPanel::~FortranOutputPanel() { restore_rect(saved_); }

// The share is of the diagrams written before the current one.
void FortranOutputPanel::report(const CodeOutputReport& how_far) {
    if (saved_.empty()) {
        saved_ = save_rect(1, fortran_top, 80, fortran_top + 5);  // the process text may be long
        const char* const rows[] = {" Process..........", " Total diagrams...", " Processed........", " Current.........."};
        print_at(1, fortran_top, " FORTRAN Source Codes ", colour_role::menu_title);
        for (int k = 0; k < 4; ++k) print_at(1, fortran_top + 1 + k, rows[k], colour_role::heading);
        print_at(1, fortran_top + 5, " Press Esc to stop    ", colour_role::menu_title);
        print_at(fortran_values, fortran_top + 1, how_far.process, colour_role::heading);
        // Start values, which stand until a report with a nonzero current replaces them.
        print_at(fortran_values, fortran_top + 3, "   0", colour_role::heading);
        print_at(fortran_values, fortran_top + 4, "   1", colour_role::heading);
    }
    // Comes before the return below, so that the first report shows the total even when no diagram
    // has begun.
    print_at(fortran_values, fortran_top + 2, formatted("%4u", how_far.total), colour_role::heading);
    if (how_far.current == 0) return;
    const unsigned share = how_far.total ? (how_far.current - 1) * 100 / how_far.total : 0;
    print_at(fortran_values, fortran_top + 3, formatted("%2u (%%)", share), colour_role::heading);
    print_at(fortran_values, fortran_top + 4, formatted("%4u", how_far.current), colour_role::heading);
}

bool FortranOutputPanel::stop_requested() { return escape_pressed(); }

// Blocks until a key is pressed; which key does not matter.
void show_heap_empty() {
    goto_xy(1, 1);
    scr_print("Heep is empty!!!");
    get_key();
}

void show_output_not_written(const std::string& file) {
    message_box(5, 20, " " + file + " could not be written: $ the disk may be full. No file of this $ output was kept in results. $");
}
