// The checked MPI calls and the message fields (see mpi_channel.h).
#include "mpi/mpi_channel.h"

#include <climits>
#include <algorithm>

namespace {

// MPI takes its counts as int; a larger size would be changed by the cast, so it is refused first.
int checked_count(std::size_t size, const std::string& call) {
    if (size > static_cast<std::size_t>(INT_MAX)) throw MpiFailure(call + ": a message beyond 2 GB");
    return static_cast<int>(size);
}

// Builds the call name used in error messages, such as "MPI_Recv from rank 2".
std::string peer(const char* call, const char* direction, int rank) {
    return std::string(call) + " " + direction + " rank " + std::to_string(rank);
}

}  // namespace

void check_mpi(int code, const std::string& call) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    // If MPI has no text for the code, the length is set to 0 so that the unfilled buffer is not
    // read.
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS) length = 0;
    throw MpiFailure(call + ": " + std::string(text, static_cast<std::size_t>(length)));
}

MpiWorld::MpiWorld() {
    // This comes first because the default handler ends the job on an error; the calls after it
    // could then never hand a code to check_mpi.
    check_mpi(MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
    check_mpi(MPI_Comm_rank(MPI_COMM_WORLD, &rank_), "MPI_Comm_rank");
    check_mpi(MPI_Comm_size(MPI_COMM_WORLD, &size_), "MPI_Comm_size");
}

// Blocking: it may not return before the other rank receives. start_send is the form that does not
// wait.
void MpiWorld::send(int to, int tag, const Bytes& bytes) {
    const std::string call = peer("MPI_Send", "to", to);
    check_mpi(MPI_Send(bytes.data(), checked_count(bytes.size(), call), MPI_BYTE, to, tag, MPI_COMM_WORLD), call);
}

void MpiWorld::start_send(int to, int tag, Bytes bytes) {
    const std::string call = peer("MPI_Isend", "to", to);
    // MPI reads the buffer after this function has returned. A list does not move its elements as
    // it grows, so further sends leave this one's bytes in place.
    const Bytes& kept = pending_bytes_.emplace_back(std::move(bytes));
    MPI_Request request = MPI_REQUEST_NULL;
    check_mpi(MPI_Isend(kept.data(), checked_count(kept.size(), call), MPI_BYTE, to, tag, MPI_COMM_WORLD, &request),
              call);
    // Recorded only once the send has started, so finish_sends waits for real requests alone.
    pending_.push_back(request);
}

void MpiWorld::finish_sends() {
    if (!pending_.empty())
        check_mpi(MPI_Waitall(static_cast<int>(pending_.size()), pending_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
    // Requests and bytes are dropped only after the wait has succeeded, since until then MPI may
    // still read the buffers.
    pending_.clear();
    pending_bytes_.clear();
}

Bytes MpiWorld::receive(int from, int tag) {
    const std::string call = peer("MPI_Recv", "from", from);
    MPI_Status status;
    // The probe waits for a message without taking it, which gives its length before the buffer is
    // made. The receive then gets the same message, because MPI keeps the order for one sender and
    // tag and only one thread calls MPI.
    check_mpi(MPI_Probe(from, tag, MPI_COMM_WORLD, &status), peer("MPI_Probe", "of", from));
    int count = 0;
    check_mpi(MPI_Get_count(&status, MPI_BYTE, &count), call);
    Bytes bytes(static_cast<std::size_t>(count));
    check_mpi(MPI_Recv(bytes.data(), count, MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE), call);
    return bytes;
}

void MpiWorld::broadcast(Bytes& bytes, int root) {
    std::uint64_t size = bytes.size();
    // The size goes first, since the other ranks don't know how much to expect. All ranks must
    // therefore make both calls, even for an empty message.
    check_mpi(MPI_Bcast(&size, 1, MPI_UINT64_T, root, MPI_COMM_WORLD), "MPI_Bcast of a size");
    // Changes nothing on the root; elsewhere it replaces whatever length the caller's bytes had.
    bytes.resize(size);
    check_mpi(MPI_Bcast(bytes.data(), checked_count(bytes.size(), "MPI_Bcast"), MPI_BYTE, root, MPI_COMM_WORLD),
              "MPI_Bcast");
}

std::vector<Bytes> MpiWorld::all_gather(const Bytes& own) {
    int own_size = checked_count(own.size(), "MPI_Allgather");
    std::vector<int> sizes(static_cast<std::size_t>(size_));
    // The lengths are exchanged first, because each rank needs all of them to place the pieces.
    // Sizes 3, 0 and 5 give offsets 0, 3 and 3 and a total of 8.
    check_mpi(MPI_Allgather(&own_size, 1, MPI_INT, sizes.data(), 1, MPI_INT, MPI_COMM_WORLD), "MPI_Allgather");
    std::vector<int> offsets(sizes.size());
    std::size_t total = 0;
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        offsets[r] = checked_count(total, "MPI_Allgatherv");
        total += static_cast<std::size_t>(sizes[r]);
    }
    Bytes all(total);
    // The loop checks only where each piece starts; this also covers the end of the last one. All
    // ranks have the same sizes, so they all fail here or none does.
    checked_count(total, "MPI_Allgatherv");
    check_mpi(MPI_Allgatherv(own.data(), own_size, MPI_BYTE, all.data(), sizes.data(), offsets.data(), MPI_BYTE,
                             MPI_COMM_WORLD),
              "MPI_Allgatherv");
    std::vector<Bytes> each;
    for (std::size_t r = 0; r < sizes.size(); ++r)
        each.emplace_back(all.begin() + offsets[r], all.begin() + offsets[r] + sizes[r]);
    return each;
}

// --- Message fields ------------------------------------------------------------

void MessageWriter::u64(std::uint64_t value) {
    const std::size_t at = bytes_.size();
    // put_uint writes into bytes that already exist, so the message grows by the 8 bytes first.
    bytes_.resize(at + 8);
    put_uint(bytes_, at, value, 8);
}

void MessageWriter::f64(double value) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 8);
    put_double(bytes_, at, value);
}

