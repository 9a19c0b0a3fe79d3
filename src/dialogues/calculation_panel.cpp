// Drawing the calculation's progress panel part by part as the stage
// reports, and its boxes.
#include "dialogues/calculation_panel.h"

#include <cstdio>

#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/screen.h"

namespace {

// Draws the fixed labels of the progress panel once, then overwrites just the values as reports
// arrive. Each report names the part that changed, and report hands it to the function for that
// part, so the panel part has to come before the others for their values to stand beside labels.
// The columns used for the values follow from the label texts, so changing a label means changing
// the matching print_at column.
constexpr int panel_row = 14;

void draw_panel(std::size_t arena_bytes) {
    set_colors(colour_role::screen);
    clear_rect(1, panel_row, 80, 24);
    goto_xy(1, panel_row);
    scr_print("0     Out of memory\n");
    scr_print("current diagram          in (Sub)process \n");
    scr_print("Subdiagram  :\n");
    scr_printf("Used memory :%3d Kb       \n", static_cast<int>(arena_bytes / 1000));
    scr_print("Operation   :\n");
    set_colors(colour_role::question);
    scr_print(" Press Esc to halt calculations \n");
}

void show_counters(const CalculationReport& r) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", r.calculated);
    // Row 12 lies above the panel, so neither drawing nor clearing the panel touches this count.
    print_at(1, 12, text, colour_role::screen);
    std::snprintf(text, sizeof text, "%u", r.failed);
    print_at(1, panel_row, std::string(text) + "     ", colour_role::screen);
    std::snprintf(text, sizeof text, "%4d", r.diagram);
    print_at(17, panel_row + 1, text, colour_role::screen);
    print_at(42, panel_row + 1, r.subprocess + "      ", colour_role::screen);
}

void show_subdiagram(int number, int count) {
    char text[32];
    // The trailing blanks wipe out a longer earlier text: "1(of 3)  " covers "10(of 12)" exactly.
    std::snprintf(text, sizeof text, "%d(of %d)  ", number, count);
    print_at(15, panel_row + 2, text, colour_role::screen);
}

void show_memory(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu Kb    ", bytes / 1024);
    print_at(14, panel_row + 3, text, colour_role::screen);
}

void show_operation(const std::string& text) {
    std::string shown = text;
    // Cuts or pads to 40 columns, so that a short text fully covers the one before it.
    shown.resize(40, ' ');
    print_at(15, panel_row + 4, shown, colour_role::screen);
}

}  // namespace

void CalculationPanel::report(const CalculationReport& how_far) {
    using Part = CalculationReport::Part;
    switch (how_far.changed) {
    case Part::panel: draw_panel(how_far.arena_bytes); break;
    case Part::counters: show_counters(how_far); break;
    case Part::subdiagram: show_subdiagram(how_far.subdiagram, how_far.subdiagrams); break;
    case Part::operation: show_operation(how_far.operation); break;
    case Part::memory: show_memory(how_far.arena_bytes); break;
    case Part::done:
        // The clearing uses the colours in force, so the screen colours are set first.
        set_colors(colour_role::screen);
        clear_rect(1, panel_row, 80, 24);
        break;
    }
}

bool CalculationPanel::stop_requested() { return escape_pressed(); }

void CalculationPanel::warning(const std::string& text) { message_box(5, 20, text); }
