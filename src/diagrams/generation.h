// Diagram generation: every tree-level Feynman diagram of every subprocess of
// the process entered.  Trees grow from incoming particle 1 through the
// vertex partner lists; a collision crosses incoming particle 2 into the
// final state as its antiparticle and moves that leaf to the front of each
// tree afterwards.  A composite beam gives a subprocess per parton
// combination, X particles one per choice of the particles playing them.
// Writes tmp/proces.tp and tmp/menup.ch.
#pragma once

#include <vector>

#include "base/progress.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"

// How far generation is: the diagrams made so far, reported after every tree.
struct GenerationReport {
    long diagrams = 0;
};

// What generation wrote: subprocesses (lines of menup.ch) and diagrams
// (records of proces.tp); no diagrams means the process has none.
struct GenerationResult {
    int subprocesses = 0;
    long diagrams = 0;
};

// Writes the diagram files of process.  Past every 500 diagrams made it asks
// progress.go_on, and stops with the subprocesses finished so far on false.
// Throws DiskError when the files of tmp cannot be written.
GenerationResult generate_diagrams(const ProcessData& process, StageProgress<GenerationReport>& progress);

// The complete trees for root particle a with the outgoing list of process
// (the crossed incoming particle included), without the files: what the
// generator finds before grouping.
std::vector<DiagramTree> complete_trees(const ProcessData& process, int a, int crossed);
