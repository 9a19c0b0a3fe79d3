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
#include <string>

#include "base/progress.h"
#include "diagrams/process.h"

class DiagramDistributor;

// What the calculation's progress panel shows.  changed names the part that
// a report brings news of, so that the panel redraws that part alone.
struct CalculationReport {
    enum class Part {
        panel,       // the stage begins: the whole panel, with the arena's size
        counters,    // the two counts, the diagram and its subprocess
        subdiagram,  // the subdiagram being calculated
        operation,   // the step of the algebra under way
        memory,      // the arena has grown
        done,        // the stage ran to its end or was stopped between diagrams
    };
    Part changed = Part::panel;
    unsigned calculated = 0;  // diagrams calculated (a stored result or zero)
    unsigned failed = 0;      // diagrams whose calculation failed
    int diagram = 0;          // the current diagram's number in its subprocess
    std::string subprocess;   // the current subprocess's name
    int subdiagram = 0;       // the current subdiagram ...
    int subdiagrams = 0;      // ... of so many
    std::string operation;    // "Factors normalization", "Indices contraction", ...
    std::size_t arena_bytes = 0;  // the arena in use and the term tables held now
};

// Watches the stage, for tests and benchmarks: called after every diagram,
// on the thread that called calculate_all and in the diagrams' order, with
// its status, the size of the arena that held the diagram's memory (the
// arena of the thread that calculated it) while it still did, and its size
// once that memory was released.
struct CalculationObserver {
    std::function<void(int status, std::size_t arena_in_use, std::size_t arena_after)> diagram_done;
};
extern CalculationObserver calculation_observer;

// The calculation stage over tmp/csproces.tp and tmp/menuq.ch for the
// process; ends when every record has a status, or when progress asks to
// stop between diagrams.  A diagram that cannot be calculated gets the
// failed status and a warning; so does a stage whose files cannot be opened
// (then nothing is calculated).  It resumes whatever a killed run left:
// a diagram whose result the catalog holds (read_catalog) is marked
// calculated and not calculated again, one marked calculated whose result
// is not there is calculated again, and the counts of menuq.ch are made
// those of the status bytes, so that no result is lost or stored twice.
// Throws, leaving the diagram's memory released:
//   DamagedFile    menuq.ch or csproces.tp is not as squaring wrote it
//                  (check_squared_files); nothing is calculated;
//   StoppedByUser  progress asked to stop during a diagram, which keeps its
//                  status and is calculated again after a restart;
//   OutOfMemory    an allocation failed; the diagram is marked failed first;
//   DiskError      a result could not be written to the archive.
//
// With threads above 1 (0: one per core) the diagrams are calculated on so
// many worker threads, each in its own arena and symbolic state, while the
// calling thread stores the results, writes the status bytes and lines,
// talks to progress and calls calculation_observer, all in the diagrams'
// order, so that the files get the bytes of the one-thread run.  Progress
// then sees the counters of every diagram as it is stored (not the steps
// inside a diagram) and is asked to stop while the calling thread waits; a
// stop makes the workers leave their diagrams, which keep their status.  An
// error of a worker's diagram ends the stage when the diagrams before it
// are stored, as it would on one thread.
//
// With a distributor the diagrams are calculated where it hands them
// (diagram_distributor.h), and this process stores their outcomes in the
// same order; threads then only passes on to the distributor.
void calculate_all(const ProcessData& process, StageProgress<CalculationReport>& progress, unsigned threads = 1,
                   DiagramDistributor* distributor = nullptr);
