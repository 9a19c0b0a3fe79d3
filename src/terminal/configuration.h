// The configuration file "quorvel.ini": plain text, one setting a line,
// "#" starts a comment, unknown keys are ignored.
//   font   <platform font name>   (default SYSTEM_FIXED_FONT)
//   colors off                    monochrome display
//   sound  off                    accepted; beeps stay as they are
//   threads <n>                   threads of the symbolic stage and Vegas
//                                 (default: one per core of the machine)
#pragma once

#include <optional>
#include <string>

// Where the configuration is looked for, first file that opens wins.
constexpr const char* configuration_files = "quorvel.ini;../quorvel.ini;[-]quorvel.ini";

struct Configuration {
    std::string font = "SYSTEM_FIXED_FONT";
    bool colour = true;
    bool sound = true;
    unsigned threads = 0;  // 0: one per core, as std::thread::hardware_concurrency says
};

// Reads the first file of a ";"-separated list that opens; defaults when none.
// A font outside the known list is an error: the message to show is returned.
struct ConfigurationResult {
    Configuration configuration;
    std::string file;                  // the file read, empty when none
    std::optional<std::string> error;  // " Unknown font.\n"
    std::string warning;               // a file that exists but cannot be read
};
ConfigurationResult read_configuration(const std::string& list);
