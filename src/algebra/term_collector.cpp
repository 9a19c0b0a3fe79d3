// The hash table of collected terms: linear probing over a power-of-two
// table kept at most half full, and the one sort that orders the terms.
// Their memory comes from the heap through m_alloc, so that running out of
// it ends as the arena's does, and goes on from table to table of a thread.
#include "algebra/term_collector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"
#include "base/memory.h"

namespace {

// Lookups left on this thread until the tables report the memory again
// (kept out of the symbolic state, whose access costs a call).
constinit thread_local unsigned lookups_to_report = pool_lookups_between_reports;

// A slot holds the term's number + 1 in its low half (0: empty) and the
// high half of the term's hash, so that most mismatches are seen without
// reading the term's key.
constexpr std::uint64_t term_of_slot(std::uint64_t slot) { return (slot & 0xFFFFFFFFu) - 1; }

// The terms in decreasing key order for keys of exactly Words words: the
// keys are copied next to their term numbers, so that the sort compares
// contiguous arrays.
template <unsigned Words>
std::vector<std::uint32_t> sort_packed(const TermCollector& terms) {
    const std::size_t count = terms.size();
    std::vector<std::array<std::uint32_t, Words + 1>> packed(count);
    for (std::size_t t = 0; t < count; ++t) {
        std::copy_n(terms.key(static_cast<std::uint32_t>(t)), Words, packed[t].begin());
        packed[t][Words] = static_cast<std::uint32_t>(t);
    }
    std::sort(packed.begin(), packed.end(), [](const auto& a, const auto& b) {
        for (unsigned w = 0; w < Words; ++w)
            if (a[w] != b[w]) return a[w] > b[w];
        return false;
    });
    std::vector<std::uint32_t> order(count);
    for (std::size_t t = 0; t < count; ++t) order[t] = packed[t][Words];
    return order;
}

// Keys of up to two (four) words read as one 64-bit (128-bit) number, the
// first word most significant, so that the sort compares single numbers.
template <class Number, unsigned Words>
std::vector<std::uint32_t> sort_as_numbers(const TermCollector& terms) {
    struct Packed {
        Number key;
        std::uint32_t term;
    };
    const std::size_t count = terms.size();
    std::vector<Packed> packed(count);
    constexpr unsigned slots = sizeof(Number) / sizeof(std::uint32_t);
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t* key = terms.key(static_cast<std::uint32_t>(t));
        Number number = 0;
        for (unsigned w = 0; w < Words; ++w) number |= Number{key[w]} << (32 * (slots - 1 - w));
        packed[t] = {number, static_cast<std::uint32_t>(t)};
    }
    std::sort(packed.begin(), packed.end(), [](const Packed& a, const Packed& b) { return a.key > b.key; });
    std::vector<std::uint32_t> order(count);
    for (std::size_t t = 0; t < count; ++t) order[t] = packed[t].term;
    return order;
}

template <unsigned... Words>
bool sort_packed_if(unsigned words, const TermCollector& terms, std::vector<std::uint32_t>& order,
                    std::integer_sequence<unsigned, Words...>) {
    return ((words == Words + 1 ? (order = sort_packed<Words + 1>(terms), true) : false) || ...);
}

// Blocks of tables that ended, kept on this thread for the tables that
// follow: collecting terms makes and ends many tables of a few sizes, and a
// kept block spares the allocator and the copy of a reallocation.  Kept
// blocks are free memory and do not count in the pool's table_bytes.
class SpareBlocks {
public:
    SpareBlocks() = default;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    ~SpareBlocks() {
        for (std::size_t k = 0; k < count_; ++k) std::free(blocks_[k].data);
    }

    struct Block {
        void* data = nullptr;
        std::size_t bytes = 0;
    };

    // The smallest kept block of at least bytes, or none.
    Block take(std::size_t bytes) {
        std::size_t best = count_;
        for (std::size_t k = 0; k < count_; ++k)
            if (blocks_[k].bytes >= bytes && (best == count_ || blocks_[k].bytes < blocks_[best].bytes)) best = k;
        if (best == count_) return {};
        const Block found = blocks_[best];
        blocks_[best] = blocks_[--count_];
        kept_bytes_ -= found.bytes;
        return found;
    }

    // Keeps the block while there is room, else frees it.
    void keep(void* data, std::size_t bytes) {
        if (count_ == most_blocks || kept_bytes_ + bytes > most_bytes) {
            std::free(data);
            return;
        }
        blocks_[count_++] = {data, bytes};
        kept_bytes_ += bytes;
    }

private:
    static constexpr std::size_t most_blocks = 32;
    static constexpr std::size_t most_bytes = std::size_t{16} << 20;
    std::array<Block, most_blocks> blocks_{};
    std::size_t count_ = 0;
    std::size_t kept_bytes_ = 0;
};

thread_local SpareBlocks spare_blocks;

// Two key words at a time, each step a full 64 x 64 -> 128-bit product
// folded onto itself: every bit of the words reaches every bit of the hash,
// and the chain of multiplications each lookup waits for is half as long.
// Words is the key's length when it is one of the common short ones (the
// loops over the words unrolled), 0 for any other.
template <unsigned Words>
std::uint64_t hash_words(const std::uint32_t* key, unsigned words) {
    auto mix = [](std::uint64_t h, std::uint64_t pair) {
        const unsigned __int128 product = static_cast<unsigned __int128>(h ^ pair) * 0xFF51AFD7ED558CCDull;
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    };
    if constexpr (Words != 0) words = Words;
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    unsigned w = 0;
    for (; w + 2 <= words; w += 2) h = mix(h, key[w] | std::uint64_t{key[w + 1]} << 32);
    if (w < words) h = mix(h, key[w]);
    return h;
}

}  // namespace

