// The hash table of collected terms: linear probing over a power-of-two
// table kept at most half full, and the one sort that orders the terms.
// Their memory comes from the heap through m_alloc, so that running out of
// it ends as the arena's does.
#include "algebra/term_collector.h"

#include <algorithm>
#include <array>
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

bool same_key(const std::uint32_t* a, const std::uint32_t* b, unsigned words) {
    for (unsigned w = 0; w < words; ++w)
        if (a[w] != b[w]) return false;
    return true;
}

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

template <unsigned... Words>
bool sort_packed_if(unsigned words, const TermCollector& terms, std::vector<std::uint32_t>& order,
                    std::integer_sequence<unsigned, Words...>) {
    return ((words == Words + 1 ? (order = sort_packed<Words + 1>(terms), true) : false) || ...);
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
    std::free(data_);
    symbolic.pool.table_bytes -= bytes_;
}

void CollectorStorage::grow_to(std::size_t bytes) {
    void* moved = m_realloc(data_, bytes);
    if (!moved) throw CalculationError("Not enough memory for collecting terms");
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
      stride_(key_chunks_ + parts) {}

// Two key words at a time, each step a full 64 x 64 -> 128-bit product
// folded onto itself: every bit of the words reaches every bit of the hash,
// and the chain of multiplications each lookup waits for is half as long.
std::uint64_t TermCollector::hash_of(const std::uint32_t* key) const {
    auto mix = [](std::uint64_t h, std::uint64_t words) {
        const unsigned __int128 product = static_cast<unsigned __int128>(h ^ words) * 0xFF51AFD7ED558CCDull;
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    };
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    unsigned w = 0;
    for (; w + 2 <= key_words_; w += 2) h = mix(h, key[w] | std::uint64_t{key[w + 1]} << 32);
    if (w < key_words_) h = mix(h, key[w]);
    return h;
}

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
}

WideCoefficient* TermCollector::coefficients_at(const std::uint32_t* key) {
    if (--lookups_to_report == 0) {
        lookups_to_report = pool_lookups_between_reports;
        pool_report_memory();
    }
    if (2 * (count_ + 1) > slot_count_) grow(std::max<std::size_t>(16, 2 * slot_count_));
    if (count_ == capacity_) {
        const std::size_t records = std::max<std::size_t>(8, 2 * capacity_);
        records_.grow_to(records * stride_ * sizeof(Chunk));
        capacity_ = records;
    }
    return find_or_add(key);
}

WideCoefficient* TermCollector::find_or_add(const std::uint32_t* key) {
    const std::uint64_t high = hash_of(key) & 0xFFFFFFFF00000000ull;
    const std::size_t mask = slot_count_ - 1;
    std::uint64_t* table = slots_.as<std::uint64_t>();
    for (std::size_t s = (high >> 32) & mask;; s = (s + 1) & mask) {
        const std::uint64_t slot = table[s];
        if (slot == 0) {
            const std::size_t term = count_++;
            std::copy_n(key, key_words_, reinterpret_cast<std::uint32_t*>(records_.as<Chunk>() + term * stride_));
            WideCoefficient* coefficients = coefficients_of(term);
            std::fill_n(coefficients, parts_, WideCoefficient{0});
            table[s] = high | (term + 1);
            return coefficients;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == high) {
            const std::size_t term = term_of_slot(slot);
            if (same_key(this->key(static_cast<std::uint32_t>(term)), key, key_words_)) return coefficients_of(term);
        }
    }
}

std::vector<std::uint32_t> TermCollector::sorted_terms() const {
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
