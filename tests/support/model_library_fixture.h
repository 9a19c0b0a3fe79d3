// Temporary working and installation directories, each with a "models"
// directory, for the tests of the model list and its dialogues.  The working
// paths name them while a ModelLibrary lives; the model state starts and
// ends empty.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/work_paths.h"
#include "model/model_state.h"
#include "model/model_tables.h"

class ModelLibrary {
public:
    // name tells tests running at the same time apart; the process id is added.
    explicit ModelLibrary(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / ("quorvel_" + name + "_" + std::to_string(::getpid()))),
          saved_(work_paths) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "work" / "models");
        std::filesystem::create_directories(root_ / "install" / "models");
        work_paths.work_prefix = (root_ / "work").string() + "/";
        work_paths.install_prefix = (root_ / "install").string() + "/";
        model = ModelState{};
    }
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;
    ~ModelLibrary() {
        model = ModelState{};
        work_paths = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Model number in a directory: four small tables whose lines name it.
    static void write_model(const std::string& prefix, int number, const std::string& name) {
        for (int t = 0; t < model_table_count; ++t) {
            std::ofstream file(model_file_name(prefix, t, number));
            file << name << "\n" << model_table_names[t] << " of " << name << "\nName |Value |\n";
            if (t == vars_table) file << "a    |" << number << "      \n";  // the header's width
            file << "=============\n";
        }
    }
    // Models 1 .. count of the working directory, named "Model <n>".
    static void write_work_models(int count) {
        for (int n = 1; n <= count; ++n) write_model(work_paths.work_prefix, n, "Model " + std::to_string(n));
    }
    static std::string contents(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The model menu's item of a model name.
    static std::string item(const std::string& name) {
        std::string text = " " + name;
        text.resize(22, ' ');
        return text;
    }

private:
    std::filesystem::path root_;
    WorkPaths saved_;
};
