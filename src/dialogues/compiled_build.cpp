// The C compiler in the background (see compiled_build.h).
#include "dialogues/compiled_build.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/stage_error.h"
#include "base/work_paths.h"
#include "numeric/interpreter.h"
#include "output/code_writer_base.h"

namespace {

constexpr const char* library_name = "matrix_element.so";
constexpr const char* log_name = "matrix_element.log";

// The words of $CC, else "cc".
std::vector<std::string> compiler_words()
{
    std::vector<std::string> words;
    if (const char* cc = std::getenv("CC")) {
        std::istringstream in(cc);
        for (std::string word; in >> word;) words.push_back(word);
    }
    if (words.empty()) words.emplace_back("cc");
    return words;
}

// A position-independent library of every file at once.  -Bsymbolic binds
// the code's references to its own globals (va, DP, Q0 ...) inside each
// loaded copy, whatever else the program has loaded.
std::vector<std::string> compiler_arguments(const std::vector<std::string>& files, const std::string& output)
{
    std::vector<std::string> words = compiler_words();
    for (const char* option : {"-shared", "-fPIC", "-O2", "-Wl,-Bsymbolic", "-I"}) words.emplace_back(option);
    words.push_back(work_paths.install_prefix + "numerical");
    words.emplace_back("-o");
    words.push_back(output);
    for (const std::string& file : files) words.push_back(results_file(file));
    words.emplace_back("-lm");
    return words;
}

std::string not_built(const std::string& why)
{
    return " The compiled matrix element was not built:$ " + why + "$ The interpreter stays.$";
}

}  // namespace

std::vector<std::string> c_code_files()
{
    std::vector<std::string> files = {"cservice.c", "csqme.c"};
    int diagrams = 0;
    for (const SubprocessEntry& entry : interpreter.subprocesses) {
        files.push_back(numbered("cd%d.c", entry.subprocess));
        diagrams += static_cast<int>(entry.diagrams.size());
    }
    for (int n = 1; n <= diagrams; ++n) files.push_back(numbered("cf%d.c", n));
    return files;
}

std::string CompilerRun::library_path() { return results_file(library_name); }

std::unique_ptr<CompilerRun> CompilerRun::start(const std::vector<std::string>& files, std::string& fault)
{
    std::unique_ptr<CompilerRun> run(new CompilerRun);
    run->partial_ = results_file(std::string(library_name) + ".part");
    const std::vector<std::string> words = compiler_arguments(files, run->partial_);
    run->compiler_ = words.front();
    try {
        run->log_.emplace(results_file(log_name));
    } catch (const DiskError& error) {
        fault = not_built("cannot write " + error.file);
        return nullptr;
    }
    // The log begins with the command, word by word as it is started.
    std::FILE* log = run->log_->file();
    for (const std::string& word : words) std::fprintf(log, "%s ", word.c_str());
    std::fprintf(log, "\n");
    std::fflush(log);
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in the child of a program with threads.
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string unstartable = "cannot start the C compiler \"" + run->compiler_ + "\"\n";
    const int log_fd = fileno(log);
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // A group of its own, so that stopping it stops the compiler's own children too.
        ::setpgid(0, 0);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        ::dup2(log_fd, 1);
        ::dup2(log_fd, 2);
        ::execvp(argv[0], argv.data());
        [[maybe_unused]] const ssize_t written = ::write(2, unstartable.data(), unstartable.size());
        ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    if (child < 0) {
        fault = not_built("no process for the compiler could be made");
        return nullptr;
    }
    ::setpgid(child, child);
    run->child_ = child;
    return run;
}

CompilerRun::~CompilerRun()
{
    if (outcome_ || child_ < 0) return;
    ::kill(-child_, SIGTERM);
    ::waitpid(child_, nullptr, 0);
    std::remove(partial_.c_str());
}

void CompilerRun::conclude(int status)
{
    // The log is an aid: one that cannot be completed leaves the outcome as it is.
    try {
        log_->commit();
    } catch (const DiskError&) {
    }
    CompilerOutcome outcome;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127)
        outcome.fault = not_built("no C compiler \"" + compiler_ + "\" could be started$ (CC names the compiler)");
    else if (code != 0)
        outcome.fault = not_built("the C compiler failed; its log is$ " +
                                  std::filesystem::path(results_file(log_name)).lexically_normal().string());
    else if (std::rename(partial_.c_str(), library_path().c_str()) != 0)
        outcome.fault = not_built("cannot write " + library_path());
    else
        outcome.built = true;
    if (!outcome.built) std::remove(partial_.c_str());
    outcome_ = outcome;
}

std::optional<CompilerOutcome> CompilerRun::finished()
{
    if (outcome_) return outcome_;
    int status = 0;
    const pid_t ended = ::waitpid(child_, &status, WNOHANG);
    if (ended == child_) conclude(status);
    // A child that cannot be waited for any more has ended without a word.
    else if (ended < 0) conclude(-1);
    return outcome_;
}

std::optional<CompilerOutcome> CompilerRun::wait(const std::function<bool()>& stop, std::chrono::milliseconds poll)
{
    for (;;) {
        if (const std::optional<CompilerOutcome> outcome = finished()) return outcome;
        if (stop()) return std::nullopt;
        std::this_thread::sleep_for(poll);
    }
}
