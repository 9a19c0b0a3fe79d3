// A fresh working directory with diagram files written by the test and a
// current 2 -> 2 collision: the fixture of the squaring and generation
// tests (on ::testing::Test) and of the dialogue tests over diagram files
// (on the headless screen, DiagramFilesOn<HeadlessScreen>).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "work_directory.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"

// Subprocesses given as lists of (tree, status byte).
using DiagramList = std::vector<std::vector<std::pair<DiagramTree, std::uint8_t>>>;

// A fresh diagrams state whose process is a collision into two particles.
inline void start_two_to_two() {
    diagrams = DiagramsState{};
    diagrams.process.incoming = 2;
    diagrams.process.outgoing_count = 2;
}

template <class Base = ::testing::Test>
class DiagramFilesOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        work_ = std::make_unique<WorkDirectory>("diagram_files");
        dir = work_->path();
        start_two_to_two();
    }
    void TearDown() override {
        work_.reset();
        Base::TearDown();
    }
    // menup.ch and proces.tp as generation writes them; subprocess k is named "sub<k>".
    void write_generation(const DiagramList& subprocesses) {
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

private:
    std::unique_ptr<WorkDirectory> work_;
};

using DiagramFiles = DiagramFilesOn<>;
