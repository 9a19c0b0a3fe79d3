// The momenta of one point of phase space, in the slots that the phase-space
// variables and the kinematic scheme refer to (PhaseSpacePoint).
#pragma once

#include <vector>

#include "numeric/four_vector.h"

// The momenta of a point.  Slots are 1-based (slot 0 is unused): 1..n the
// particles, n+1 the x axis (0,1,0,0), n+2 the y axis (0,0,1,0), from n+3
// the clusters of the scheme.  Masses are those of slots 1..n, in GeV.
struct PhaseSpacePoint {
    int nin = 2;
    int n = 0;
    std::vector<FourVector> slots;
    std::vector<double> masses;  // 1-based like the slots
};
