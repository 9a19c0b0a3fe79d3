// Starting the launcher of the installation directory, which builds the
// numerical program from the code written into "results".
#pragma once

#include <optional>

// Starts "launch__n_quorvel <target>" in the background ('c' for C, 'f' for
// Fortran), its output going to results/n_quorvel.log, which appears whole
// when the launcher is done; false when it could not be started.  The words are handed over as they are, never through a shell.
bool start_launcher(char target);

// Once a launcher started by start_launcher has ended: its exit status (0
// when results/n_quorvel was built), told once; nothing while it runs or
// when none was started.
std::optional<int> launcher_outcome();
