// Starting the program with an exact argument list and environment (no shell).
#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Runs the program as a child process in a temporary directory named after the test and this
// process's id, then gathers its exit status, standard error and headless screen. run is start
// followed by finish, and headless adds reading the screen file to that. Each start truncates the
// same stderr.txt that finish reads, so finish one child before starting the next.
ProgramFixture::ProgramFixture(const std::string& name)
    : program(QUORVEL_BINARY),
      workdir_(fs::temp_directory_path() / ("quorvel_run_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(workdir_);
    fs::create_directories(workdir_ / "tmp");
    fs::create_directories(workdir_ / "results");
    environment["QUORVEL"] = QUORVEL_SHARE;
}

ProgramFixture::~ProgramFixture() { fs::remove_all(workdir_); }

void ProgramFixture::copy_delivered_models() {
    fs::create_directories(workdir_ / "models");
    fs::copy(fs::path(QUORVEL_SHARE) / "models", workdir_ / "models",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file holds 26 text rows, one line that is skipped, then 26 colour rows; a missing or short
// file leaves the vectors empty or short.
void read_screen(const fs::path& path, ProgramRun& result) {
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < 26 && std::getline(in, line); ++i) result.screen.push_back(line);
    std::getline(in, line);
    for (int i = 0; i < 26 && std::getline(in, line); ++i) result.colours.push_back(line);
}

}  // namespace

ProgramRun ProgramFixture::run(const std::vector<std::string>& words) { return finish(start(words)); }

pid_t ProgramFixture::start(const std::vector<std::string>& words) {
    const fs::path errors = workdir_ / "stderr.txt";
    pid_t child = fork();
    if (child == 0) {
        // Done after the fork, so the test process keeps its own working directory.
        if (chdir(workdir_.c_str()) != 0) _exit(127);
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<std::string> env_text;
        for (const auto& [key, value] : environment) env_text.push_back(key + "=" + value);
        env_text.push_back("TERM=dumb");
        // argv and envp only borrow pointers; the strings behind them stay alive in the child
        // until execve replaces it.
        std::vector<char*> argv{program.data()}, envp;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (file_size_limit) {
            // An ignored signal stays ignored across execve, so an oversized write fails with
            // EFBIG instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(*file_size_limit), static_cast<rlim_t>(*file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The program sees only the variables in envp, nothing inherited from the test's
        // environment.
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    return child;
}

ProgramRun ProgramFixture::finish(pid_t child) {
    int raw = 0;
    waitpid(child, &raw, 0);
    ProgramRun result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.error_text = read_file(workdir_ / "stderr.txt");
    return result;
}

ProgramRun ProgramFixture::headless(const std::string& keys) {
    const fs::path screen = workdir_ / "screen.txt";
    // Without this, a run that writes no screen would show the previous run's.
    fs::remove(screen);
    fs::remove(workdir_ / "screen.txt.svg");
    ProgramRun result = run({"-headless", screen.string(), keys});
    read_screen(screen, result);
    return result;
}

std::string screen_cells(const ProgramRun& run, int column, int row, int length) {
    if (row < 1 || row > static_cast<int>(run.screen.size())) return {};
    // Column 1 becomes offset 0; a column more than one past the row's end makes substr throw,
    // while an excessive length is cut short.
    return run.screen[row - 1].substr(column - 1, length);
}

bool screen_has(const ProgramRun& run, const std::string& text) {
    for (const std::string& row : run.screen)
        if (row.find(text) != std::string::npos) return true;
    return false;
}
