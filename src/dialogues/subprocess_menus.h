// The subprocess menus over menup.ch (Feynman diagrams) and menuq.ch (squared
// diagrams), and the whole-subprocess commands on the status bytes: delete
// every diagram of a subprocess, restore them.  Deletion lives only in the
// status bytes and the counts of the subprocess lines; records are never
// removed, so restoring brings every deleted diagram back.
#pragma once

#include "diagrams/subprocess_lines.h"

// editing: from the squaring menu, with F7 "Delete" and F8 "Restore" acting on
// the highlighted subprocess; otherwise (the F4 hot key) viewing only.
void feynman_menu(bool editing);
void squared_menu();

// The commands of the diagram browser on a whole subprocess: 'D' deletes
// every diagram not calculated yet, 'R' restores every deleted one.  The
// status bytes and the subprocess line are written back.
void apply_to_subprocess(LineFile kind, int subprocess, char command);
