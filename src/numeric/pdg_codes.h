// The particle numbers of the Particle Data Group's numbering scheme for
// the particle names of the delivered models (pdg_code), which event files
// identify particles by.  The model tables carry no such number: a
// particle a user adds to a model under a name of their own has none here.
#pragma once

#include <string_view>

// The number of the particle named so in the delivered models (negative
// for antiparticles: "E1", the positron, is -11), or 0 for another name.
int pdg_code(std::string_view name);
