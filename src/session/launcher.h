// Starting the launcher of the installation directory, which builds the
// numerical program from the code written into "results".
#pragma once

// Starts "launch__n_quorvel <target>" in the background ('c' for C, 'f' for
// Fortran), its output going to results/n_quorvel.log; false when it could
// not be started.  The words are handed over as they are, never through a shell.
bool start_launcher(char target);
