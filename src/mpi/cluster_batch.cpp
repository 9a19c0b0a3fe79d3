// The symbolic stage of one process of a cluster job (see cluster_batch.h).
#include "mpi/cluster_batch.h"

#include "mpi/diagram_exchange.h"

void MpiBatchPartners::calculate(const ProcessData& process, StageProgress<CalculationReport>& progress,
                                 unsigned threads) {
    if (world_.rank() == 0) {
        ChunkDistributor distributor(world_);
        calculate_all(process, progress, threads, &distributor);
        // A stage whose files could not be opened hands out nothing; the
        // others still wait for the plan.
        if (!distributor.started()) distributor.start({}, {process.incoming, process.outgoing_count}, threads);
    } else {
        serve_chunks(world_, threads);
    }
    share_stage_files(world_);
}
