// The session: start-up, paths, the top-level menus, the emergency exits and
// the process exit status.
//
// Exit statuses: 0 orderly quit (and a missing QUORVEL, an unknown font,
// session_abort(40)); 13 the other emergency exits, a failed write and a
// failed allocation (exit_status below); 24 and 25 the "Make" items, for an
// outer launcher to act on; 99 no start possible; 101 the key script ran out
// in blind mode.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "algebra/parser.h"
#include "base/work_paths.h"
#include "terminal/screen.h"

class BatchPartners;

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
};
extern Session session;

// The stages written to the state file.  A later run resumes at the stage
// rounded down to an even one; only the emergency exits write odd ones.
namespace stage_number {
inline constexpr int model = 0;                 // model menu, model actions, process input
inline constexpr int unknown_symbol = 1;        // the model named a symbol it lacks: model menu again
inline constexpr int squaring = 2;              // the squaring menu
inline constexpr int squared = 4;               // never written; resumes as squaring
inline constexpr int calculation = 6;           // the calculation menu, or the output menu once all is done
inline constexpr int calculation_stopped = 7;   // Esc during a diagram: the calculation menu again
inline constexpr int calculation_restart = 8;   // runs the calculation at once, then its menu
inline constexpr int calculation_failed = 9;    // out of memory, or a text that does not parse
}  // namespace stage_number

// The codes of session_abort.  The calculation's own texts that do not
// parse pass their parse error code.
namespace abort_code {
inline constexpr int unknown_symbol = 14;
inline constexpr int stopped_by_user = -2;
inline constexpr int out_of_memory = -1;
inline constexpr int too_large_number = parse_too_large_number;          // 7
inline constexpr int too_many_identifiers = parse_too_many_identifiers;  // 11
inline constexpr int range_check = parse_range_check;                    // 12
inline constexpr int end_at_calculation = 40;
}  // namespace abort_code

// The statuses of the exits that are no orderly quit: a program that ends
// for want of disk or memory never ends as if all had gone well.
namespace exit_status {
inline constexpr int failed_write = 13;
inline constexpr int out_of_memory = 13;
}  // namespace exit_status

// Runs the whole dialogue; the result is the process exit status.
// words: the command-line words after the program name.
// partners: the other processes of a cluster job, for "-batch FILE" (batch_run.h).
int session_main(const std::vector<std::string>& words, BatchPartners* partners = nullptr);

// Emergency exit of the session (abort codes above); returns only for codes
// it does not know (0 and above, other than 14 and 40).
//   unknown_symbol: stage 1, " Check model !", status 13
//   stopped_by_user: stage 7, status 13
//   out_of_memory, the parse error codes and other negative codes: stage 9,
//       status 13 (the calculation has marked its diagram failed itself)
//   end_at_calculation: stage 6, status 0
void session_abort(int code);
// A write failed: saves the stage, says so naming the file, ends (status 13).
[[noreturn]] void disk_error(const std::string& file);
// An allocation failed outside the calculation, which has its own exit
// (the session installs this as the memory hook at start): saves the stage,
// says so with the amount asked for, ends (status 13).
[[noreturn]] void out_of_memory(std::size_t bytes);
// Called inside a catch of the error that ended the symbolic calculation:
// ends the session as that error requires.  StoppedByUser as
// session_abort(stopped_by_user), OutOfMemory as session_abort(out_of_memory),
// DiskError as disk_error(); any other error is thrown on.
[[noreturn]] void abort_calculation();
