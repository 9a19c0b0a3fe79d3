// The process-wide state of the screen, keyboard and dialogue kit, in one place.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "terminal/configuration.h"
#include "terminal/graphics.h"
#include "terminal/latex_capture.h"
#include "terminal/platform.h"
#include "terminal/plot.h"
#include "terminal/screen.h"

struct KeyScript {
    std::string keys;
    std::size_t next = 0;
    bool active = false;
};

// F3 to F10 of the menus: a slot counts only when it has both a name and an action.
struct HotKey {
    std::string name;
    std::function<void(int position)> action;
    bool usable() const { return !name.empty() && action != nullptr; }
};

struct ProgressBarState {
    int row = 0;
    int fill_column = 15;
};

struct TerminalState {
    Platform* platform = nullptr;
    CanvasGeometry geometry{8, 19, 640, 480};
    bool blind = false;
    Configuration configuration;
    bool configuration_read = false;

    std::vector<DisplayObject> display;
    GraphicsState graphics;
    LatexCapture capture;
    PlotSettings plot;
    int fg = 0, bg = 7;
    int cursor_x = 1, cursor_y = 1;
    KeyScript script;
    MouseEvent mouse;

    HotKey hot_key_table[8];  // F3 .. F10
    std::string help_name;       // the help of the innermost running menu
    std::string help_directory;  // where the help files are, ending in a separator
    ProgressBarState progress;
    std::chrono::steady_clock::time_point last_poll;  // of escape_pressed at the platform
    // Keys (and clicks) that escape_pressed read while long work ran and that
    // were no interrupt: get_key hands them out first, so no typed key is lost.
    std::deque<std::pair<int, MouseEvent>> typed_ahead;
};

extern TerminalState term;
