// A working directory with diagram files written by the test, on a headless
// screen: the fixture of the squaring and subprocess-menu tests.
#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "headless_fixture.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"
#include "session/session.h"

class DiagramFiles : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        dir = std::filesystem::temp_directory_path() / ("quorvel_diagram_files_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "tmp");
        session = Session{};
        work_paths.work_prefix = dir.string() + "/";
        diagrams = DiagramsState{};
        diagrams.process.incoming = 2;
        diagrams.process.outgoing_count = 2;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        HeadlessScreen::TearDown();
    }
    // Subprocesses given as lists of (tree, status).
    void write_generation(const std::vector<std::vector<std::pair<DiagramTree, std::uint8_t>>>& subprocesses) {
        std::FILE* lines = std::fopen((dir / "tmp" / "menup.ch").c_str(), "wb");
        std::FILE* records = std::fopen((dir / "tmp" / "proces.tp").c_str(), "wb");
        write_line_header(lines, LineFile::feynman);
        long first = 0;
        int number = 0;
        for (const auto& sub : subprocesses) {
            ++number;
            int deleted = 0;
            for (const auto& [t, status] : sub) {
                Bytes bytes = DiagramRecord{t, status, number}.encode();
                std::fwrite(bytes.data(), 1, bytes.size(), records);
                deleted += status == diagram_status::deleted;
            }
            subprocess_line_write(lines, LineFile::feynman,
                                  {number, "sub" + std::to_string(number), deleted, 0,
                                   static_cast<int>(sub.size()) - deleted, first});
            first += static_cast<long>(sub.size());
        }
        std::fclose(lines);
        std::fclose(records);
    }
    std::filesystem::path dir;
};

