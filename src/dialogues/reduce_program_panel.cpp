// Drawing the panel of the REDUCE program as the writer reports.
#include "dialogues/reduce_program_panel.h"

#include <cstdio>
#include <string>

#include "terminal/colours.h"
#include "terminal/screen.h"

namespace {

// Rows 21 to 24 hold the title, the count of files, the diagram line and the Esc hint. Both labels
// end in column 18, so a number printed from column 20 leaves one blank behind them.
constexpr int panel_row = 21;
constexpr int value_column = 20;

void draw_panel() {
    print_at(1, panel_row, "  REDUCE code generation ", colour_role::menu_title);
    print_at(1, panel_row + 1, " Generated........", colour_role::heading);
    print_at(1, panel_row + 2, " current diagram :", colour_role::heading);
    print_at(1, panel_row + 3, " Press Esc to halt REDUCE codes generation ", colour_role::menu_title);
}

std::string formatted(const char* format, int value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ReduceProgramPanel::~ReduceProgramPanel() { clear(); }

// Called by the done report and by the destructor; shown_ makes the second call do nothing, so it
// cannot wipe what was drawn on these rows in between.
void ReduceProgramPanel::clear() {
    if (!shown_) return;
    shown_ = false;
    set_colors(colour_role::screen);
    clear_rect(1, panel_row, 70, panel_row + 3);
}

void ReduceProgramPanel::report(const ReduceProgramReport& how_far) {
    using Part = ReduceProgramReport::Part;
    switch (how_far.changed) {
    case Part::panel:
        draw_panel();
        shown_ = true;
        break;
    case Part::diagram:
        print_at(value_column, panel_row + 2, formatted("%d", how_far.diagram), colour_role::heading);
        // Removes leftover digits of a longer number and the subdiagram count of the previous
        // diagram, so that count has to be reported after the diagram number.
        clear_eol();
        break;
    case Part::subdiagrams:
        // The doubled percent sign prints one: 12 gives "(%   12 subdiagrams)".
        print_at(40, panel_row + 2, formatted("(%% %4d subdiagrams)", how_far.subdiagrams), colour_role::heading);
        break;
    case Part::written:
        print_at(value_column, panel_row + 1, formatted("%d", static_cast<int>(how_far.written)), colour_role::heading);
        break;
    case Part::done: clear(); break;
    }
}

bool ReduceProgramPanel::stop_requested() { return escape_pressed(); }
