// The dialogue state of the numerical session, in one place: the current
// subprocess, the kinematic scheme, the rapidity of the beams and the Vegas
// settings.  (The Breit-Wigner switches belong to the interpreter, which
// applies them: interpreter.widths.)
//
// The subprocess, scheme, rapidity and switches go back to their defaults
// (session_defaults) at every entry into the session; nCall and Itmx keep
// what the user set for the whole program run.
#pragma once

#include <string>
#include <vector>

#include "numeric/phase_space.h"

struct NumericSessionState {
    int subprocess = 1;           // 1..S of the interpreter's subprocess table
    int menu_position = 1;        // the item the main menu stands on
    std::string subprocess_text;  // "e1, E1 -> e2, E2" of the current subprocess
    std::vector<KinematicDecay> scheme;
    // Rapidity of the centre-of-mass frame in the lab frame: beam 1 moves
    // along +z, so y > 0 when beam 1 carries the larger momentum.
    double rapidity = 0;
    long ncall = 10000;             // Vegas calls per iteration
    int itmx = 5;                   // Vegas iterations per start
};
extern NumericSessionState numeric_session;
