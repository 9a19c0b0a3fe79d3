// The diagrams subsystem's state and the small operations on process data
// that process input, the tests and the benchmarks share.
#include "diagrams/process.h"

#include "model/particles.h"

DiagramsState diagrams;

// Equal particles share one pair, and the first pair with particle 0 ends the list: adding 5, 7
// and 5 gives {5, 2}, {7, 1}.
void add_outgoing(ProcessData& process, int p) {
    for (ParticleCount& pair : process.outgoing) {
        if (pair.particle == p) {
            ++pair.number;
            return;
        }
        if (pair.particle == 0) {
            pair = {p, 1};
            return;
        }
    }
}

double outgoing_mass(const ProcessData& process) {
    double sum = 0;
    for (const ParticleCount& pair : process.outgoing) {
        if (pair.particle == 0) break;
        sum += pair.number * particle(pair.particle).mass;
    }
    return sum;
}

void set_plain_process(const std::vector<std::string>& in, const std::vector<std::string>& out, double energy) {
    ProcessData& process = diagrams.process;
    // Starts from an empty process, so nothing of an earlier one remains for add_outgoing to add
    // to.
    process = ProcessData{};
    // The text as it would have been typed: "e1,E1 -> e2,E2".
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        return text;
    };
    process.text = joined(in) + " -> " + joined(out);
    process.incoming = static_cast<int>(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        process.in[i] = {in[i], 1, {}};
        process.in[i].partons[0] = find_particle(in[i]);
    }
    for (const std::string& name : out) add_outgoing(process, find_particle(name));
    process.outgoing_count = static_cast<int>(out.size());
    process.energy = energy;
    // A decaying particle brings its own mass, so energy is stored but does not enter the margin.
    // The outgoing list must be filled by now: a collision at 200 with two outgoing masses of 80
    // leaves 40.
    const double incoming = in.size() == 1 ? particle(process.in[0].partons[0]).mass : energy;
    process.energy_margin = incoming - outgoing_mass(process);
}
