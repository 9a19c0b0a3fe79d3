// The symbolic calculation of the squared diagrams: for every squared
// diagram not calculated yet, the squared matrix element as a total factor
// times a numerator polynomial over the propagator denominators, stored in
// the results archive.
//
// Conventions: tree-level Feynman rules in 't Hooft-Feynman gauge with
// ghosts and Goldstone bosons (massive vectors without them keep the
// unitary-gauge numerator), four dimensions, metric (+,-,-,-), traces with
// Tr(1) = 1 during the algebra and the factor 4 of every fermion loop in the
// total factor, SU(3) colour.  The stored result is averaged over the spins
// and colours of the incoming particles and divided by the symmetry weight
// of identical outgoing particles; the last external momentum is written
// through the others.
#pragma once

#include <cstddef>
#include <functional>

#include "diagrams/diagram_tree.h"

// The status a calculated squared diagram gets (diagram_status::calculated
// or zero); the result of a calculated one is stored.
struct DiagramResultPlace {
    int subprocess = 0;  // line of menuq.ch
    int diagram = 0;     // position in the subprocess's block of csproces.tp
};

// Watches the stage, for tests and benchmarks: called after every diagram
// with its status, the arena's size while it still held the diagram's
// memory, and its size once that memory was released.
struct CalculationObserver {
    std::function<void(int status, std::size_t arena_in_use, std::size_t arena_after)> diagram_done;
};
extern CalculationObserver calculation_observer;

// The calculation stage over tmp/csproces.tp and tmp/menuq.ch, with its
// progress panel; ends when every record has a status, or when the user
// stops it between diagrams.  Esc during a diagram ends the session
// (stage 7, the diagram calculated again after a restart).
void calculate_all();

// Calculates one squared diagram and stores its result when it is not zero.
// Throws CalculationError when the diagram cannot be calculated correctly.
int calculate_diagram(const SquaredRecord& record, const DiagramResultPlace& place, struct ResultFiles& files);
