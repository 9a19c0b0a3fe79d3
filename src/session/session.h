// The session: start-up, paths, the top-level menus and the process exit status.
#pragma once

#include <string>
#include <vector>

#include "terminal/screen.h"

// Directories, built once at start; every file name is a prefix plus a name.
struct SessionPaths {
    std::string install_prefix;  // QUORVEL followed by the separator
    std::string help_prefix;     // install_prefix + "help/"
    std::string work_prefix = "./";
    std::string results_dir = "results/";
};

struct Session {
    SessionPaths paths;
    int stage = 0;
    int model_menu_position = 1;
    SavedRect model_menu_saved;
};
extern Session session;

// Runs the whole dialogue; the result is the process exit status.
// words: the command-line words after the program name.
int session_main(const std::vector<std::string>& words);
