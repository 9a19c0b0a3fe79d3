// The processes the benchmarks run: a collision of two named particles into
// named particles of the current model, at a fixed energy.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "diagrams/process.h"
#include "model/particles.h"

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
    ProcessData& pr = diagrams.process;
    pr = ProcessData{};
    pr.incoming = 2;
    for (int i = 0; i < 2; ++i) pr.in[static_cast<std::size_t>(i)] = {step.in[i], 1, {find_particle(step.in[i])}};
    double mass = 0;
    for (const char* name : step.out) {
        int p = find_particle(name);
        mass += particle(p).mass;
        auto at = std::find_if(pr.outgoing.begin(), pr.outgoing.end(),
                               [&](const ParticleCount& q) { return q.particle == p || q.particle == 0; });
        if (at->particle == 0) *at = {p, 0};
        ++at->number;
    }
    pr.outgoing_count = static_cast<int>(step.out.size());
    pr.energy = energy;
    pr.energy_margin = energy - mass;
}
