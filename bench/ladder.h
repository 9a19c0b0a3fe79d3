// The processes the benchmarks run: a collision of two named particles into
// named particles of the current model, at a fixed energy.
#pragma once

#include <string>
#include <vector>

#include "diagrams/process.h"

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
