// Thin file-system routines used by the session: a directory search that
// skips "." and "..", creating directories and deleting files; the lines of
// a data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DirectoryEntry {
    std::string name;
    // Last-write date and time in the packed 16-bit DOS forms:
    // date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 | second / 2.
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    // The running search: the directory searched and the name pattern.
    void* handle = nullptr;
    std::string directory;
    std::string pattern;

    DirectoryEntry() = default;
    DirectoryEntry(const DirectoryEntry&) = delete;
    DirectoryEntry& operator=(const DirectoryEntry&) = delete;
    ~DirectoryEntry();
};

// pattern: a path whose last component may hold the wildcards "*" and "?",
// for example "results/*".  0 when an entry was found, 1 when none.
int find_first(const std::string& pattern, DirectoryEntry& entry);
int find_next(DirectoryEntry& entry);
// Ends a search early (find_first/find_next end it themselves when nothing is left).
void find_close(DirectoryEntry& entry);

// 0 on success, -1 on failure (as the system calls report it).
int make_dir(const std::string& path);
int delete_file(const std::string& path);

// The lines of a text file without their ends ("\n", and a "\r" before it
// in a file written elsewhere); DamagedFile "the file is missing" when it
// cannot be opened.
std::vector<std::string> data_file_lines(const std::string& path);
