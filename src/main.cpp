// The quorvel program: chooses the platform layer, opens its canvas and runs
// the session.
//   quorvel [-blind KEYS]          blind: nothing drawn, keys from KEYS
//   quorvel -headless FILE KEYS    virtual 80x26 screen written to FILE at the end
//   quorvel -x11                   a desktop window on the X display DISPLAY names
//   quorvel -batch FILE            the calculation a run file describes, no screen
//   quorvel                        the real terminal
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/internal_error.h"
#include "base/version.h"
#include "session/session.h"
#include "terminal/blind_platform.h"
#include "terminal/curses_platform.h"
#include "terminal/headless_platform.h"
#include "terminal/screen.h"
#include "terminal/terminal_state.h"
#ifdef QUORVEL_HAVE_X11
#include "terminal/x11_platform.h"
#endif

namespace {

std::unique_ptr<Platform> display;

void close_display() {
    if (display) display->close();
}

bool has_word(const std::vector<std::string>& words, const std::string& word) {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

// Takes the word out of the words, telling whether it was there.
bool take_word(std::vector<std::string>& words, const std::string& word) {
    return std::erase(words, word) > 0;
}

// The desktop window; a build without Xlib says so and ends with status 99.
std::unique_ptr<Platform> x11_platform() {
#ifdef QUORVEL_HAVE_X11
    return std::make_unique<X11Platform>();
#else
    std::fputs("Quorvel: this build has no X11 window; run it on a terminal, or build it where Xlib is installed.\n",
               stderr);
    std::exit(99);
#endif
}

// Takes "-headless FILE KEYS" and "-x11" out of the words; the session sees the rest.
std::unique_ptr<Platform> choose_platform(std::vector<std::string>& words) {
    const bool window = take_word(words, "-x11");
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "-headless") continue;
        std::string file = i + 1 < words.size() ? words[i + 1] : "";
        std::string keys = i + 2 < words.size() ? words[i + 2] : "";
        words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(std::min(i + 3, words.size())));
        set_key_script(keys);
        return std::make_unique<HeadlessPlatform>(file);
    }
    if (has_word(words, "-blind")) {
        term.blind = true;
        return std::make_unique<BlindPlatform>();
    }
    if (window) return x11_platform();
    return std::make_unique<CursesPlatform>();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!std::getenv("QUORVEL")) return session_main(words);  // it reports the missing variable
    if (has_word(words, "-batch")) {
        term.blind = true;  // nothing is drawn and nothing asked
        return session_main(words);
    }
    display = choose_platform(words);
    if (!term.blind) load_configuration(configuration_files);
    term.platform = display.get();
    std::atexit(close_display);
    display_restore_hook = close_display;
    term.geometry = display->open_canvas(version_title);
    return session_main(words);
}
