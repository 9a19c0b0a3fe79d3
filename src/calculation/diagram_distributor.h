// The symbolic stage beyond the calling process: what the calculation of
// one squared diagram came to (DiagramOutcome), the interface through which
// calculate_all takes the outcomes of diagrams calculated elsewhere, for
// instance by the other processes of a cluster job (DiagramDistributor), and
// the calculation of a list of squared records on this process's threads
// without touching any file (calculate_records), which those processes run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/progress.h"
#include "calculation/archive.h"
#include "diagrams/diagram_tree.h"

// What the calculation of one diagram came to, handed from where it was
// calculated to the thread that writes the files.
struct DiagramOutcome {
    std::uint8_t status = diagram_status::kept;
    EncodedResult result;          // of a calculated diagram
    std::string failure;           // why a failed diagram failed
    std::string unknown_symbol;    // the symbol that made it fail, when that was why
    std::exception_ptr error;      // what ended the diagram (OutOfMemory, StoppedByUser, ...)
    std::size_t arena_in_use = 0;  // the arena's size while it held the diagram's memory
    std::size_t arena_after = 0;   // and once that memory was released
};

// Hands out the squared diagrams still to be calculated and gives back
// their outcomes in the diagrams' order.  calculate_all calls start once,
// before the first diagram, then take for k = 0, 1, ... in turn, and
// stores each outcome as it comes; an error thrown by take ends the stage
// as the same error of a diagram calculated in place would.  No
// unknown-symbol hook is called for such diagrams: an unknown symbol fails
// the diagram, as it does where no hook is installed.
class DiagramDistributor {
public:
    virtual ~DiagramDistributor() = default;
    // records: the pending squared records in their order; threads as
    // calculate_all was given them.
    virtual void start(const std::vector<SquaredRecord>& records, const TreeShape& shape, unsigned threads) = 0;
    virtual DiagramOutcome take(std::size_t k, Progress& progress) = 0;
};

// Calculates the records on so many threads (0: one per core) of this
// process, each diagram in its arena memory as calculate_all does, and
// returns their outcomes in the records' order.  The first outcome whose
// error is set (an allocation that failed) is the last one: the records
// after it are not calculated.  The model must be parsed.
std::vector<DiagramOutcome> calculate_records(const std::vector<SquaredRecord>& records, const TreeShape& shape,
                                              unsigned threads);
