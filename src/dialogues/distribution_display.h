// The distributions of the Vegas menu: the "Distributions" table read for
// the current subprocess (read_session_distributions), edited until it
// reads (edit_distributions, reread_distributions), and a histogram shown
// as a plot of a differential cross section or width with errors in a
// chosen number of bins (show_distribution).
#pragma once

#include <optional>

#include "numeric/cut_table.h"

// Reads the session's distributions table into its histograms with the
// parameter values of now; unchanged rows keep what they gathered.  The
// first faulty row, or nothing.
std::optional<TableRowError> read_session_distributions();

// The table editor until the table reads; after a faulty row its message,
// then the editor again at that row and field.
void edit_distributions();

// Reads the table again; when a row no longer reads (a parameter its range
// names has changed), its message and the editor until the table reads.
void reread_distributions();

// The menu of the table's rows until Esc; a chosen histogram is plotted in
// the number of bins asked for, or said to be empty when nothing filled it
// since the last clear.  Nothing happens when the table has no rows.
void show_distribution();
