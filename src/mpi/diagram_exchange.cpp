// Chunks of squared diagrams handed out over the ranks and their outcomes
// gathered in order (see diagram_exchange.h).
#include "mpi/diagram_exchange.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/work_paths.h"

namespace {

// Chunks of a few diagrams per thread: small enough that the ranks finish
// close together, large enough that every thread of a rank is busy.
constexpr std::size_t diagrams_per_thread = 4;

// What ended a diagram, as it travels: nothing, an allocation that failed,
// another error.
enum class ErrorKind : std::uint64_t { none = 0, out_of_memory = 1, other = 2 };

// An exception_ptr can't be inspected directly, so the error is rethrown to find its type. What
// follows the kind depends on it: nothing for none, a byte count for out_of_memory, a text for
// other. read_error reads by the same scheme, so the two must change together.
void write_error(MessageWriter& out, const std::exception_ptr& error) {
    if (!error) {
        out.u64(static_cast<std::uint64_t>(ErrorKind::none));
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const OutOfMemory& memory) {
        // This handler stands before the broader ones so that the byte count of the failed
        // allocation travels too.
        out.u64(static_cast<std::uint64_t>(ErrorKind::out_of_memory));
        out.u64(memory.bytes);
    } catch (const std::bad_alloc&) {
        out.u64(static_cast<std::uint64_t>(ErrorKind::out_of_memory));
        // A plain bad_alloc knows no size, but read_error expects a number after this kind, so 0
        // fills the field.
        out.u64(0);
    } catch (const std::exception& other) {
        out.u64(static_cast<std::uint64_t>(ErrorKind::other));
        out.text(other.what());
    } catch (...) {
        out.u64(static_cast<std::uint64_t>(ErrorKind::other));
        out.text("an unknown error");
    }
}

// An allocation failure is rebuilt as OutOfMemory with its byte count, so rank 0 can catch it like
// one of its own. Any other error keeps only its text and becomes a StageFailed that names the
// rank; its original type is lost.
std::exception_ptr read_error(MessageReader& in, int rank) {
    switch (static_cast<ErrorKind>(in.u64())) {
    case ErrorKind::none: return nullptr;
    case ErrorKind::out_of_memory: return std::make_exception_ptr(OutOfMemory(static_cast<std::size_t>(in.u64())));
    case ErrorKind::other:
        return std::make_exception_ptr(StageFailed("rank " + std::to_string(rank) + ": " + in.text()));
    }
    // Reached when the number matches no enumerator. How many bytes belong to such an error is
    // unknown, so reading cannot go on.
    throw MpiFailure("rank " + std::to_string(rank) + " sent an error of no known kind");
}

// The fields carry no names or tags: their order here is the format, and decode_outcomes must read
// them in the same order.
Bytes encode_outcomes(const std::vector<DiagramOutcome>& outcomes) {
    MessageWriter out;
    out.u64(outcomes.size());
    for (const DiagramOutcome& outcome : outcomes) {
        out.u64(outcome.status);
        out.bytes(outcome.result.parts);
        out.u64(outcome.result.numerator_part);
        out.u64(outcome.result.denominator_part);
        out.text(outcome.failure);
        out.text(outcome.unknown_symbol);
        out.u64(outcome.arena_in_use);
        out.u64(outcome.arena_after);
        write_error(out, outcome.error);
    }
    return out.take();
}

std::vector<DiagramOutcome> decode_outcomes(const Bytes& bytes, int rank) {
    MessageReader in(bytes);
    // Every outcome takes at least 8 bytes, so count(8) limits the vector by the length of the
    // message before anything is allocated.
    std::vector<DiagramOutcome> outcomes(in.count(8));
    for (DiagramOutcome& outcome : outcomes) {
        outcome.status = static_cast<std::uint8_t>(in.u64());
        outcome.result.parts = in.bytes();
        outcome.result.numerator_part = static_cast<std::size_t>(in.u64());
        outcome.result.denominator_part = static_cast<std::size_t>(in.u64());
        outcome.failure = in.text();
        outcome.unknown_symbol = in.text();
        outcome.arena_in_use = static_cast<std::size_t>(in.u64());
        outcome.arena_after = static_cast<std::size_t>(in.u64());
        outcome.error = read_error(in, rank);
        // Both values are positions within parts, and one equal to its size still passes. The test
        // stands here because later code would have only the numbers to go by.
        if (outcome.result.numerator_part > outcome.result.parts.size() ||
            outcome.result.denominator_part > outcome.result.parts.size())
            throw MpiFailure("rank " + std::to_string(rank) + " sent a result whose parts do not lie in it");
    }
    // Bytes left over mean that writer and reader disagree about the fields, so the values already
    // read cannot be relied on either.
    if (!in.at_end()) throw MpiFailure("rank " + std::to_string(rank) + " sent more than the outcomes of a chunk");
    return outcomes;
}

// Chunk c of the records: records c * size .. (c + 1) * size - 1.
std::vector<SquaredRecord> chunk_of(const std::vector<SquaredRecord>& records, std::size_t size, std::size_t c) {
    // The last chunk may be shorter: with 10 records and size 4, chunk 2 holds records 8 and 9.
    const std::size_t first = c * size, last = std::min(records.size(), first + size);
    return {records.begin() + static_cast<long>(first), records.begin() + static_cast<long>(last)};
}

// The plan every rank follows: the shape, the chunk size and the records.
struct ChunkPlan {
    TreeShape shape{0, 0};
    std::size_t chunk_size = 1;
    std::vector<SquaredRecord> records;

