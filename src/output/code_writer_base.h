// What the writers of compiled code (C and Fortran) share: the parameters in
// the order of their slots (va[k] / A(k)), the subprocesses with their
// particles and mass slots, the distinct denominators of each subprocess
// through tmp/den.inf, and the walk that writes one denominator file per
// subprocess and the files of every stored diagram under a panel.
// Offers CodeOutputReport, ParameterSlots, SubprocessInfo, DiagramDenominators,
// CodeFileHooks and write_code_files, with their readers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "calculation/archive.h"
#include "model/parameters.h"
#include "output/result_walk.h"
#include "output/writer_input.h"

// How far a code writer is, as its panel shows it: the process, the stored
// diagrams of the calculated subprocesses and the one about to be written
// (0 before the first).
struct CodeOutputReport {
    std::string process;
    unsigned total = 0;
    unsigned current = 0;
};

// A format with one integer, e.g. numbered("cf%d.c", 3).
std::string numbered(const char* format, int k);

// The parameters in the order of their slots (the name table numbers every
// parameter): independent ones first, then the dependent ones.
struct ParameterSlots {
    std::vector<std::size_t> order;  // order[n - 1] is the parameter of slot n
    int independent = 0;
    int total() const { return static_cast<int>(order.size()); }
};
ParameterSlots parameter_slots(const std::vector<Parameter>& parameters);
// The slot of a parameter position, 0 for none.
int slot_index(const ParameterSlots& slots, int parameter);

// A subprocess as the service files describe it.
struct SubprocessInfo {
    int number = 0;
    std::vector<std::string> names;  // momentum order, cut to 3 characters
    std::vector<int> masses;         // slot of each particle's mass, 0 when massless
    int calculated = 0;
    int stored = 0;                  // catalog records
};
// The subprocess lines of tmp/menuq.ch with their particles (the line's name
// is the subprocess in momentum order) and the count of their stored diagrams.
std::vector<SubprocessInfo> read_subprocesses(const std::vector<CatalogEntry>& catalog, const ParameterSlots& slots);

// The sound records of tmp/catalog.tp; nothing when the catalog or the
// archive is missing.
std::optional<std::vector<CatalogEntry>> read_results_catalog(const WriterInput& input);

// Grouping threshold: the scalar products and the last parameter (the two
// last when the last is "GG") are the main symbols.
int grouping_threshold(const std::vector<Parameter>& parameters);

// One record of tmp/den.inf: the denominators of one stored diagram.
struct DiagramDenominators {
    struct Entry {
        int width = 0, power = 1, number = 0;
    };
    std::vector<Entry> entries;
};

// What a writer writes per subprocess and per stored diagram; both open,
// write and finish their files themselves.
struct CodeFileHooks {
    // The denominator file of a subprocess, its distinct denominators just collected.
    std::function<void(const SubprocessParticles&, const SubprocessDenominators&)> subprocess;
    // The files of stored diagram n (numbered from 1 over all subprocesses),
    // with its den.inf record and the denominators of its subprocess.
    std::function<void(int n, const DiagramResult&, const DiagramDenominators&, const SubprocessDenominators&)> diagram;
};

// The walk over the stored results with tmp/den.inf written for each
// subprocess as it begins (a link placed at its name is refused, DiskError)
// and removed as it ends.  The panel hears {process, total, 0} first and the
// diagram number before each diagram is written, and is asked before each
// whether to stop.  True when every diagram was written.
bool write_code_files(const CodeFileHooks& hooks, const std::vector<SubprocessInfo>& subprocesses,
                      const WriterInput& input, StageProgress<CodeOutputReport>& panel,
                      StageProgress<WalkReport>& progress);
