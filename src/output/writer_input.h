// What every code writer takes from the session: the process (its text, its
// energy and its particle counts) and the model's parameters.  Offers
// WriterInput.
#pragma once

#include <vector>

#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"
#include "model/parameters.h"

struct WriterInput {
    const ProcessData& process;
    const std::vector<Parameter>& parameters;  // entry 0 unused, as in the model

    TreeShape shape() const { return {process.incoming, process.outgoing_count}; }
    int particles() const { return process.incoming + process.outgoing_count; }
};
