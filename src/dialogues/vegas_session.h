// The Vegas session of the numerical session: the integrand (phase-space
// point, boost to the lab frame, squared matrix element), the menu that
// starts iterations and sets nCall and Itmx, and the protocol of the
// iterations on the screen; also the defaults every session starts from.
//
// Results are cross sections in pb for collisions and widths in GeV for
// decays, each iteration with its relative error in percent; the mean of
// several iterations is weighted by their inverse variances and comes
// with the chi-squared per degree of freedom.
#pragma once

#include <string>

#include "numeric/phase_space.h"

// Current subprocess 1 and its text, the default kinematic scheme,
// rapidity 0, both Breit-Wigner switches off.  Needs the interpreter's
// subprocess table.
void session_defaults();

// The boost along z by rapidity y of particles 1..n of the point:
// E' = E cosh y + pz sinh y, pz' = E sinh y + pz cosh y.
void to_lab_frame(PhaseSpacePoint& point, double y);

// What phase-space generation needs of the current subprocess: its
// particle masses, the energy, the current scheme.
KinematicInput kinematic_input();

// The Vegas menu for the current subprocess until Esc: 0, or a nonzero
// code with message set for the caller to show ("Can not evaluate
// constraints" 1, "Energy is too small!" -1).
int vegas_session(std::string& message);
