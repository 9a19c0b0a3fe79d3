// The kinematic scheme on the screen: its display, the input of a new one
// decay by decay, and the "Kinematics" item that joins them.
//
// A scheme is a chain of two-body splittings.  The first splits the
// incoming particles (12, or 1 for a decay) into two clusters of outgoing
// particles; every cluster of more than one particle is split later, the
// clusters taken depth first, the first cluster of a splitting before the
// second.  The invariant mass of every cluster is an integration variable.
#pragma once

#include <vector>

#include "numeric/phase_space.h"

// The heading, "in= ... -> out1= ... out2= ..." for each decay and a
// closing line, from (x, y) down.
void show_scheme(const std::vector<KinematicDecay>& scheme, int x, int y);

// Reads a new scheme for nin incoming and nout outgoing particles, one
// line per decay from (x, y) down: the digits typed after "-> out1= " are
// the first cluster, the rest of the decaying cluster the second.  A
// cluster of two particles is split without asking, and so is the only
// splitting of a 2->2 or 1->2 process.  Esc goes back to the decay asked
// before (at the first decay it asks again).  scheme is replaced when
// every decay is given.
void edit_scheme(int nin, int nout, std::vector<KinematicDecay>& scheme, int x, int y);

// The "Kinematics" item: the current scheme of the numerical session,
// "Input new kinematics?" and, on yes, the input of a new one.
void kinematics_dialogue();
