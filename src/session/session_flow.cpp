// The session routine: finds the installation, reads the command line, opens
// the screen and runs the top-level menus.
#include <cstdio>
#include <cstdlib>

#include "session/panels.h"
#include "session/session.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/terminal_state.h"

Session session;

namespace {

constexpr int menu_column = 56, menu_row = 4;

void build_paths(const char* installation) {
    session.paths.install_prefix = std::string(installation) + "/";
    session.paths.help_prefix = session.paths.install_prefix + "help/";
    term.help_directory = session.paths.help_prefix;
}

// "-blind" switches blind running on and makes the next word the key script.
void scan_command_line(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "-blind") continue;
        term.blind = true;
        set_key_script(i + 1 < words.size() ? words[i + 1] : std::string());
        ++i;
    }
}

[[noreturn]] void quit_session(int status) {
    scr_close();
    std::exit(status);
}

void ask_quit(int) {
    if (ask_yes_no(56, scr_rows() - 5, " Quit session?  $")) quit_session(0);
}

void not_available_yet(const std::string& what) {
    message_box(10, 10, " " + what + " is not available yet. $");
}

// The model menu.  The list of models is not built yet: only the item that
// creates a new model is offered, and it says so.
void model_menu() {
    const std::string items = std::string(1, 22) + " CREATE NEW MODEL     ";
    for (;;) {
        draw_abstract_panel();
        menu_help(menu_column, menu_row, "", items, "s_1", session.model_menu_saved, session.model_menu_position);
        if (session.model_menu_position == 0) {
            if (ask_yes_no(menu_column, menu_row, "  Quit session  $")) quit_session(0);
            session.model_menu_position = 1;
            continue;
        }
        not_available_yet("Creating a model");
        restore_rect(session.model_menu_saved);
    }
}

}  // namespace

int session_main(const std::vector<std::string>& words) {
    const char* installation = std::getenv("QUORVEL");
    if (!installation) {
        std::fputs(" Environment variable QUORVEL is not defined.\n", stderr);
        return 0;
    }
    build_paths(installation);
    scan_command_line(words);
    scr_open("Quorvel version 33.22    ", session.paths.install_prefix + "icon", configuration_files);
    hot_key(9) = {"Quit", ask_quit};
    if (!term.blind) show_greeting();
    model_menu();
}
