// A phase-space point for tests of the phase-space variables: a massless
// 2->2 collision at sqrt(s) = 100 GeV with the beams along z, particle 3 at
// cos(theta) = 0.8 in the xz plane (pT 30, E 50) and particle 4 back to back.
#pragma once

#include "numeric/phase_space_point.h"

inline PhaseSpacePoint scattering_point()
{
    PhaseSpacePoint point;
    point.nin = 2;
    point.n = 4;
    point.slots = {{}, {50, 0, 0, 50}, {50, 0, 0, -50}, {50, 30, 0, 40}, {50, -30, 0, -40}};
    point.masses = {0, 0, 0, 0, 0};
    return point;
}
