// Reading "quorvel.ini".
#include "terminal/configuration.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr std::array known_fonts = {
    "ANSI_FIXED_FONT", "OEM_FIXED_FONT", "ANSI_VAR_FONT",     "SYSTEM_FONT",
    "DEVICE_DEFAULT_FONT", "SYSTEM_FIXED_FONT", "DEFAULT_GUI_FONT",
};

bool is_known_font(const std::string& name) {
    for (const char* font : known_fonts)
        if (name == font) return true;
    return false;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    // A path that stat cannot examine counts as no directory, which leaves fopen to find and
    // report the reason.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Applies one line of up to three blank-separated words.
void apply_line(const char* line, ConfigurationResult& result) {
    std::istringstream words(line);
    std::string key, value;
    // Missing words stay empty and words after the second are ignored, so a remark may follow a
    // value.
    words >> key >> value;
    if (key.empty() || key[0] == '#') return;
    Configuration& c = result.configuration;
    if (key == "font") {
        // An unknown name leaves the font as it was, and reading goes on with the next line.
        if (!is_known_font(value)) result.error = " Unknown font.\n";
        else c.font = value;
    } else if (key == "colors") {
        // Only the exact word "off" switches this off; any other value, or none, means on.
        c.colour = value != "off";
    } else if (key == "sound") {
        c.sound = value != "off";
    } else if (key == "threads") {
        // A count that does not read as a positive number keeps the default.
        char* end = nullptr;
        // The end pointer rejects "12x", and the upper limit also catches the huge number that
        // strtoul returns for "-1" or on overflow.
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (!value.empty() && *end == '\0' && n >= 1 && n <= 1024) c.threads = static_cast<unsigned>(n);
    }
}

}  // namespace

ConfigurationResult read_configuration(const std::string& list) {
    ConfigurationResult result;
    std::string names = list.substr(0, 190);
    std::size_t start = 0;
    // With <= an empty list or a trailing ";" gives one empty name, which is skipped; after the
    // last name start is size + 1 and the loop ends.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        // On POSIX systems fopen can open a directory for reading, which would then pass for the
        // file found and end the search.
        if (is_directory(name)) {
            result.warning += " Configuration file " + name + " cannot be read (it is a directory).\n";
            continue;
        }
        std::FILE* file = std::fopen(name.c_str(), "r");
        if (!file) {
            // A missing candidate is normal and passes silently; other failures add a warning, and
            // the search continues.
            if (errno != ENOENT)
                result.warning += " Configuration file " + name + " cannot be read: " + std::strerror(errno) + ".\n";
            continue;
        }
        char line[195];
        while (std::fgets(line, sizeof line, file)) apply_line(line, result);
        std::fclose(file);
        // The first file that opens ends the search, even if it holds no settings.
        result.file = name;
        break;
    }
    return result;
}
