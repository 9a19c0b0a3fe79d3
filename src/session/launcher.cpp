// Starting the launcher as a detached process.
#include "session/launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "session/session.h"

bool start_launcher(char target) {
    const std::string path = work_paths.install_prefix + "launch__n_quorvel";
    const std::string log = results_file("n_quorvel.log");
    if (access(path.c_str(), X_OK) != 0) return false;
    const char argument[2] = {target, '\0'};
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // A second fork leaves the launcher to run on its own: the session
        // goes on at once and never has to collect it.
        if (fork() != 0) _exit(0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (in >= 0) dup2(in, 0);
        setsid();
        execl(path.c_str(), path.c_str(), argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
