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

class TermCollector {
public:
    // key_words words per key, parts coefficients (1 or 2) per term.
    TermCollector(unsigned key_words, unsigned parts);

    // The coefficients of the term with this key; a new term starts at 0.
    // The pointer stays valid until the next call of coefficients_at.
    // Throws CalculationError when the table cannot grow.
    WideCoefficient* coefficients_at(const std::uint32_t* key);

    // The collected terms (zero coefficients included) in strictly
    // decreasing order of their keys, compared word by word as unsigned
    // numbers, as indices for key() and coefficients().
    std::vector<std::uint32_t> sorted_terms() const;
    const std::uint32_t* key(std::uint32_t term) const { return keys_.data() + std::size_t{term} * key_words_; }
    const WideCoefficient* coefficients(std::uint32_t term) const {
        return coefficients_.data() + std::size_t{term} * parts_;
    }

    std::size_t size() const { return count_; }

private:
    std::uint64_t hash_of(const std::uint32_t* key) const;
    WideCoefficient* find_or_add(const std::uint32_t* key);
    void grow(std::size_t slots);

    unsigned key_words_;
    unsigned parts_;
    std::vector<std::uint32_t> keys_;            // key_words_ per term, in order of arrival
    std::vector<WideCoefficient> coefficients_;  // parts_ per term
    std::size_t count_ = 0;
    std::vector<std::uint64_t> slots_;           // open addressing: hash bits and term + 1, 0 empty
};
