// The width menu of 1->2 decays (see width_menu.h).
#include "dialogues/width_menu.h"

#include <algorithm>
#include <vector>

#include "base/progress.h"
#include "dialogues/session_menus.h"
#include "numeric/interpreter.h"
#include "numeric/two_body.h"
#include "terminal/colours.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/screen.h"

namespace {

// The widths fill rows 16 to 24: the total, then the modes from column 31
// of row 17, 30 columns apart, three to a row after the first (at most 23).
constexpr int total_row = 16, modes_row = 17, last_row = 24;
constexpr int first_mode_column = 31, mode_spacing = 30, last_mode_column = 61;

// Smallest first, each with its share of the total in percent.
void show_modes(const WidthTable& table)
{
    std::vector<DecayMode> modes = table.modes;
    std::stable_sort(modes.begin(), modes.end(),
                     [](const DecayMode& a, const DecayMode& b) { return a.width < b.width; });
    print_at(1, modes_row, " Modes and fractions :", colour_role::heading);
    int column = first_mode_column, row = modes_row;
    for (const DecayMode& mode : modes) {
        if (row > last_row) break;
        print_at(column, row, mode.first + " " + mode.second + " -  ", colour_role::label);
        set_colors(colour_role::screen);
        scr_printf("  %5.2lf%%", 100 * mode.width / table.total);
        column += mode_spacing;
        if (column > last_mode_column) {
            column = 1;
            ++row;
        }
    }
}

void show_widths(const WidthTable& table)
{
    clear_rect(1, total_row, scr_cols(), last_row);
    print_at(1, total_row, " Total width : ", colour_role::heading);
    set_colors(colour_role::screen);
    if (table.status != 0) scr_print(" incorrect       ");
    else scr_printf("%13lf GeV", table.total);
    if (table.status == 0 && table.total > 1e-20) show_modes(table);
}

// The box after a failed table: a mode whose squared matrix element is no
// number is named, any other failure is said by its status.
void show_failure(const WidthTable& table)
{
    for (const DecayMode& mode : table.modes)
        if (mode.status == evaluation_status::not_finite) {
            message_box(10, 10, " The squared matrix element of$ " + subprocess_text(mode.subprocess) +
                                    "$ is not a finite number$");
            return;
        }
    show_status_message(table.status);
}

void compute_and_show_widths()
{
    Progress unwatched;  // a few evaluations: nothing to interrupt
    const WidthTable table = decay_widths(unwatched);
    show_widths(table);
    if (table.status != 0) show_failure(table);
}

}  // namespace

void width_menu(const std::string& process_text)
{
    compute_and_show_widths();
    const std::string items = menu_items(22, {" Model parameters", " Parameter dependence"});
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(56, 6, "", items, "n_13_*", saved, position);
        switch (position) {
        case 0: return;
        case 1:
            if (edit_parameters(55, 10) == 1) compute_and_show_widths();
            break;
        case 2:
            parameter_scan(
                [](int& status) {
                    Progress unwatched;
                    return total_width(status, unwatched);
                },
                process_text, "Width  [GeV]");
            break;
        }
        restore_rect(saved);
    }
}