CollectorStorage::CollectorStorage(CollectorStorage&& other) noexcept : data_(other.data_), bytes_(other.bytes_) {
    other.data_ = nullptr;
    other.bytes_ = 0;
}

CollectorStorage& CollectorStorage::operator=(CollectorStorage&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
}

CollectorStorage::~CollectorStorage() {
    if (data_) spare_blocks.keep(data_, bytes_);
    symbolic.pool.table_bytes -= bytes_;
}

void CollectorStorage::grow_to(std::size_t bytes) {
    if (bytes <= bytes_) return;
    const SpareBlocks::Block spare = spare_blocks.take(bytes);
    void* moved = spare.data;
    if (moved) {
        if (data_) {
            std::memcpy(moved, data_, bytes_);
            spare_blocks.keep(data_, bytes_);
        }
        bytes = spare.bytes;
    } else {
        moved = m_realloc(data_, bytes);
        if (!moved) throw CalculationError("Not enough memory for collecting terms");
    }
    symbolic.pool.table_bytes += bytes - bytes_;
    data_ = moved;
    bytes_ = bytes;
}

void CollectorStorage::replace_by_zeros(std::size_t bytes) {
    CollectorStorage fresh;
    fresh.grow_to(bytes);
    std::memset(fresh.data_, 0, bytes);
    *this = std::move(fresh);
}

TermCollector::TermCollector(unsigned key_words, unsigned parts)
    : key_words_(key_words), parts_(parts),
      key_chunks_((std::size_t{key_words} * sizeof(std::uint32_t) + sizeof(Chunk) - 1) / sizeof(Chunk)),
      stride_(key_chunks_ + parts), look_up_(lookup_for(key_words)) {}

void TermCollector::grow(std::size_t slots) {
    CollectorStorage fresh;
    fresh.replace_by_zeros(slots * sizeof(std::uint64_t));
    std::uint64_t* table = fresh.as<std::uint64_t>();
    const std::uint64_t* before = slots_.as<std::uint64_t>();
    const std::size_t mask = slots - 1, before_count = slot_count_;
    for (std::size_t k = 0; k < before_count; ++k) {
        const std::uint64_t slot = before[k];
        if (slot == 0) continue;
        std::size_t s = (slot >> 32) & mask;
        while (table[s] != 0) s = (s + 1) & mask;
        table[s] = slot;
    }
    slots_ = std::move(fresh);
    slot_count_ = slots;
    // The records of a table at most half full.
    records_.grow_to(slots / 2 * stride_ * sizeof(Chunk));
}

template <unsigned Words>
std::uint64_t TermCollector::high_hash(const std::uint32_t* key) const {
    return hash_words<Words>(key, key_words_) & 0xFFFFFFFF00000000ull;
}

template <unsigned Words>
inline WideCoefficient* TermCollector::find_or_add(const std::uint32_t* key, std::uint64_t high) {
    const std::size_t key_bytes = sizeof(std::uint32_t) * (Words != 0 ? Words : key_words_);
    const std::size_t mask = slot_count_ - 1;
    std::uint64_t* table = slots_.as<std::uint64_t>();
    for (std::size_t s = (high >> 32) & mask;; s = (s + 1) & mask) {
        const std::uint64_t slot = table[s];
        if (slot == 0) {
            const std::size_t term = count_++;
            std::uint32_t* stored = reinterpret_cast<std::uint32_t*>(records_.as<Chunk>() + term * stride_);
            std::memcpy(stored, key, key_bytes);
            WideCoefficient* coefficients = coefficients_of(term);
            for (unsigned part = 0; part < parts_; ++part) coefficients[part] = 0;
            table[s] = high | (term + 1);
            return coefficients;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == high) {
            const std::size_t term = term_of_slot(slot);
            if (std::memcmp(this->key(static_cast<std::uint32_t>(term)), key, key_bytes) == 0)
                return coefficients_of(term);
        }
    }
}

template <unsigned Words>
WideCoefficient* TermCollector::look_up(TermCollector& terms, const std::uint32_t* key) {
    if (--lookups_to_report == 0) {
        lookups_to_report = pool_lookups_between_reports;
        pool_report_memory();
    }
    return terms.find_or_add<Words>(key, terms.high_hash<Words>(key));
}

TermCollector::Lookup TermCollector::lookup_for(unsigned key_words) {
    switch (key_words) {
    case 1: return &look_up<1>;
    case 2: return &look_up<2>;
    case 3: return &look_up<3>;
    case 4: return &look_up<4>;
    case 5: return &look_up<5>;
    case 6: return &look_up<6>;
    default: return &look_up<0>;
    }
}

// Growing four times over keeps the moves of slots and records few.
void TermCollector::grow_for_more() { grow(std::max<std::size_t>(16, 4 * slot_count_)); }

void TermCollector::reserve(std::size_t terms) {
    if (2 * terms > slot_count_) grow(std::bit_ceil(std::max<std::size_t>(16, 2 * terms)));
}

std::vector<std::uint32_t> TermCollector::sorted_terms() const {
    using Wide = unsigned __int128;
    switch (key_words_) {
    case 1: return sort_as_numbers<std::uint64_t, 1>(*this);
    case 2: return sort_as_numbers<std::uint64_t, 2>(*this);
    case 3: return sort_as_numbers<Wide, 3>(*this);
    case 4: return sort_as_numbers<Wide, 4>(*this);
    default: break;
    }
    std::vector<std::uint32_t> order;
    if (sort_packed_if(key_words_, *this, order, std::make_integer_sequence<unsigned, 8>{})) return order;
    order.resize(count_);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t *x = key(a), *y = key(b);
        for (unsigned w = 0; w < key_words_; ++w)
            if (x[w] != y[w]) return x[w] > y[w];
        return false;
    });
    return order;
}
