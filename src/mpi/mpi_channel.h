// The MPI calls of quorvel-mpi, all on the world communicator with errors
// returned rather than the job aborted, each checked: a call that fails
// throws MpiFailure naming the call and the rank it was talking to.  Also
// the messages they carry: bytes written and read field by field in the
// little-endian form of base/records.h (MessageWriter, MessageReader), so
// that the processes of a job agree on every value to the last bit.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <mpi.h>

#include "base/records.h"
#include "base/stage_error.h"

// A stage error, so that a batch run ends through it with its message.
class MpiFailure : public StageFailed {
public:
    using StageFailed::StageFailed;
};

// Message tags of the point-to-point messages.
namespace mpi_tag {
inline constexpr int diagram_chunk = 1;  // the outcomes of one chunk of squared diagrams
}  // namespace mpi_tag

class MpiWorld {
public:
    // After MPI_Init: sets MPI_ERRORS_RETURN on the world communicator.
    MpiWorld();
    int rank() const { return rank_; }
    int size() const { return size_; }

    void send(int to, int tag, const Bytes& bytes);
    // Sends without waiting; the bytes are kept until finish_sends.
    void start_send(int to, int tag, Bytes bytes);
    void finish_sends();
    Bytes receive(int from, int tag);
    // The root's bytes on every process.
    void broadcast(Bytes& bytes, int root = 0);
    // Every process's bytes, in rank order, on every process.
    std::vector<Bytes> all_gather(const Bytes& own);

private:
    int rank_ = 0;
    int size_ = 1;
    std::list<Bytes> pending_bytes_;
    std::vector<MPI_Request> pending_;
};

// Throws MpiFailure for an MPI error code: "MPI_Recv from rank 2: <MPI's text>".
void check_mpi(int code, const std::string& call);

class MessageWriter {
public:
    void u64(std::uint64_t value);
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void f64(double value);
    void text(const std::string& value);
    void bytes(const Bytes& value);
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads what a MessageWriter wrote; a message that ends early, or a count
// beyond what is left of it, throws MpiFailure.
class MessageReader {
public:
    explicit MessageReader(const Bytes& bytes) : bytes_(bytes) {}
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64();
    std::string text();
    Bytes bytes();
    // A count of items of at least item_bytes each that the rest can hold.
    std::size_t count(std::size_t item_bytes);
    bool at_end() const { return at_ == bytes_.size(); }

private:
    void need(std::size_t length) const;
    const Bytes& bytes_;
    std::size_t at_ = 0;
};
