// What rank 0 gives the other ranks of a job before the run, so that none
// but rank 0 needs its working directory: the run file, the model files of
// its models/ and the thread count of its quorvel.ini (WorkBundle); and the
// working directory of its own that every other rank runs in, made in
// TMPDIR (or /tmp) from the bundle and removed at the end (ScratchDirectory).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/records.h"

struct WorkBundle {
    std::string run_file_name;  // the run file's own name, without its directory
    std::string run_file;       // its text
    std::vector<std::pair<std::string, std::string>> models;  // name and text of every file of models/
    unsigned threads = 0;       // as quorvel.ini says, 0 for one per core

    Bytes encode() const;
    static WorkBundle decode(const Bytes& bytes);
};

// Rank 0's bundle from its working directory (the current one); throws
// StageFailed when the run file cannot be read.
WorkBundle bundle_of_working_directory(const std::string& run_file_path);

class ScratchDirectory {
public:
    // Makes the directory for rank, writes the bundle's files into it and
    // makes it the current directory; throws StageFailed when it cannot.
    ScratchDirectory(const WorkBundle& bundle, int rank);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
