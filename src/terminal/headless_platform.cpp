// The headless virtual screen and the blind layer.
#include "terminal/headless_platform.h"

#include <cstdio>
#include <cstdlib>

#include "base/safe_file.h"
#include "base/stage_error.h"
#include "terminal/blind_platform.h"
#include "terminal/screen.h"
#include "terminal/svg_picture.h"

int BlindPlatform::wait_event(MouseEvent&) { std::exit(101); }

HeadlessPlatform::HeadlessPlatform(std::string dump_file)
    : canvas_(80, 26, 8, 16), dump_file_(std::move(dump_file)) {}

int HeadlessPlatform::wait_event(MouseEvent& mouse) {
    if (!queued.empty()) {
        int code = queued.front();
        queued.pop_front();
        return code;
    }
    if (on_wait) return on_wait(mouse);
    std::exit(101);  // the key script is used up: the dialogue cannot go on
}

std::string HeadlessPlatform::dump() const {
    std::string text;
    for (const std::string& line : canvas_.text_lines()) text += line + '\n';
    text += '\n';
    for (const std::string& line : canvas_.colour_lines()) text += line + '\n';
    return text;
}

void HeadlessPlatform::close() {
    if (written_ || dump_file_.empty()) return;
    written_ = true;
    if (std::FILE* file = std::fopen(dump_file_.c_str(), "w")) {
        std::fputs(dump().c_str(), file);
        std::fclose(file);
    }
    if (display_holds_graphics(display_list())) write_picture();
}

// The picture is a by-product of the way out, as the dump is: when it
// cannot be written the process ends without it.
void HeadlessPlatform::write_picture() const {
    try {
        SafeFile file(dump_file_ + ".svg");
        write_svg(file, display_svg(display_list(), canvas_.geometry()));
        file.commit();
    } catch (const DiskError&) {
    }
}
