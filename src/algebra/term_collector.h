// Terms collected in any order in one flat hash table: each term is a key of
// a fixed number of 32-bit words (exponent words, or a tensor payload
// followed by exponent words) with one or two wide coefficients.  Like terms
// are combined the moment they meet; the terms are sorted only once, when
// they are handed out.  Polynomial sums and the tensor TermSum are built on
// it, so that adding many pieces costs time in proportion to their terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "algebra/coefficient.h"

// Heap memory of a table, taken through m_alloc: a failure ends as the
// arena's does (OutOfMemory while a stage runs, else CalculationError), and
// the bytes held count in the pool's table_bytes for the progress panel.
// A table that ends leaves its block to the next tables of its thread.
class CollectorStorage {
public:
    CollectorStorage() = default;
    CollectorStorage(CollectorStorage&& other) noexcept;
    CollectorStorage& operator=(CollectorStorage&& other) noexcept;
    CollectorStorage(const CollectorStorage&) = delete;
    CollectorStorage& operator=(const CollectorStorage&) = delete;
    ~CollectorStorage();

    // Grows to at least bytes (a kept block may be larger), keeping the
    // contents; the bytes added are undefined.
    void grow_to(std::size_t bytes);
    // Gives up the contents for bytes of zeros.
    void replace_by_zeros(std::size_t bytes);

    template <class T>
    T* as() const { return static_cast<T*>(data_); }
    std::size_t bytes() const { return bytes_; }

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

class TermCollector {
public:
    // key_words words per key, parts coefficients (1 or 2) per term.
    TermCollector(unsigned key_words, unsigned parts);

    // The coefficients of the term with this key; a new term starts at 0.
    // The pointer stays valid until the next call of coefficients_at.
    // Throws CalculationError (or OutOfMemory, see CollectorStorage) when
    // the table cannot grow; every so many calls it reports the memory to
    // the pool's observer, which may stop the diagram (StoppedByUser).
    WideCoefficient* coefficients_at(const std::uint32_t* key) {
        if (2 * (count_ + 1) > slot_count_) grow_for_more();
        return look_up_(*this, key);
    }

    // The collected terms (zero coefficients included) in strictly
    // decreasing order of their keys, compared word by word as unsigned
    // numbers, as indices for key() and coefficients().
    std::vector<std::uint32_t> sorted_terms() const;
    const std::uint32_t* key(std::uint32_t term) const {
        return reinterpret_cast<const std::uint32_t*>(records_.as<Chunk>() + std::size_t{term} * stride_);
    }
    const WideCoefficient* coefficients(std::uint32_t term) const {
        return reinterpret_cast<const WideCoefficient*>(records_.as<Chunk>() + std::size_t{term} * stride_ + key_chunks_);
    }

    std::size_t size() const { return count_; }

    // Makes room for terms terms at once, for a sum whose size is known
    // roughly beforehand: it spares the table the steps of growing.
    void reserve(std::size_t terms);

private:
    // Records are cut in 16-byte pieces, aligned for the coefficients.
    struct alignas(WideCoefficient) Chunk {
        std::byte bytes[sizeof(WideCoefficient)];
    };

    // The lookup for keys of one length, chosen once per table, so that
    // the callers' loops spend no dispatch on every term.
    using Lookup = WideCoefficient* (*)(TermCollector&, const std::uint32_t*);
    static Lookup lookup_for(unsigned key_words);
    template <unsigned Words>
    static WideCoefficient* look_up(TermCollector& terms, const std::uint32_t* key);
    void grow_for_more();
    template <unsigned Words>
    std::uint64_t high_hash(const std::uint32_t* key) const;
    // Inlined into look_up: it runs for every term of every sum.
    template <unsigned Words>
    [[gnu::always_inline]] WideCoefficient* find_or_add(const std::uint32_t* key, std::uint64_t high);
    WideCoefficient* coefficients_of(std::size_t term) {
        return reinterpret_cast<WideCoefficient*>(records_.as<Chunk>() + term * stride_ + key_chunks_);
    }
    void grow(std::size_t slots);

    unsigned key_words_;
    unsigned parts_;
    std::size_t key_chunks_;  // chunks holding a key
    std::size_t stride_;      // chunks per record: the key, then parts_ coefficients
    Lookup look_up_;
    // One record per term in order of arrival, key and coefficients side by
    // side, so that finding a term touches one slot and one record; room
    // for as many as the slots may hold.
    CollectorStorage records_;
    std::size_t count_ = 0;
    // Open addressing: hash bits and term + 1 per slot, 0 empty.
    CollectorStorage slots_;
    std::size_t slot_count_ = 0;
};
