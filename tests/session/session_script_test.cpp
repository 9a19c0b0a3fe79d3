// The script around the program acts on the statuses of the "Make" items:
// it runs the installation's launcher, says what came of it and starts the
// session again; runs from key scripts end with the program's status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "work_directory.h"

namespace fs = std::filesystem;

namespace {

struct ScriptRun {
    int status = -1;
    std::string output;
};

// A stand-in for the program: it counts its runs in runs.txt and ends the
// first run with first_status, the later ones with 0.
void write_program(const fs::path& path, int first_status) {
    std::ofstream(path) << "#!/bin/sh\n"
                        << "echo run >> runs.txt\n"
                        << "[ \"$(wc -l < runs.txt)\" -eq 1 ] && exit " << first_status << "\n"
                        << "exit 0\n";
    fs::permissions(path, fs::perms::owner_all);
}

ScriptRun run_script(const fs::path& dir, const std::string& words) {
    const std::string command = "cd '" + dir.string() + "' && printf '\\n' | '" QUORVEL_SOURCE "/scripts/quorvel-session' '" +
                                std::string(QUORVEL_SHARE) + "' ./program " + words + " 2>&1";
    ScriptRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

int runs(const fs::path& dir) {
    std::ifstream in(dir / "runs.txt");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

}  // namespace

TEST(SessionScript, MakeItemBuildsWithTheLauncherAndStartsTheSessionAgain) {
    const WorkDirectory work("session_script_make");
    write_program(work.path() / "program", 24);
    const ScriptRun run = run_script(work.path(), "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(runs(work.path()), 2) << run.output;
    // No C code was written: the launcher says so, and the script says nothing was built.
    EXPECT_NE(run.output.find("no C code in"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The numerical program was not built"), std::string::npos) << run.output;
}

TEST(SessionScript, KeyScriptRunsEndWithTheProgramsStatus) {
    const WorkDirectory work("session_script_blind");
    write_program(work.path() / "program", 24);
    const ScriptRun run = run_script(work.path(), "-blind x");
    EXPECT_EQ(run.status, 24) << run.output;
    EXPECT_EQ(runs(work.path()), 1) << run.output;
}
