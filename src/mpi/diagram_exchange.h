// The symbolic stage of a cluster job.  The first process (rank 0) keeps
// the working directory: it hands the pending squared diagrams out in
// chunks, chunk c to rank c mod N, calculates its own chunks on its threads
// when it reaches them, receives the others' outcomes and stores every
// outcome in the diagrams' order through calculate_all, so that its files
// are those of a run on one machine byte for byte and stay resumable as
// they are (ChunkDistributor).  Every other rank calculates its chunks on
// its threads and sends their outcomes as each is done (serve_chunks).
// Then rank 0 sends the files of the stage to the others, which the
// numerical session reads (share_stage_files).
#pragma once

#include <cstddef>
#include <vector>

#include "calculation/diagram_distributor.h"
#include "mpi/mpi_channel.h"

class ChunkDistributor : public DiagramDistributor {
public:
    explicit ChunkDistributor(MpiWorld& world) : world_(world) {}
    void start(const std::vector<SquaredRecord>& records, const TreeShape& shape, unsigned threads) override;
    // Throws the error that ended a diagram: OutOfMemory as it was, another
    // error of a rank as StageFailed naming the rank.
    DiagramOutcome take(std::size_t k, Progress& progress) override;
    bool started() const { return started_; }

private:
    MpiWorld& world_;
    bool started_ = false;
    std::vector<SquaredRecord> records_;
    TreeShape shape_{0, 0};
    unsigned threads_ = 1;
    std::size_t chunk_size_ = 1;
    std::size_t chunk_ = 0;                // the chunk whose outcomes are held
    std::vector<DiagramOutcome> outcomes_;  // of that chunk
    bool held_ = false;
};

// On every rank but 0, beside rank 0's ChunkDistributor::start: takes the
// chunks' plan from rank 0 and calculates this rank's chunks.
void serve_chunks(MpiWorld& world, unsigned threads);

// Rank 0 sends, the others receive and write: the files in tmp/ that the
// symbolic stage left (squared diagrams, subprocess lines, catalog,
// checksums and archive).
void share_stage_files(MpiWorld& world);
