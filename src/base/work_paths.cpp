// The paths of the installation and of the working directory.
#include "base/work_paths.h"

WorkPaths work_paths;

std::string tmp_file(const std::string& name) { return work_paths.work_prefix + "tmp/" + name; }
std::string results_file(const std::string& name) { return work_paths.work_prefix + work_paths.results_dir + name; }
