// What the benchmarks share: the delivered Standard Model (Feynman gauge)
// loaded from an installation directory, and the processes they run, a
// collision of two named particles into named particles of the current
// model at a fixed energy.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/work_paths.h"
#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/model_tables.h"

// Loads model 2 of the installation (3: the Standard Model in unitary gauge)
// and then points the session's files at work_prefix (a directory ending in
// a separator); false after a message.
inline bool load_standard_model(const std::string& installation, const std::string& work_prefix, int number = 2) {
    model = ModelState{};
    work_paths.work_prefix = installation + "/";
    load_model_tables(number);
    if (!parse_model(number, true)) {
        std::fprintf(stderr, "the Standard Model does not load: %s\n", model.error_text.c_str());
        return false;
    }
    work_paths.work_prefix = work_prefix;
    return true;
}

struct Collision {
    std::vector<const char*> in, out;

    std::string name() const {
        std::string text = std::string(in[0]) + "," + in[1] + " ->";
        for (const char* o : out) text += std::string(" ") + o;
        return text;
    }
};

// Makes the collision the current process, as process input would.
inline void set_collision(const Collision& step, double energy) {
    set_plain_process({step.in.begin(), step.in.end()}, {step.out.begin(), step.out.end()}, energy);
}
