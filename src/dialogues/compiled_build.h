// The C compiler run on the C writer's output in results/ (cservice.c,
// csqme.c, cd<k>.c, cf<n>.c) with the numerical package of the
// installation, building the shared library results/matrix_element.so in
// the background (CompilerRun), its log in results/matrix_element.log;
// and the list of those files for the current process (c_code_files).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/safe_file.h"

// The files of the C writer that make the library, for the interpreter's
// subprocesses: the service files, a denominator file for each calculated
// subprocess, and a file for each of their stored diagrams, numbered over
// all of them as the writer numbers them.
std::vector<std::string> c_code_files();

// How a compiler run ended: built, or a box text ("$" ending its lines)
// saying why not.
struct CompilerOutcome {
    bool built = false;
    std::string fault;
};

// The compiler is the program $CC names (its words split at blanks), else
// "cc", looked up in PATH and started without a shell, its arguments as
// words; standard output and error go to the log, which appears whole
// when it ends.  The library is linked under a temporary name and renamed
// into place only when complete.
class CompilerRun {
public:
    // Starts the compiler on files (names in results/, as the C writer
    // wrote them); nothing, with fault set, when it could not be started.
    static std::unique_ptr<CompilerRun> start(const std::vector<std::string>& files, std::string& fault);
    // A compiler still running is stopped and collected, its output removed.
    ~CompilerRun();
    CompilerRun(const CompilerRun&) = delete;
    CompilerRun& operator=(const CompilerRun&) = delete;

    // Nothing while the compiler runs; then how it ended, told every time asked.
    std::optional<CompilerOutcome> finished();
    // Waits until the compiler ends, looking every poll whether stop()
    // asks to go on without it: then nothing, and it runs on.
    std::optional<CompilerOutcome> wait(const std::function<bool()>& stop,
                                        std::chrono::milliseconds poll = std::chrono::milliseconds{20});

    // results/matrix_element.so, as the session names it.
    static std::string library_path();

private:
    CompilerRun() = default;
    void conclude(int status);

    pid_t child_ = -1;
    std::optional<SafeFile> log_;
    std::string partial_;   // the library while it is linked
    std::string compiler_;  // the program's name, for the box
    std::optional<CompilerOutcome> outcome_;
};
