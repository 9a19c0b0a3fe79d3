// Diagram generation and squaring of a process with no one watching, for
// the tests and benchmarks of later stages: the counts of subprocesses
// written are recorded in the process data, as the session records them.
#pragma once

#include "base/progress.h"
#include "diagrams/generation.h"
#include "diagrams/process.h"
#include "diagrams/squaring.h"

// What generation wrote; no diagrams means the process has none.
inline GenerationResult generate_unwatched(ProcessData& process) {
    StageProgress<GenerationReport> unwatched;
    const GenerationResult result = generate_diagrams(process, unwatched);
    process.feynman_subprocesses = result.subprocesses;
    return result;
}

// What squaring wrote; no squared diagrams means every diagram was deleted.
inline SquaringResult square_unwatched(ProcessData& process) {
    StageProgress<SquaringReport> unwatched;
    const SquaringResult result = square_diagrams(process, unwatched);
    process.squared_subprocesses = result.subprocesses;
    return result;
}
