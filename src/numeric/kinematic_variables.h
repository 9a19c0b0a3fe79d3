// The phase-space variables in which cuts and distributions are
// expressed: a code letter from "ACEJMPSTUY" with particle numbers
// (PhaseSpaceVariable), their text syntax (parse_variable), display name
// and unit (variable_name) and value at a point (variable_value).
#pragma once

#include <string>
#include <string_view>

#include "numeric/particle_set.h"
#include "numeric/phase_space_point.h"

// code: A angle between two particles in degrees, C its cosine, E sum of
// energies, J distance sqrt(d_eta^2 + d_phi^2) in pseudorapidity and
// azimuth (radians), M invariant mass, P cosine in the pair's rest frame
// between the first particle and the pair's direction of flight, S
// invariant mass squared, T transverse momentum of the sum, U user
// function, Y rapidity of the sum.  Angles, rapidities and transverse
// momenta refer to the frame of the point's momenta.
struct PhaseSpaceVariable {
    char code = 0;
    ParticleSet set;            // in the order written
    std::string user_function;  // code U only: its name, 1 to 5 characters
};

// Reads "code digits" (leading blanks skipped, the code in either case,
// one digit per particle 1..n without repetition, only blanks after) or
// "U name".  False when the text breaks the syntax or the particle rules
// of the code for a subprocess with nin incoming particles of n.
bool parse_variable(std::string_view text, int nin, int n, PhaseSpaceVariable& variable);

// The display name, such as "Mass{p3+p4}", and the unit ("GeV", "GeV^2",
// "Deg" or none).
void variable_name(const PhaseSpaceVariable& variable, std::string& name, std::string& unit);

// The value from the momenta of the point.  For M and S the momenta of
// the set are summed with + for outgoing and - for incoming particles.
// No user function exists: U throws NumericFailure with status 10 and
// " User function U<name> not defined".
double variable_value(const PhaseSpacePoint& point, const PhaseSpaceVariable& variable);
