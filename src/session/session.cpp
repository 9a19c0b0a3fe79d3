// The session's process-wide data and the names of its working files.
#include "session/session.h"

Session session;

std::string tmp_file(const std::string& name) { return session.paths.work_prefix + "tmp/" + name; }
std::string results_file(const std::string& name) { return session.paths.work_prefix + session.paths.results_dir + name; }
