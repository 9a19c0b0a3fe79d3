// The exchanges of a Vegas iteration between the ranks (see vegas_exchange.h).
// Sums travel as the IEEE bits of their doubles, so that every rank adds
// exactly the same numbers.
#include "mpi/vegas_exchange.h"

#include "base/stage_error.h"

namespace {

// Written without field names, so read_sums must follow the same order. The failure text comes
// first and is empty when the points went well.
void write_sums(MessageWriter& out, const VegasProcessSums& sums, const std::string& failure) {
    out.text(failure);
    out.text(sums.pole);
    out.u64(sums.stopped);
    out.i64(sums.calls);
    out.i64(sums.passed);
    out.i64(sums.status);
    out.u64(sums.shares.size());
    for (const VegasSums& share : sums.shares) {
        out.f64(share.sum);
        out.f64(share.variance);
        out.u64(share.sum_sq.size());
        for (const std::vector<double>& bins : share.sum_sq) {
            // Each inner vector carries its own length, so they may differ in size.
            out.u64(bins.size());
            for (const double value : bins) out.f64(value);
        }
    }
    out.u64(sums.fills.size());
    for (const Histogram& histogram : sums.fills) {
        out.i64(histogram.fills);
        // The two arrays of a histogram go without a length, since read_sums takes their fixed
        // size from the type.
        for (const double value : histogram.sum) out.f64(value);
        for (const double value : histogram.sum2) out.f64(value);
    }
}

// A rank's sums, and the text of the error that ended its points.
VegasProcessSums read_sums(MessageReader& in, std::string& failure) {
    VegasProcessSums sums;
    failure = in.text();
    sums.pole = in.text();
    sums.stopped = in.u64() != 0;
    sums.calls = in.i64();
    sums.passed = in.i64();
    sums.status = static_cast<int>(in.i64());
    // A share takes at least 24 bytes: its sum, its variance and the count of its sum_sq, 8 each.
    sums.shares.resize(in.count(24));
    for (VegasSums& share : sums.shares) {
        share.sum = in.f64();
        share.variance = in.f64();
        share.sum_sq.resize(in.count(8));
        for (std::vector<double>& bins : share.sum_sq) {
            bins.resize(in.count(8));
            for (double& value : bins) value = in.f64();
        }
    }
    // The fills alone: the others' records are the same rows of the same table.
    sums.fills.resize(in.count(8 * (1 + 2 * Histogram::fine_bins)));
    for (Histogram& histogram : sums.fills) {
        histogram.fills = in.i64();
        for (double& value : histogram.sum) value = in.f64();
        for (double& value : histogram.sum2) value = in.f64();
    }
    return sums;
}

}  // namespace

// Every rank must call this together. With 4, 2 and 8 threads, rank 1 gets first = 4, rank 2 gets
// first = 6, and all get total = 14.
VegasShareLayout MpiVegasPartners::layout(unsigned threads) {
    MessageWriter out;
    out.u64(threads);
    const std::vector<Bytes> all = world_.all_gather(out.take());
    VegasShareLayout layout{0, 0};
    for (int r = 0; r < world_.size(); ++r) {
        MessageReader in(all[static_cast<std::size_t>(r)]);
        const unsigned count = static_cast<unsigned>(in.u64());
        if (r < world_.rank()) layout.first += count;
        layout.total += count;
    }
    return layout;
}

// Every rank passes its own value, but the broadcast overwrites it with rank 0's, so all go on
// with the same bits.
double MpiVegasPartners::common_base(double own) {
    MessageWriter out;
    out.f64(own);
    Bytes bytes = out.take();
    world_.broadcast(bytes);
    MessageReader in(bytes);
    return in.f64();
}

// A rank whose points failed must still call this, with its error text, or the others would wait
// in the gather for ever.
std::vector<VegasProcessSums> MpiVegasPartners::combine(const VegasProcessSums& own, const std::string& failure) {
    MessageWriter out;
    write_sums(out, own, failure);
    const std::vector<Bytes> all = world_.all_gather(out.take());
    std::vector<VegasProcessSums> job;
    for (int r = 0; r < world_.size(); ++r) {
        MessageReader in(all[static_cast<std::size_t>(r)]);
        std::string failed;
        // The rank's own sums are also read back from their message, so the vector is built the
        // same way on every rank.
        job.push_back(read_sums(in, failed));
        // Another rank's failure is thrown here, the lowest such rank first. This rank's own
        // failure is not, as the caller passed it in and already knows it.
        if (!failed.empty() && r != world_.rank())
            throw StageFailed("rank " + std::to_string(r) + ": the Vegas points failed: " + failed);
    }
    return job;
}
