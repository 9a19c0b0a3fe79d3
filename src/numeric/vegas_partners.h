// Vegas beyond the calling process: the other processes of a cluster job
// that sample the boxes of every iteration beside this one.  How the
// iteration's shares are numbered over all processes (VegasShareLayout),
// what the shares of one process came to (VegasProcessSums), and the
// interface that exchanges them (VegasPartners), which a cluster program
// fills in.  Every process runs the same Vegas run with the same grid; each
// samples its shares from streams derived from one common number and the
// share's index in the job, and every process adds the sums of all shares
// in the job's order, so that every process refines its grid to the same
// edges and a job gives what one process with as many threads gives.
#pragma once

#include <string>
#include <vector>

#include "numeric/distributions.h"
#include "numeric/vegas.h"

// This process's shares among the job's: share first + t is its thread t.
struct VegasShareLayout {
    unsigned first = 0;
    unsigned total = 1;  // the shares of all processes
};

// What the shares of one process came to in one iteration.
struct VegasProcessSums {
    std::vector<VegasSums> shares;  // its shares' sums, in share order
    long calls = 0;                 // points sampled
    long passed = 0;                // of them inside the phase space and the cuts
    int status = 0;                 // the bitwise or of the evaluation codes met
    std::vector<Histogram> fills;   // the distributions filled by its points alone
    bool stopped = false;           // its watcher asked to stop
    std::string pole;               // the text of a pole without width met, empty when none
};

class VegasPartners {
public:
    virtual ~VegasPartners() = default;
    // At the start of every run, on every process, with its thread count.
    virtual VegasShareLayout layout(unsigned threads) = 0;
    // Once per iteration on every process: the number the streams of the
    // iteration derive from, the first process's own.
    virtual double common_base(double own) = 0;
    // Once per iteration on every process: the sums of every process in
    // the job's order, this one's among them.  failure is the text of an
    // error other than a pole that ended this process's points (empty when
    // none); when another process gives one, throws StageFailed naming it.
    virtual std::vector<VegasProcessSums> combine(const VegasProcessSums& own, const std::string& failure) = 0;
};
