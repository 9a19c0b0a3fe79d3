// The results-directory menu.
#include "session/results.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "base/files.h"
#include "session/session.h"
#include "terminal/dialogs.h"
#include "terminal/menus.h"
#include "terminal/viewer.h"

namespace {

// One width serves three places that must agree: the leading byte of the menu text, the padding in
// file_menu and the offsets view_files cuts names out with.
constexpr int name_width = 15;
// The cap holds for every user of list_results, so the menu, a delete pass and a snapshot each see
// at most 2000 entries.
constexpr int max_listed = 2000;

std::string results_directory() { return work_paths.work_prefix + "results"; }

std::vector<std::string> list_results() {
    std::vector<std::string> names;
    DirectoryEntry entry;
    for (int found = find_first(results_directory() + "/*", entry); found == 0 && names.size() < max_listed;
         found = find_next(entry))
        names.push_back(entry.name);
    return names;
}

// Menu text of the file names, each cut or padded to 15 characters.
std::string file_menu(const std::vector<std::string>& names) {
    // The first byte carries the column width, not text, so entry k starts at offset 1 + (k - 1) *
    // 15.
    std::string items(1, static_cast<char>(name_width));
    for (std::string name : names) {
        name.resize(name_width, ' ');
        items += name;
    }
    return items;
}

void view_files(const std::vector<std::string>& names) {
    const std::string items = file_menu(names);
    MenuPlace place;
    for (;;) {
        menu_help(10, 10, "", items, "", place.saved, place.position);
        if (place.position == 0) return;
        // Positions count from 1: choosing entry 2 takes 15 characters from offset 16. The padding
        // still on the name is trimmed in view_result_file.
        view_result_file(results_directory() + "/" + items.substr(1 + (place.position - 1) * name_width, name_width));
        restore_rect(place.saved);
    }
}

// Deletes every file; true when the directory is empty afterwards.
bool delete_results() {
    // The list is complete before the first deletion, so removing files can't disturb the
    // directory walk. Results of single deletions are not looked at; the fresh listing below
    // decides.
    for (const std::string& name : list_results()) delete_file(results_directory() + "/" + name);
    if (list_results().empty()) return true;
    message_box(10, 15, " Some entries of RESULTS could not be deleted $");
    return false;
}

// A name for the old results: a plain name in the working directory,
// never a path that leads elsewhere, never one that exists already.
bool acceptable_name(const std::string& name) {
    if (name.empty() || name == "." || name == "results") return false;
    // With separators refused, the name stays a direct child of the working directory; the next
    // test also turns down harmless names such as "a..b".
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    // On Linux, opening for reading succeeds on a readable directory too, so an earlier results
    // directory kept under this name counts as taken.
    std::FILE* existing = std::fopen((work_paths.work_prefix + name).c_str(), "r");
    if (existing) std::fclose(existing);
    return existing == nullptr;
}

// Asks for a new name until the rename works or the user gives up (false).
bool rename_results() {
    const int row = scr_rows();
    SavedRect bottom = save_rect(1, row, scr_cols(), row);
    for (;;) {
        set_colors(colour_role::prompt);
        goto_xy(1, row);
        scr_print("Enter new name: ");
        std::string name = " ";
        if (edit_line(name, 1, 30) == key::esc) {
            restore_rect(bottom);
            return false;
        }
        trim(name);
        const std::string target = work_paths.work_prefix + name;
        // The order matters: rename could replace an existing file or empty directory, so it is
        // tried only once the name has passed. The directory is then made anew, since later stages
        // write into it.
        if (acceptable_name(name) && std::rename(results_directory().c_str(), target.c_str()) == 0) {
            make_dir(results_directory());
            restore_rect(bottom);
            return true;
        }
        message_box(10, 15, " Can't rename the directory$");
        // The prompt row is put back and saved afresh, so the next attempt starts from the row as
        // it was before the prompt.
        restore_rect(bottom);
        bottom = save_rect(1, row, scr_cols(), row);
    }
}

// The box that stops the way to squaring while old results lie in the way.
std::string files_announcement(std::size_t count) {
    const std::string files = count == 1 ? "There is 1 file" : "There are " + std::to_string(count) + " files";
    return files + " in directory Results.$You must clear  or rename this directory$";
}

}  // namespace

// Returns 1 when nothing stands in the way any more (directory empty, cleared or renamed) and 0
// when the user leaves the menu with entries still there. After generation an empty directory
// passes silently, while a filled one is announced first.
int results_menu(bool after_generation) {
    std::vector<std::string> names = list_results();
    if (names.empty()) {
        if (!after_generation) message_box(10, 15, "directory RESULTS is empty$");
        return 1;
    }
    if (after_generation) message_box(10, 10, files_announcement(names.size()));
    // The leading byte 8 is the entry width, so each label must be exactly eight characters,
    // blanks included.
    const std::string items = std::string(1, 8) + " View   " + " Delete " + " Rename ";
    MenuPlace place;
    for (;;) {
        menu_help(10, 10, "", items, "s_res", place.saved, place.position);
        switch (place.position) {
        case 0: return 0;
        // Listed anew each time, because a delete pass that failed part way may already have
        // removed some files.
        case 1: view_files(list_results()); break;
        case 2:
            if (ask_yes_no(6, 13, " Delete files $") && delete_results()) {
                restore_rect(place.saved);
                return 1;
            }
            break;
        case 3:
            if (rename_results()) {
                restore_rect(place.saved);
                return 1;
            }
            break;
        }
        restore_rect(place.saved);
    }
}

void view_result_file(const std::string& path) {
    std::string name = path;
    trim(name);
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (!file) {
        message_box(10, 10, " File not found $");
        return;
    }
    view_file(1, 1, 80, 1, "", file);
    std::fclose(file);
}

// Records size and modification time per name. An entry that vanishes between the listing and stat
// is left out.
ResultsSnapshot results_snapshot() {
    ResultsSnapshot files;
    for (const std::string& name : list_results()) {
        struct stat info {};
        if (stat((results_directory() + "/" + name).c_str(), &info) == 0)
            files[name] = {static_cast<long long>(info.st_size), info.st_mtim};
    }
    return files;
}

// Takes a second snapshot and keeps names that are new or whose size or time differs; files
// deleted since are not reported. Comparing nanoseconds catches a file rewritten at the same size
// within one second.
std::vector<std::string> results_written_since(const ResultsSnapshot& before) {
    std::vector<std::string> written;
    for (const auto& [name, look] : results_snapshot()) {
        const auto old = before.find(name);
        const bool same = old != before.end() && old->second.first == look.first &&
                          old->second.second.tv_sec == look.second.tv_sec &&
                          old->second.second.tv_nsec == look.second.tv_nsec;
        if (!same) written.push_back(name);
    }
    return written;
}

// Names the first four files and counts the rest: six names give four and "and 2 more files". An
// empty list shows no box.
void show_results_written(const std::vector<std::string>& names) {
    if (names.empty()) return;
    constexpr std::size_t shown = 4;
    std::string list;
    for (std::size_t k = 0; k < names.size() && k < shown; ++k) list += (k ? ", " : "") + names[k];
    std::string text = " Written to results/: " + list + " $";
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more files $";
    message_box(10, 10, text);
}
