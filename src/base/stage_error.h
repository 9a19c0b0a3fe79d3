// The errors that end a stage.  A stage throws them, or the hooks of the
// memory and write guards throw them from inside it; the session catches
// them and turns them into boxes, saved stages and exit statuses.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class StageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user asked the stage to stop (Esc, Backspace or Ctrl+E).
class StoppedByUser : public StageError {
public:
    StoppedByUser() : StageError("stopped by the user") {}
};

// An allocation failed; bytes is the amount asked for (0 when not known).
class OutOfMemory : public StageError {
public:
    explicit OutOfMemory(std::size_t amount = 0) : StageError("out of memory"), bytes(amount) {}
    std::size_t bytes;
};

// A file could not be opened, written or completed; file names it.
class DiskError : public StageError {
public:
    explicit DiskError(const std::string& path) : StageError("cannot write " + path), file(path) {}
    std::string file;
};

// A file holds what this program could not have written there (a count, an
// index, a length or a value out of range); file names it, problem says
// what was found, in the user's words.
class DamagedFile : public StageError {
public:
    DamagedFile(const std::string& path, const std::string& what_was_found)
        : StageError(path + " is damaged: " + what_was_found), file(path), problem(what_was_found) {}
    std::string file;
    std::string problem;
};

// A stage could not go on for a reason of its own; what() says why in the
// user's words.
class StageFailed : public StageError {
public:
    using StageError::StageError;
};
