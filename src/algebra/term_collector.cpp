// The hash table of collected terms: linear probing over a power-of-two
// table kept at most half full, and the one sort that orders the terms.
// Running out of memory is a CalculationError, as for the node pool.
#include "algebra/term_collector.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>

#include "algebra/calculation_error.h"

namespace {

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
std::vector<std::uint32_t> sort_packed(const std::vector<std::uint32_t>& keys, std::size_t count) {
    std::vector<std::array<std::uint32_t, Words + 1>> packed(count);
    for (std::size_t t = 0; t < count; ++t) {
        std::copy_n(keys.data() + t * Words, Words, packed[t].begin());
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
bool sort_packed_if(unsigned words, const std::vector<std::uint32_t>& keys, std::size_t count,
                    std::vector<std::uint32_t>& order, std::integer_sequence<unsigned, Words...>) {
    return ((words == Words + 1 ? (order = sort_packed<Words + 1>(keys, count), true) : false) || ...);
}

}  // namespace

TermCollector::TermCollector(unsigned key_words, unsigned parts) : key_words_(key_words), parts_(parts) {}

std::uint64_t TermCollector::hash_of(const std::uint32_t* key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (unsigned w = 0; w < key_words_; ++w) h = (h ^ key[w]) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

void TermCollector::grow(std::size_t slots) {
    std::vector<std::uint64_t> old;
    try {
        old.assign(slots, 0);
    } catch (const std::bad_alloc&) {
        throw CalculationError("Not enough memory for collecting terms");
    }
    old.swap(slots_);
    const std::size_t mask = slots - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0) continue;
        std::size_t s = (slot >> 32) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = slot;
    }
}

WideCoefficient* TermCollector::coefficients_at(const std::uint32_t* key) {
    if (2 * (count_ + 1) > slots_.size()) grow(std::max<std::size_t>(16, 2 * slots_.size()));
    try {
        return find_or_add(key);
    } catch (const std::bad_alloc&) {
        throw CalculationError("Not enough memory for collecting terms");
    }
}

WideCoefficient* TermCollector::find_or_add(const std::uint32_t* key) {
    const std::uint64_t high = hash_of(key) & 0xFFFFFFFF00000000ull;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = (high >> 32) & mask;; s = (s + 1) & mask) {
        const std::uint64_t slot = slots_[s];
        if (slot == 0) {
            const std::size_t at = keys_.size();
            keys_.resize(at + key_words_);
            for (unsigned w = 0; w < key_words_; ++w) keys_[at + w] = key[w];
            for (unsigned p = 0; p < parts_; ++p) coefficients_.push_back(0);
            const std::size_t term = count_++;
            slots_[s] = high | (term + 1);
            return coefficients_.data() + term * parts_;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == high) {
            const std::size_t term = term_of_slot(slot);
            if (same_key(this->key(static_cast<std::uint32_t>(term)), key, key_words_))
                return coefficients_.data() + term * parts_;
        }
    }
}

std::vector<std::uint32_t> TermCollector::sorted_terms() const {
    std::vector<std::uint32_t> order;
    if (sort_packed_if(key_words_, keys_, count_, order, std::make_integer_sequence<unsigned, 8>{})) return order;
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
