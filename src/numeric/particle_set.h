// Sets of particle numbers 1..n of a subprocess (ParticleSet) and the
// operations on them: complement, the normal form that decides equality,
// and purity (only incoming or only outgoing particles).
#pragma once

#include <vector>

// Particle numbers; incoming particles are 1..nin, outgoing nin+1..n.
using ParticleSet = std::vector<int>;

// All numbers 1..n not in the set, ascending.
ParticleSet complement(const ParticleSet& set, int n);

// Sorted ascending; replaced by its complement when it holds more than
// half of the particles, or exactly half without particle 1.  Since
// incoming momenta count with the opposite sign of outgoing ones, a set
// and its complement have the same invariant, so equal normal forms mean
// the same invariant.
ParticleSet normal_form(ParticleSet set, int n);

// Only incoming or only outgoing particles: the summed momentum is
// timelike; a mixed set describes a momentum transfer.
bool is_pure(const ParticleSet& set, int nin);
