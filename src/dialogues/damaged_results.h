// What the dialogues say about stored results that fail their check:
// boxes naming the file, and the offer to calculate the damaged diagrams
// again.  Offers offer_recalculation.
#pragma once

#include <vector>

#include "diagrams/process.h"
#include "model/parameters.h"

// Checks the stored results of the process with this model.  Sound
// results show nothing.  Doubled records, and records of no squared
// diagram, are told in a box (the readers use each diagram once and leave
// those out); calculated diagrams without a sound record are told and the
// user is asked whether to calculate them again.  True when they were
// marked for the symbolic calculation, so that the caller uses no results
// until they are calculated.
bool offer_recalculation(const ProcessData& process, const std::vector<Parameter>& parameters);
