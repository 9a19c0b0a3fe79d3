// Directory search, directory creation and file deletion on POSIX, and the
// lines of a data file.
#include "base/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/stage_error.h"

namespace {

// Walks a directory with readdir, keeping the whole state of the search in the DirectoryEntry.
// find_first splits the pattern into directory and name, opens the directory and looks for the
// first match; find_next goes on from there. Both return 1 when nothing is left, and the handle is
// closed by then. Each match also gets its write time in packed form. Separate from the search,
// data_file_lines reads a whole file and cuts it into lines.
void fill_date_time(DirectoryEntry& entry) {
    struct stat info {};
    std::string path = entry.directory + "/" + entry.name;
    // stat follows links, so a link without a target ends here: the entry is still reported, with
    // date and time 0.
    if (stat(path.c_str(), &info) != 0) {
        entry.date = entry.time = 0;
        return;
    }
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    int year = local.tm_year + 1900 - 1980;
    if (year < 0) year = 0;
    // tm_mon counts from 0. 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
    entry.date = static_cast<std::uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    entry.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// Reads entries until one matches the pattern; 0 when found.
int next_match(DirectoryEntry& entry) {
    auto* dir = static_cast<DIR*>(entry.handle);
    // A directory that could not be opened arrives here as a null handle and counts as no match.
    if (!dir) return 1;
    while (dirent* item = readdir(dir)) {
        if (fnmatch(entry.pattern.c_str(), item->d_name, 0) != 0) continue;
        entry.name = item->d_name;
        fill_date_time(entry);
        return 0;
    }
    find_close(entry);
    return 1;
}

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

DirectoryEntry::~DirectoryEntry() { find_close(*this); }

void find_close(DirectoryEntry& entry) {
    if (entry.handle) closedir(static_cast<DIR*>(entry.handle));
    entry.handle = nullptr;
}

int find_first(const std::string& pattern, DirectoryEntry& entry) {
    find_close(entry);
    auto slash = pattern.rfind('/');
    entry.directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
    // A pattern such as "/name" leaves nothing before the slash, which means the root.
    if (entry.directory.empty()) entry.directory = "/";
    entry.pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    entry.handle = opendir(entry.directory.c_str());
    if (next_match(entry) != 0) return 1;
    // The directory's own entries come first on most systems; skip them.
    while (is_dot_entry(entry.name))
        if (next_match(entry) != 0) return 1;
    return 0;
}

int find_next(DirectoryEntry& entry) {
    do {
        if (next_match(entry) != 0) return 1;
    } while (is_dot_entry(entry.name));
    return 0;
}

int make_dir(const std::string& path) { return mkdir(path.c_str(), 0777); }

int delete_file(const std::string& path) { return unlink(path.c_str()); }

std::vector<std::string> data_file_lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw DamagedFile(path, "the file is missing");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without "\n" ends at the end of the text; "a\n" gives one line, not an empty
        // second.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        start = end + 1;
    }
    return lines;
}
