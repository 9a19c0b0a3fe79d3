// "Generate events" of the Vegas menu (event_generation_menu): the menu of
// the number of events, the file format (Les Houches or HepMC3) and the
// safety factor of unweighting, and the generation itself (event_run.h)
// with a progress bar; Esc ends it with the events so far in a complete
// file.  A box says at the end where the events are and how often a
// weight exceeded the maximum.
#pragma once

#include "dialogues/vegas_run.h"

// For the current subprocess's run, whose grid has adapted; itmx and ncall
// are the Vegas menu's, with which the other subprocesses adapt, threads
// those of the runs.
void event_generation_menu(VegasRun& run, int itmx, long ncall, unsigned threads);
