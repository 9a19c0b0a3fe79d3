// The one walk over the stored results that every writer runs on:
// subprocess by subprocess, the stored diagrams of the results archive with
// their squared-diagram records.  Offers for_each_result and its WalkReport.
#pragma once

#include <functional>
#include <vector>

#include "base/progress.h"
#include "calculation/archive.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/squared_diagram.h"
#include "output/writer_input.h"

// The particles of a subprocess by momentum number: incoming first, then the
// outgoing ones in increasing particle order (as the momenta are numbered).
struct SubprocessParticles {
    int subprocess = 0;
    int calculated = 0;            // calculated diagrams of the subprocess (menuq.ch)
    std::vector<int> incoming;
    std::vector<int> outgoing;
    int count() const { return static_cast<int>(incoming.size() + outgoing.size()); }
    int at(int momentum) const;    // particle of momentum number 1 .. count()
};

// One stored diagram as the writers see it.
struct DiagramResult {
    SquaredRecord record;
    SquaredDiagram diagram;
    CatalogRecord catalog;
    StoredResult result;
};

struct ResultWalk {
    std::function<void(const SubprocessParticles&)> begin_subprocess;
    std::function<void(const DiagramResult&)> per_diagram;
    std::function<void(const SubprocessParticles&)> end_subprocess;
};

// How far the walk is: diagrams gone through out of the calculated ones of
// all subprocesses (what the bar at the foot of the screen shows).
struct WalkReport {
    long done = 0;
    long total = 0;
};

// Reads tmp/catalog.tp, tmp/archive.bt, tmp/menuq.ch and tmp/csproces.tp of
// the input's process: for every subprocess with calculated diagrams,
// begin_subprocess, then per_diagram for each of its sound catalog records
// (checked against the input's parameters and process) in file order, then
// end_subprocess.  The progress hears {0, total} first and the
// count after every diagram; when it then asks to stop, the walk ends after
// closing the current subprocess.
// 1 when the walk went through, 0 when it was stopped or a file is missing.
int for_each_result(const ResultWalk& walk, const WriterInput& input, StageProgress<WalkReport>& progress);
