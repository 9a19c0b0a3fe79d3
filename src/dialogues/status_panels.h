// The status panels at the top of the screen that summarise the process and
// the diagram counts, and the question whether every squared diagram is done.
#pragma once

void show_model_panel();
void show_process_panel();
void show_feynman_panel();
void show_squared_panel();

// True when no line of "menuq.ch" has squared diagrams left to calculate.
bool all_calculated();
