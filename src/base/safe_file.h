// Files written whole or not at all.  A SafeFile writes a fresh temporary
// beside its target (created exclusively, so never through a link) and
// renames it over the target only when every byte is on the disk; a rename
// replaces a link placed at the target instead of writing through it.
// A SafeFileSet renames a writer's whole output into place together.
// Offers SafeFile, SafeFileSet and open_unlinked.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

class SafeFile {
public:
    // Creates the temporary; throws DiskError naming the target when it
    // cannot be created.
    explicit SafeFile(std::string target);
    // Removes the temporary unless it was renamed into place.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    std::FILE* file() const { return file_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    // Flushes, syncs and closes the temporary; throws DiskError naming the
    // target (the temporary removed) when any write to it failed.
    void close();
    // Closes when still open, then renames the temporary over the target;
    // throws DiskError naming the target when either fails.
    void commit();

private:
    void discard();

    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// The files of one writer's run: each is written and closed in turn, and
// commit renames them all into place.  A set that is destroyed before its
// commit (an error thrown on the way) leaves nothing of its run behind.
class SafeFileSet {
public:
    SafeFileSet() = default;
    SafeFileSet(const SafeFileSet&) = delete;
    SafeFileSet& operator=(const SafeFileSet&) = delete;

    // A new file of the set; throws DiskError naming the target.
    SafeFile& add(const std::string& target);
    // Renames every file into place, in the order they were added.  When one
    // fails, the files this commit already renamed and the temporaries not
    // yet renamed are removed, and DiskError names the one that failed.
    void commit();

private:
    std::deque<SafeFile> files_;  // a deque keeps the files in place as it grows
};

// fopen for the working files in "tmp" that refuses a symbolic link at the
// path (null, errno ELOOP) instead of following it.  Modes as fopen's:
// "rb", "r+b", "wb", "w+b", "ab".
std::FILE* open_unlinked(const std::string& path, const char* mode);
