// The Vegas partners of a cluster job over MPI: every rank runs the same
// Vegas run, the layout of the shares gathered from every rank's thread
// count, rank 0's number broadcast for the streams of an iteration, and
// every rank's sums gathered on every rank in rank order (MpiVegasPartners).
#pragma once

#include "mpi/mpi_channel.h"
#include "numeric/vegas_partners.h"

class MpiVegasPartners : public VegasPartners {
public:
    explicit MpiVegasPartners(MpiWorld& world) : world_(world) {}
    VegasShareLayout layout(unsigned threads) override;
    double common_base(double own) override;
    std::vector<VegasProcessSums> combine(const VegasProcessSums& own, const std::string& failure) override;

private:
    MpiWorld& world_;
};
