// The LaTeX settings menu: three items of 22 characters showing the picture
// size and the letter size, and a small menu of the letter sizes.
#include "terminal/latex_menu.h"

#include <cstdio>
#include <vector>

#include "terminal/dialogs.h"
#include "terminal/menus.h"

namespace {

std::string settings_items(int width, int height, const std::string& letter_size) {
    char items[80];
    std::snprintf(items, sizeof items, "%c picture(%4d,%4d)    Letter = %-12.12s Write to file        ", 22, width,
                  height, letter_size.c_str());
    return items;
}

// The letter sizes the menu offers, smallest first.
const std::vector<std::string> offered_sizes = {"tiny", "scriptsize", "footnotesize", "small",
                                                "normalsize", "large", "Large"};

void choose_letter_size(std::string& letter_size) {
    std::vector<std::string> names;
    for (const std::string& size : offered_sizes) names.push_back(" " + size);
    SavedRect saved;
    int position = 1;
    menu_select(12, 12, "", menu_items(14, names), nullptr, saved, position);
    if (position > 0) letter_size = offered_sizes[static_cast<std::size_t>(position - 1)];
    restore_rect(saved);
}

}  // namespace

int latex_menu(int& width, int& height, std::string& letter_size) {
    SavedRect saved;
    int position = 1;
    for (;;) {
        menu_help(33, 11, "LaTex menu", settings_items(width, height, letter_size), "h_tex1", saved, position);
        switch (position) {
        case 0: return 0;
        case 1:
            read_int(15, 20, "Picture X-size=", width, true);
            read_int(15, 20, "Picture Y-size=", height, true);
            break;
        case 2: choose_letter_size(letter_size); break;
        case 3: restore_rect(saved); return 1;
        }
        restore_rect(saved);
    }
}
