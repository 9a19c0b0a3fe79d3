// The results directory: everything written for the user goes into
// "results", and before a new process goes on to squaring the directory must
// be empty, so files of two processes never mix.  The menu views, deletes or
// renames (keeps under another name) what is there.
#pragma once

#include <string>

// after_generation: called by the session after diagram generation (insists
// on an empty directory) rather than by the F6 hot key (viewing).
// 1 when the directory is empty, was emptied or renamed; 0 when left with Esc.
int results_menu(bool after_generation);

// Shows one file in the viewer across the screen, or says it is not found.
void view_result_file(const std::string& path);
