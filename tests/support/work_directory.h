// A fresh working directory for one test, with "tmp" and "results", that
// the working paths name while it lives; afterwards it is removed and the
// paths are put back as they were.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/work_paths.h"

class WorkDirectory {
public:
    // name tells tests running at the same time apart; the process id is added.
    explicit WorkDirectory(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("quorvel_" + name + "_" + std::to_string(::getpid()))),
          saved_(work_paths) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "tmp");
        std::filesystem::create_directories(path_ / "results");
        work_paths.work_prefix = path_.string() + "/";
    }
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;
    ~WorkDirectory() {
        work_paths = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path tmp(const std::string& name) const { return path_ / "tmp" / name; }
    std::filesystem::path results(const std::string& name) const { return path_ / "results" / name; }

private:
    std::filesystem::path path_;
    WorkPaths saved_;
};
