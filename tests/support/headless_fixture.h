// A headless screen for in-process tests of the dialogue kit: every wait for
// input takes the next scripted answer, which may look at the screen first.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/headless_platform.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"

class HeadlessScreen : public ::testing::Test {
protected:
    using Answer = std::function<int(MouseEvent&)>;

    void SetUp() override {
        term = TerminalState{};
        term.configuration_read = true;
        term.platform = &platform;
        term.geometry = platform.open_canvas("test");
        platform.on_wait = [this](MouseEvent& mouse) {
            if (answers.empty()) throw std::runtime_error("the dialogue waited for more input than the test gave");
            Answer next = std::move(answers.front());
            answers.pop_front();
            return next(mouse);
        };
        scr_clear(0, 7);
    }
    void TearDown() override { term = TerminalState{}; }

    // Answers the next waits with these keys, in order.
    void keys(std::initializer_list<int> codes) {
        for (int code : codes) answers.push_back([code](MouseEvent&) { return code; });
    }
    // Answers the next wait with a key after taking a picture of the screen.
    void snapshot_then(int code) {
        answers.push_back([this, code](MouseEvent&) {
            shot = screen_text();
            shot_colours = platform.canvas().colour_lines();
            return code;
        });
    }
    // A left-button release at a cell.
    void click(int column, int row) {
        answers.push_back([column, row](MouseEvent& mouse) {
            mouse = MouseEvent{column, row, (column - 1) * 8, (row - 1) * 16, 2, 0};
            return static_cast<int>(key::mouse);
        });
    }

    std::vector<std::string> screen_text() const { return platform.canvas().text_lines(); }
    std::string row_text(int row) const { return screen_text()[row - 1]; }
    // The text of cells [column, column + length) of a row, 1-based.
    static std::string cells(const std::vector<std::string>& screen, int column, int row, int length) {
        return screen[row - 1].substr(column - 1, length);
    }
    std::string cells(int column, int row, int length) const { return cells(screen_text(), column, row, length); }
    // "fb": the colours of one cell as foreground and background hex digits.
    std::string colour(int column, int row) const {
        return platform.canvas().colour_lines()[row - 1].substr((column - 1) * 2, 2);
    }
    static std::string colour(const std::vector<std::string>& colours, int column, int row) {
        return colours[row - 1].substr((column - 1) * 2, 2);
    }

    HeadlessPlatform platform;
    std::deque<Answer> answers;
    std::vector<std::string> shot, shot_colours;
};
