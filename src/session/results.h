// The results directory: everything written for the user goes into
// "results", and before a new process goes on to squaring the directory must
// be empty, so files of two processes never mix.  The menu views, deletes or
// renames (keeps under another name) what is there.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

// after_generation: called by the session after diagram generation (insists
// on an empty directory) rather than by the F6 hot key (viewing).
// 1 when the directory is empty, was emptied or renamed; 0 when left with Esc.
int results_menu(bool after_generation);

// Shows one file in the viewer across the screen, or says it is not found.
void view_result_file(const std::string& path);

// The files of "results" with their sizes and last-write times, taken
// before a writer runs, so that afterwards the session can say what it wrote.
using ResultsSnapshot = std::map<std::string, std::pair<long long, std::timespec>>;
ResultsSnapshot results_snapshot();
// The names of the files that are new or changed since the snapshot, sorted.
std::vector<std::string> results_written_since(const ResultsSnapshot& before);
// The box that tells what a writer wrote: " Written to results/: a, b$" and,
// past the first few names, how many more.
void show_results_written(const std::vector<std::string>& names);
