// The libraries form a stack in which every dependency points down: a file
// of src/<layer>/ includes headers of its own layer and of layers below it
// only.  The core (base up to numeric) never includes the terminal kit, the
// dialogues or the session; the terminal kit stands beside the core on base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// What each layer may include besides itself.
const std::map<std::string, std::set<std::string>> allowed = {
    {"base", {}},
    {"algebra", {"base"}},
    {"model", {"base", "algebra"}},
    {"diagrams", {"base", "algebra", "model"}},
    {"calculation", {"base", "algebra", "model", "diagrams"}},
    {"output", {"base", "algebra", "model", "diagrams", "calculation"}},
    {"numeric", {"base", "algebra", "model", "diagrams", "calculation", "output"}},
    {"terminal", {"base"}},
    {"dialogues", {"base", "algebra", "model", "diagrams", "calculation", "output", "numeric", "terminal"}},
    {"session",
     {"base", "algebra", "model", "diagrams", "calculation", "output", "numeric", "terminal", "dialogues"}},
    // The program of batch runs over MPI, on top of the session.
    {"mpi",
     {"base", "algebra", "model", "diagrams", "calculation", "output", "numeric", "terminal", "dialogues",
      "session"}},
};

// "layer/file.h" of every #include "..." of the file, with its line number.
std::multimap<int, std::string> included_layers(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    std::multimap<int, std::string> found;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, include)) found.emplace(number, match[1]);
    }
    return found;
}

}  // namespace

TEST(Layering, EveryIncludePointsDownTheStack) {
    const fs::path source = fs::path(QUORVEL_SOURCE) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const fs::path relative = fs::relative(entry.path(), source);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) continue;  // main.cpp
        const std::string layer = relative.begin()->string();
        ASSERT_TRUE(allowed.count(layer)) << "a folder that is no layer: " << layer;
        ++files;
        for (const auto& [line, included] : included_layers(entry.path())) {
            const bool own = included == layer;
            EXPECT_TRUE(own || allowed.at(layer).count(included))
                << relative.string() << ":" << line << " includes a header of " << included;
        }
    }
    EXPECT_GT(files, 100);
}

// The stages report through their progress interface and typed errors: they
// never end the process and never write to standard output, which the full
// screen owns.  (Base keeps the two last resorts below every stage: the
// report of an internal programming error, and the end of the process when
// an allocation or a write fails with no hook installed.)
TEST(Layering, TheCoreNeitherExitsNorPrintsToStandardOutput) {
    static const std::regex literal(R"("(\\.|[^"\\])*")");
    static const std::regex forbidden(R"((^|[^A-Za-z0-9_])(std::)?(exit|printf|puts|putchar)\s*\(|std::cout)");
    const fs::path source = fs::path(QUORVEL_SOURCE) / "src";
    for (const char* layer : {"algebra", "model", "diagrams", "calculation", "output", "numeric"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / layer)) {
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string code = std::regex_replace(line.substr(0, line.find("//")), literal, "\"\"");
                EXPECT_FALSE(std::regex_search(code, forbidden))
                    << fs::relative(entry.path(), source).string() << ":" << number << ": " << line;
            }
        }
    }
}

// MPI stays in its own program: no library and no other program includes it.
TEST(Layering, OnlyTheMpiProgramIncludesMpi) {
    static const std::regex include(R"(^\s*#\s*include\s*<mpi\.h>)");
    const fs::path source = fs::path(QUORVEL_SOURCE) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file() || fs::relative(entry.path(), source).begin()->string() == "mpi") continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(std::regex_search(line, include)) << fs::relative(entry.path(), source).string() << ":" << number;
    }
}
