// Where the program's files live: the installation directory that QUORVEL
// names (models, help texts, the launcher) and the working directory with
// its "models", "tmp" and "results" directories.  The session fills these
// in once at start; every file name is a prefix plus a name.
#pragma once

#include <string>

struct WorkPaths {
    std::string install_prefix;  // QUORVEL followed by the separator
    std::string help_prefix;     // install_prefix + "help/"
    std::string work_prefix = "./";
    std::string results_dir = "results/";
};
extern WorkPaths work_paths;

std::string tmp_file(const std::string& name);      // in the working "tmp" directory
std::string results_file(const std::string& name);  // in the working "results" directory
