// The width menu, which stands for the main menu of the numerical session
// when the process is a 1->2 decay: the total width and the decay modes with
// their branching fractions below it, the model parameters, and the scan of
// the total width over one parameter.  Widths are in GeV.
#pragma once

#include <string>

// Shows the widths of every subprocess (each one decay mode) and offers the
// menu until Esc; process_text titles the plot of a scan.
void width_menu(const std::string& process_text);