void MessageWriter::text(const std::string& value) {
    // The length goes in front, so the text may hold any byte, including zero, and needs no end
    // mark.
    u64(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void MessageWriter::bytes(const Bytes& value) {
    u64(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void MessageReader::need(std::size_t length) const {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + length could
    // overflow for a huge length.
    if (length > bytes_.size() - at_) throw MpiFailure("a message of another process ends early");
}

std::uint64_t MessageReader::u64() {
    need(8);
    const std::uint64_t value = get_uint(bytes_, at_, 8);
    at_ += 8;
    return value;
}

double MessageReader::f64() {
    need(8);
    const double value = get_double(bytes_, at_);
    at_ += 8;
    return value;
}

std::string MessageReader::text() {
    // count(1) has already checked that this many bytes are left, so the copy stays inside the
    // message.
    const std::size_t length = count(1);
    std::string value(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + length));
    at_ += length;
    return value;
}

Bytes MessageReader::bytes() {
    const std::size_t length = count(1);
    Bytes value(bytes_.begin() + static_cast<long>(at_), bytes_.begin() + static_cast<long>(at_ + length));
    at_ += length;
    return value;
}

std::size_t MessageReader::count(std::size_t item_bytes) {
    const std::uint64_t n = u64();
    // Dividing what is left avoids an overflow of n * item_bytes. With 100 bytes left and items of
    // 24, at most 4 are accepted. Callers can thus size a vector by the result without a damaged
    // count asking for huge memory.
    if (n > (bytes_.size() - at_) / std::max<std::size_t>(item_bytes, 1)) throw MpiFailure("a message of another process ends early");
    return static_cast<std::size_t>(n);
}
