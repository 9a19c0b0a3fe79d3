// The quorvel program: chooses the platform layer, opens its canvas and runs
// the session.
//   quorvel [-blind KEYS]          blind: nothing drawn, keys from KEYS
//   quorvel -headless FILE KEYS    virtual 80x26 screen written to FILE at the end
//   quorvel                        the real terminal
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

// Takes "-headless FILE KEYS" out of the words; the session sees the rest.
std::unique_ptr<Platform> choose_platform(std::vector<std::string>& words) {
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
    return std::make_unique<CursesPlatform>();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!std::getenv("QUORVEL")) return session_main(words);  // it reports the missing variable
    display = choose_platform(words);
    if (!term.blind) load_configuration(configuration_files);
    term.platform = display.get();
    std::atexit(close_display);
    display_restore_hook = close_display;
    term.geometry = display->open_canvas(version_title);
    return session_main(words);
}
