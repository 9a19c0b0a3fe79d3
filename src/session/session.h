// The session: start-up, paths, the top-level menus, the emergency exits and
// the process exit status.
//
// Exit statuses: 0 orderly quit (and a missing QUORVEL, an unknown font, a
// disk error, session_abort(40)); 13 the other emergency exits; 24 and 25 the
// "Make" items, for an outer launcher to act on; 99 no start possible; 101 the
// key script ran out in blind mode.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/work_paths.h"
#include "terminal/screen.h"

// Where each top-level menu stands and what lies under its collapsed box.
struct MenuPlace {
    int position = 1;
    SavedRect saved;
};

struct Session {
    int stage = 0;
    int model = 1;        // current model, 1-based; 0 after the model menu was left with Esc
    int model_count = 0;  // models in the model list
    MenuPlace model_menu, actions_menu, squaring_menu, calculation_menu, code_menu;
    // The squared-diagram file the calculation has open and has just read a
    // record of: an emergency exit marks that record failed.
    std::FILE* squared_file = nullptr;
};
extern Session session;

// Runs the whole dialogue; the result is the process exit status.
// words: the command-line words after the program name.
int session_main(const std::vector<std::string>& words);

// Emergency exit of the model and calculation code (codes below); returns
// only for codes it does not know (0 and above, other than 14 and 40).
//   14  a symbol that is not a model parameter: stage 1, " Check model !", status 13
//   -2  calculation stopped with Esc: stage 7, status 13
//   7, 11, 12 and other negative codes: calculation error: stage 9, the record
//       just read marked failed (254), status 13; -1 (out of memory) first
//       releases the whole block arena
//   40  stage 6, status 0
void session_abort(int code);
// The write-error hook of the results archive: saves the stage, says so, ends (status 0).
void disk_error();