    // Rounds up, so a partial chunk counts: 10 records in chunks of 4 give 13 / 4 = 3. No records
    // give 0 chunks. chunk_size must not be 0.
    std::size_t chunks() const { return (records.size() + chunk_size - 1) / chunk_size; }
};

Bytes encode_plan(const ChunkPlan& plan) {
    MessageWriter out;
    out.i64(plan.shape.incoming);
    out.i64(plan.shape.outgoing);
    out.u64(plan.chunk_size);
    out.u64(plan.records.size());
    for (const SquaredRecord& record : plan.records) out.bytes(record.encode());
    return out.take();
}

ChunkPlan decode_plan(const Bytes& bytes) {
    MessageReader in(bytes);
    ChunkPlan plan;
    plan.shape.incoming = static_cast<int>(in.i64());
    plan.shape.outgoing = static_cast<int>(in.i64());
    // At least 1, because chunks() divides by it.
    plan.chunk_size = std::max<std::size_t>(1, static_cast<std::size_t>(in.u64()));
    // Each record is written as an 8-byte length and then its encoded bytes, hence the minimum
    // size of an item.
    const std::size_t count = in.count(8 + SquaredRecord::size);
    for (std::size_t k = 0; k < count; ++k) {
        const Bytes record = in.bytes();
        if (record.size() != SquaredRecord::size) throw MpiFailure("rank 0 sent a squared record of another size");
        plan.records.push_back(SquaredRecord::decode(record));
    }
    return plan;
}

// Round robin: with 3 ranks, rank 0 owns chunks 0, 3, 6 and rank 1 owns 1, 4, 7. take and
// serve_chunks both use this rule, so no message has to say whose chunk is whose.
int owner(std::size_t chunk, int ranks) { return static_cast<int>(chunk % static_cast<std::size_t>(ranks)); }

}  // namespace

