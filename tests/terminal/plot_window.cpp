// A small program that shows one plot (sin x over 0..pi) on a real platform
// layer until the user leaves it: the tests of the real terminal and of the
// desktop window look at it there.
//   plot_window          on the terminal
//   plot_window -x11     in a window on the X display that DISPLAY names
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "terminal/curses_platform.h"
#include "terminal/plot.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#ifdef QUORVEL_HAVE_X11
#include "terminal/x11_platform.h"
#endif

namespace {

std::unique_ptr<Platform> chosen_platform([[maybe_unused]] bool window) {
#ifdef QUORVEL_HAVE_X11
    if (window) return std::make_unique<X11Platform>();
#endif
    return std::make_unique<CursesPlatform>();
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Platform> platform = chosen_platform(argc > 1 && std::string(argv[1]) == "-x11");
    term.configuration_read = true;
    term.platform = platform.get();
    term.geometry = platform->open_canvas("Quorvel plot");
    scr_clear(0, 7);
    PlotData sine{0, std::numbers::pi, {}, {}, "sin(x)", "x", "y"};
    for (int i = 0; i <= 60; ++i) sine.values.push_back(std::sin(std::numbers::pi * i / 60));
    plot_table(sine);
    platform->close();
    return 0;
}
