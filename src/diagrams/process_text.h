// Reading the texts of process input into process data, without a screen:
// the process line ("Z -> e1,E1", "p,p -> 2*x,e2,E2"), the partons of a
// composite beam, the collision energy and the diagram exclusions
// ("A,W+>1").  Names are checked against the current model's particle list.
// Each reader leaves what it read in the process data (a refused text may
// leave part of it there, as typed input always did) and returns the first
// fault it finds.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "diagrams/process.h"

// A fault in a typed text: the message shown after "Error: ", and the
// 1-based position in that text of the first character of the item at
// fault (a blank item: where it starts); 1 when the text as a whole is.
struct TextFault {
    std::string message;
    int position = 1;
    bool operator==(const TextFault&) const = default;
};
using TextCheck = std::optional<TextFault>;

// The particle a name in a process stands for: at most three characters, a
// main record (never a ghost or a tensor twin) and not restricted to the
// inside of diagrams; 0 when there is none.
int process_particle(const std::string& name);

// Asked for an incoming name of a collision that is no particle: true when
// the name stands for a composite beam, whose partons are then in record.
// beam is 0 or 1; record and partons are that beam's record and parton text
// (the previous ones on entry).
using CompositeBeam =
    std::function<bool(int beam, const std::string& name, InParticle& record, std::string& partons)>;

// The process line in process.text: the incoming part before "->" (one
// particle for a decay, two beams for a collision), the outgoing part after
// it (named particles and "n*X" for n unspecified ones).  Sets the incoming
// and outgoing lists and counts and the energy margin: a decay's at once,
// a collision's as minus the outgoing masses until read_energy.
TextCheck read_process_line(ProcessData& process, const CompositeBeam& composite);

// The name of a composite beam has at most 7 characters.
TextCheck check_composite_name(const std::string& name);
// Makes record the composite beam name; a new name forgets the partons
// typed for the old one.
void rename_composite(const std::string& name, InParticle& record, std::string& partons);
// The partons of a composite beam, comma-separated, each a process particle
// once, at most 20, kept in the order typed.
TextCheck read_partons(const std::string& text, InParticle& record);

// The collision energy in process.energy_text, GeV: a number, above the
// outgoing masses and above the masses of every pair of incoming partons.
// Sets the energy and the energy margin.
TextCheck read_energy(ProcessData& process);

// The exclusions in process.exclusion_text: particle names, each with an
// optional ">d" (d from 0 to 8).  A name alone forbids every internal line
// of the particle; ">d" allows at most d.  A particle and its antiparticle
// count together and are stored under the smaller position of the two with
// the limit d + 1 (1 without ">d"); a repeated particle keeps its first limit.
TextCheck read_exclusions(ProcessData& process);