// The broadcast pairs with the first one in serve_chunks, so it must happen exactly once per
// stage, even with no records. The records are also kept here, since take cuts rank 0's own chunks
// from them later.
void ChunkDistributor::start(const std::vector<SquaredRecord>& records, const TreeShape& shape, unsigned threads) {
    started_ = true;
    records_ = records;
    shape_ = shape;
    threads_ = threads;
    // A thread count of 0 means as many as the hardware reports, and that report may itself be 0,
    // hence the minimum of 1. With 8 threads a chunk has 4 * 8 = 32 diagrams.
    const unsigned per_rank = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    chunk_size_ = diagrams_per_thread * per_rank;
    Bytes plan = encode_plan({shape, chunk_size_, records});
    world_.broadcast(plan);
}

// Only one chunk is held at a time, so k must rise through the records without leaving out a whole
// chunk. Messages from one rank share a tag and arrive in the order sent; a skipped chunk would
// leave its message to be taken for the next one. With chunks of 32 and 3 ranks, k = 70 is entry 6
// of chunk 2, received from rank 2.
DiagramOutcome ChunkDistributor::take(std::size_t k, Progress&) {
    const std::size_t c = k / chunk_size_;
    if (!held_ || chunk_ != c) {
        const int from = owner(c, world_.size());
        outcomes_ = from == 0 ? calculate_records(chunk_of(records_, chunk_size_, c), shape_, threads_)
                              : decode_outcomes(world_.receive(from, mpi_tag::diagram_chunk), from);
        chunk_ = c;
        held_ = true;
    }
    const std::size_t at = k - c * chunk_size_;
    if (at >= outcomes_.size())
        throw StageFailed("rank " + std::to_string(owner(c, world_.size())) + " sent too few outcomes of its chunk");
    // The outcome is moved out of the held chunk, so each k can be taken only once.
    DiagramOutcome outcome = std::move(outcomes_[at]);
    // Thrown only when its own diagram is asked for, so the outcomes before it in the chunk have
    // already been handed over.
    if (outcome.error) std::rethrow_exception(outcome.error);
    return outcome;
}

void serve_chunks(MpiWorld& world, unsigned threads) {
    Bytes bytes;
    world.broadcast(bytes);
    const ChunkPlan plan = decode_plan(bytes);
    // Ascending order matters: take receives the chunks of a rank in this order. An empty plan has
    // no chunks and the loop does not run.
    for (std::size_t c = 0; c < plan.chunks(); ++c) {
        if (owner(c, world.size()) != world.rank()) continue;
        const std::vector<DiagramOutcome> outcomes = calculate_records(chunk_of(plan.records, plan.chunk_size, c), plan.shape, threads);
        // Sent without waiting, so this rank can start its next chunk while rank 0 is still busy
        // with another.
        world.start_send(0, mpi_tag::diagram_chunk, encode_outcomes(outcomes));
        // An error ends the stage on rank 0 at this diagram: nothing after it is needed.
        if (!outcomes.empty() && outcomes.back().error) break;
    }
    // The encoded outcomes must stay in memory until MPI is done with them, so the function does
    // not return earlier.
    world.finish_sends();
}

namespace {

// The names are not sent: both sides walk this list, and its order alone tells which bytes belong
// to which file.
constexpr const char* stage_files[] = {"csproces.tp", "menuq.ch", "catalog.tp", "catalog.sum", "archive.bt"};

Bytes file_bytes(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened travels as an empty field, just like a file of no length.
    if (!file) return bytes;
    unsigned char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

}  // namespace

// Every rank must call this, after the broadcast of the plan, because broadcasts are matched by
// their order alone.
void share_stage_files(MpiWorld& world) {
    Bytes bundle;
    if (world.rank() == 0) {
        MessageWriter out;
        for (const char* name : stage_files) out.bytes(file_bytes(tmp_file(name)));
        bundle = out.take();
    }
    world.broadcast(bundle);
    if (world.rank() == 0) return;
    MessageReader in(bundle);
    for (const char* name : stage_files) {
        const Bytes bytes = in.bytes();
        SafeFile file(tmp_file(name));
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size())
            throw DiskError(tmp_file(name));
        // Reached only when all bytes were written; a short write throws before the commit.
        file.commit();
    }
}
