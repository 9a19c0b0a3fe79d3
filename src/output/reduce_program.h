// The REDUCE program: for every squared diagram, a file for the REDUCE
// computer-algebra system that repeats the symbolic calculation with
// REDUCE's own vectors, Dirac traces and indices, and the short overview of
// a squared diagram's ghost and Goldstone subdiagrams that the browser
// shows as "Ghosts".  Offers ReduceProgramReport, write_reduce_program,
// GhostView and write_ghost_view.
//
// The program follows the calculation step by step: the same subdiagrams,
// vertices, fermion loops (traced with "Spur" after the loop's vertices and
// the vertices attached to it are multiplied up) and the same order of
// index contraction.  A massive vector line without gauge enters as
// g - p p / M^2, each index replaced by p / M ("where") in one of the terms.
// The file leaves three REDUCE variables: the squared diagram is
// totFactor_ * numerator_ / denominator_, the denominator a product of
// propDen(p, M, W), whose meaning (such as M^2 - p.p) the user gives.  Each
// trace is multiplied by -4: the closed loop's sign and the trace of the
// unit matrix, as the calculation takes traces with Tr(1) = 1.
#pragma once

#include <string>

#include "base/progress.h"
#include "diagrams/process.h"

// What the panel of the REDUCE program shows.
struct ReduceProgramReport {
    enum class Part {
        panel,        // the run begins
        diagram,      // a file is begun: its diagram's number
        subdiagrams,  // the number of subdiagrams of the current diagram
        written,      // a file is complete
        done,         // the run ended or was stopped
    };
    Part changed = Part::panel;
    unsigned written = 0;  // files written
    int diagram = 0;       // the current diagram's number in its subprocess
    int subdiagrams = 0;
};

// Writes results/p<s>_<d>.red for every squared diagram d of every
// subprocess s of tmp/menuq.ch and tmp/csproces.tp, deleted diagrams
// skipped (the others keep their numbers).  Each file is renamed into
// place when it is complete; progress is asked after every file whether to
// stop.  1 when every file was written, 0 when stopped (the files written
// until then stay).  Throws:
//   DamagedFile  the squared-diagram files are not as squaring wrote them;
//   DiskError    a file could not be created or written (it is not left);
//   StageFailed  a vertex's Lorentz part cannot be written as REDUCE text,
//                or the diagram cannot be prepared (what() says which).
int write_reduce_program(const ProcessData& process, StageProgress<ReduceProgramReport>& progress);

// What the overview found.
enum class GhostView {
    written,     // the subdiagrams are listed
    zero_colour, // the colour factor vanishes
    absent,      // no subdiagram exists: the squared diagram vanishes
};

// Writes to path, for record number record (0-based) of tmp/csproces.tp,
// the overview: the factors, the number of subdiagrams and for each its
// picture, the Lagrangian vertices it takes (with the ghost and Goldstone
// fields in place of gauge bosons) and its sign.  The caller marks a
// diagram found absent as calculated with a zero result.  Throws
// DamagedFile when the record cannot be read or is not one squaring could
// write, DiskError when path cannot be written, StageFailed as
// write_reduce_program.
GhostView write_ghost_view(const ProcessData& process, long record, const std::string& path);
