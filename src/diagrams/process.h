// The process being calculated: what process input leaves for diagram
// generation and squaring, and what the session state file saves; the
// diagrams subsystem's state that holds it.
#pragma once

#include <array>
#include <string>
#include <vector>

// An incoming particle or composite beam: a plain particle has count 1 and
// its own position in the particle list as its only parton; a composite one
// (a proton given as partons) lists up to 20 partons.
struct InParticle {
    std::string name;  // as typed, at most 7 characters
    int count = 0;
    std::array<int, 20> partons{};
};

// A particle position with a number: a multiplicity in the outgoing list,
// a limit in the exclusion list.  A pair with particle 0 ends a list.
struct ParticleCount {
    int particle = 0;
    int number = 0;
};

struct ProcessData {
    std::string text = "e1,E1 -> e2,E2";  // the process as typed
    int incoming = 0;                     // 1 decay, 2 collision
    std::array<InParticle, 2> in;
    std::array<ParticleCount, 40> outgoing{};
    std::array<ParticleCount, 40> exclusions{};
    int outgoing_count = 0;   // all outgoing particles, X ones included
    int inclusive_count = 0;  // the X particles, 0 to 3
    double energy = 0;        // centre-of-mass energy in GeV (collisions)
    double energy_margin = 0; // incoming energy minus the outgoing masses, GeV
    std::string energy_text = "90";
    std::array<std::string, 2> parton_texts;
    std::string exclusion_text;
    int feynman_subprocesses = 0;  // lines of "menup.ch" after generation
    int squared_subprocesses = 0;  // lines of "menuq.ch" after squaring
};

// One more outgoing particle p: its multiplicity grows, or it takes the
// first free pair of the list.
void add_outgoing(ProcessData& process, int p);
// The masses of the named outgoing particles (X particles not counted)
// summed with their multiplicities, GeV.
double outgoing_mass(const ProcessData& process);

// The diagrams subsystem's state: the current process and the subprocess
// the subprocess menus stand on.
struct DiagramsState {
    ProcessData process;
    int current_subprocess = 0;
};
extern DiagramsState diagrams;

// Makes a process of plain particles (no composite beams, no X particles)
// the current one, as process input would: incoming names, outgoing names
// (repeated for identical ones), the collision energy in GeV (a decay takes
// the decaying particle's mass instead).  Names must be particles of the model.
void set_plain_process(const std::vector<std::string>& in, const std::vector<std::string>& out, double energy);
