// The status panels at the top of the screen that summarise the process and
// the diagram counts, and the question whether every squared diagram is done.
#pragma once

// The model's line of the model list (model is 1-based) on row 1.
void show_model_panel(int model);
// The process as typed on row 3.
void show_process_panel();
// The counts of the Feynman diagrams (rows 5 to 7) and of the squared ones
// (rows 9 to 12), when their subprocess line files have lines.
void show_feynman_panel();
void show_squared_panel();

// True when no line of "menuq.ch" has squared diagrams left to calculate.
bool all_calculated();
