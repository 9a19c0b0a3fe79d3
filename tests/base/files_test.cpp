// Directory search skips "." and ".."; directories and files come and go.
#include "base/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Checks directory search, creation and deletion on real directories under the system's temporary
// path. A test directory's name carries the process id, so runs side by side do not share it, and
// leftovers are removed first because make_dir succeeds only on a name not yet taken. A search
// starts with find_first and goes on through find_next with the same entry until the status is no
// longer 0.
fs::path fresh_directory(const char* name) {
    fs::path dir = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    EXPECT_EQ(make_dir(dir.string()), 0);
    return dir;
}

TEST(DirectorySearch, OnlyDotEntriesMeansNothingFound) {
    fs::path dir = fresh_directory("quorvel_files_empty");
    DirectoryEntry entry;
    EXPECT_EQ(find_first((dir / "*").string(), entry), 1);
    fs::remove_all(dir);
}

TEST(DirectorySearch, FindsEveryMatchingFileOnceWithItsDate) {
    fs::path dir = fresh_directory("quorvel_files_some");
    for (const char* name : {"a.txt", "b.txt", "c.dat"}) std::fclose(std::fopen((dir / name).c_str(), "w"));
    std::set<std::string> found;
    DirectoryEntry entry;
    for (int status = find_first((dir / "*.txt").string(), entry); status == 0; status = find_next(entry)) {
        found.insert(entry.name);
        // The bits above the low nine count years from 1980, so 40 stands for 2020.
        EXPECT_GT(entry.date >> 9, 40);  // written after 2020
    }
    EXPECT_EQ(found, (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(delete_file((dir / "a.txt").string()), 0);
    EXPECT_NE(delete_file((dir / "a.txt").string()), 0);
    EXPECT_NE(make_dir(dir.string()), 0);
    fs::remove_all(dir);
}

TEST(DirectorySearch, MissingDirectoryFindsNothing) {
    DirectoryEntry entry;
    EXPECT_EQ(find_first("/nonexistent/quorvel/*", entry), 1);
}

}  // namespace
