// The "QCD scale" menu of the numerical session: Lambda for six flavours,
// the scale of the running strong coupling (a constant, or the invariant
// mass of a set of particles at every point), the plot of alpha_s, and the
// choice of the alpha_s of a beam's LHAPDF6 set in place of Lambda6's.
#pragma once

// The menu at (52, 8) until Esc; its title shows alpha_s at the constant
// scale (none with a running scale).
void qcd_menu();
