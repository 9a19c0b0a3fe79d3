// Diagram generation and squaring on the screen: the running count of
// diagrams on row 24, the squaring box with the subprocess and the total,
// the "Continue" questions, and the boxes that say why no diagrams came.
// The counts of subprocesses written are recorded in the process data.
#pragma once

#include "diagrams/process.h"

// 0 when diagrams exist, -1 after the box that says why not.
int run_generation(ProcessData& process);

// True when squared diagrams exist, false after the box that says why not.
bool run_squaring(ProcessData& process);
