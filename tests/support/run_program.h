// Runs the real quorvel program for whole-dialogue tests: in a working
// directory of its own, with a chosen environment, its standard error
// collected, and the headless screen it leaves read back.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;         // exit status, or -1 when it did not exit normally
    std::string error_text;  // what it wrote on standard error
    std::vector<std::string> screen;   // 26 rows of text from the headless screen, when written
    std::vector<std::string> colours;  // 26 rows of two hex digits per cell
};

class ProgramFixture {
public:
    // A fresh working directory with tmp/ and results/; QUORVEL names the
    // installation directory of the source tree.
    explicit ProgramFixture(const std::string& name);
    ~ProgramFixture();

    ProgramRun run(const std::vector<std::string>& words);
    // The program started without waiting, for a test that watches or kills
    // it: its process id; finish waits for it to end.
    pid_t start(const std::vector<std::string>& words);
    ProgramRun finish(pid_t child);
    // "-headless <screen file> keys": the dialogue on the virtual screen.
    ProgramRun headless(const std::string& keys);
    ProgramRun blind(const std::string& keys) { return run({"-blind", keys}); }

    // Copies the delivered models into the working "models" directory.
    void copy_delivered_models();

    const std::filesystem::path& workdir() const { return workdir_; }
    std::map<std::string, std::string> environment;  // QUORVEL and what else the test sets
    // When set, no file the program writes may grow beyond so many bytes: a
    // write past it fails (EFBIG, SIGXFSZ ignored) as on a full disk.
    std::optional<long> file_size_limit;
    std::string program;                              // what run() starts: the built program

private:
    std::filesystem::path workdir_;
};

// Whether some row of the screen shows the text.
bool screen_has(const ProgramRun& run, const std::string& text);

// The text of cells [column, column + length) of a screen row, 1-based.
std::string screen_cells(const ProgramRun& run, int column, int row, int length);
