// The greeting screen and the Abstract panel.
#include "session/panels.h"

#include "base/version.h"
#include "terminal/screen.h"

namespace {

// Column positions assume a screen 80 columns wide and count from 1: the 13 characters of "Press
// any key" give (80 - 13) / 2 + 1 = 34. A text longer than 80 characters would push the start to
// column 0 or below. The text takes whatever colour the caller set last, so show_greeting sets the
// colour before each group of lines.
void centred(int row, const char* text) {
    int length = static_cast<int>(std::string(text).size());
    goto_xy((80 - length) / 2 + 1, row);
    scr_print(text);
}

}  // namespace

void show_greeting() {
    scr_clear(colour_role::screen);
    set_colors(colour_role::label);
    centred(3, "Quorvel development team");
    centred(4, "Theoretical high energy physics");
    set_colors(colour_role::heading);
    // The two version strings are joined with nothing between them; the joined temporary lives
    // until centred returns, so its c_str stays valid for the call.
    centred(7, (std::string(version_text) + version_date).c_str());
    set_colors(colour_role::screen);
    centred(9, "a package for computation in high energy physics");
    set_colors(colour_role::label);
    centred(12, "Models, Feynman diagrams, squared diagrams, exact traces");
    centred(13, "and colour factors, code for algebra systems and compilers,");
    centred(14, "and a numerical session with Vegas, cuts and parton densities.");
    set_colors(colour_role::screen);
    centred(17, "If your results rest on Quorvel, please cite its publications");
    centred(18, "as listed in the manual (F2 in any menu).");
    set_colors(colour_role::remark);
    centred(21, "Questions and reports of faults: the Quorvel team");
    centred(22, "through the project's issue tracker.");
    set_colors(colour_role::screen);
    centred(25, "Press any key");
    // key::none means no key yet, so the loop asks again; the key that ends it is dropped.
    while (get_key() == key::none) {
    }
    scr_clear(colour_role::screen);
}

void draw_abstract_panel() {
    static const char* const rows[] = {
        "     Quorvel package is created for calculation of ",
        "  decay and high energy collision processes of     ",
        "  elementary particles in the lowest order (tree)  ",
        "  approximation. The main idea put into the Quorvel",
        "  was to make available passing from the lagrangian",
        "  to the final distributions effectively with the  ",
        "  high level of automatization.",
        "     Use F2 key to get information about interface ",
        "  facilities and F1 - as online help.              ",
    };
    set_colors(colour_role::screen);
    draw_box(1, 5, 53, 15);
    set_colors(colour_role::heading);
    goto_xy(23, 4);
    scr_print("Abstract");
    set_colors(colour_role::screen);
    // The nine rows start just under the top edge of the frame on row 5 and, at one row each, end
    // on row 14; another row of text would run into the bottom edge on row 15.
    goto_xy(1, 6);
    for (const char* row : rows) scr_printf("%s\n", row);
}
