// A batch run as one process of a cluster job (MpiBatchPartners): the
// symbolic stage shared out in chunks (diagram_exchange.h) and the Vegas
// runs shared out in boxes (vegas_exchange.h).
#pragma once

#include "mpi/mpi_channel.h"
#include "mpi/vegas_exchange.h"
#include "session/batch_run.h"

class MpiBatchPartners : public BatchPartners {
public:
    explicit MpiBatchPartners(MpiWorld& world) : world_(world), vegas_(world) {}
    // Rank 0 calculates and stores through calculate_all, the others
    // calculate their chunks; then every rank has rank 0's files.
    void calculate(const ProcessData& process, StageProgress<CalculationReport>& progress, unsigned threads) override;
    VegasPartners* vegas() override { return &vegas_; }

private:
    MpiWorld& world_;
    MpiVegasPartners vegas_;
};
