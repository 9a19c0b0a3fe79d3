// Starting the launcher as a detached process, its log written whole.
#include "session/launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/safe_file.h"
#include "base/stage_error.h"
#include "session/session.h"

namespace {

// Where the launcher's exit status is left for the session, which tells
// the user at its next menu whether the build finished or failed.
std::string outcome_file() { return tmp_file("n_quorvel.status"); }

void write_outcome(int status) {
    SafeFile outcome(outcome_file());
    std::fprintf(outcome.file(), "%d\n", status);
    outcome.commit();
}

// Runs the launcher with its output going into a temporary beside
// results/n_quorvel.log, and renames that over the log when the launcher is
// done: the log is never half-written, and a link at its name is replaced
// rather than written through.  Runs in the detached process and ends it.
[[noreturn]] void run_with_log(const std::string& path, char target) {
    const char argument[2] = {target, '\0'};
    try {
        SafeFile log(results_file("n_quorvel.log"));
        const pid_t launcher = fork();
        if (launcher < 0) _exit(1);
        if (launcher == 0) {
            const int in = open("/dev/null", O_RDONLY);
            dup2(fileno(log.file()), 1);
            dup2(fileno(log.file()), 2);
            if (in >= 0) dup2(in, 0);
            execl(path.c_str(), path.c_str(), argument, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(launcher, &status, 0);
        log.commit();
        write_outcome(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
        _exit(0);
    } catch (const DiskError&) {
        _exit(1);
    }
}

}  // namespace

bool start_launcher(char target) {
    const std::string path = work_paths.install_prefix + "launch__n_quorvel";
    if (access(path.c_str(), X_OK) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // A second fork leaves the launcher to run on its own: the session
        // goes on at once and never has to collect it.
        if (fork() != 0) _exit(0);
        setsid();
        run_with_log(path, target);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<int> launcher_outcome() {
    std::FILE* file = std::fopen(outcome_file().c_str(), "r");
    if (!file) return std::nullopt;
    int status = 255;
    if (std::fscanf(file, "%d", &status) != 1) status = 255;
    std::fclose(file);
    std::remove(outcome_file().c_str());
    return status;
}
