// The index-table layout of tensor terms read into a plain record and
// written back: the partner of every Lorentz index and the arguments of at
// most one Levi-Civita symbol.  Shared by the traces and the contractions.
//
// A term stands for the product of its pairings, g^{k l} for two paired
// indices k, l and p_m^k for index k paired with momentum m, times
// eps(a1, a2, a3, a4) when it carries a Levi-Civita symbol.  The arguments
// are indices or momenta: eps(p, q, k, l) = eps_{a b k l} p^a q^b.
// Sign convention: eps_{0123} = +1 (so eps^{0123} = -1) in the metric
// (+,-,-,-), which goes with gamma-5 = i gamma^0 gamma^1 gamma^2 gamma^3
// and Tr(gamma-5 a b c d) = 4 i eps(a, b, c, d).
//
// Where the Levi-Civita symbol lives: with the diagram's Levi-Civita flag
// (symbolic.levi_civita) the last payload word of the table (Wi words)
// holds its four arguments, sorted in decreasing order as signed bytes
// (indices before momenta), all 0 when the term carries none.  The bytes
// before it are the partners of indices 1, 2, ...
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "algebra/tensor.h"

struct IndexTable {
    // Index numbers are signed bytes, so no table holds more indices; the
    // storage is fixed, since tables are made and copied for every pair of
    // terms a contraction meets.
    static constexpr std::size_t most_indices = 127;
    // partners[k - 1] for index k = 1..capacity(): an index (> 0), a
    // momentum (-m) or 0.
    std::array<std::int8_t, most_indices> partners{};
    std::uint8_t indices = 0;  // the capacity: the partner bytes of the layout
    // The Levi-Civita arguments in decreasing order, or all 0.
    std::array<std::int8_t, 4> levi_civita{};

    bool has_levi_civita() const { return levi_civita[0] != 0; }
    int capacity() const { return indices; }
    std::int8_t partner(int index) const { return partners[static_cast<std::size_t>(index - 1)]; }
    // Records the pairing in both directions when partner is an index.
    void pair(int index, int partner);
};

// An empty table of the current index width.
IndexTable empty_index_table();
// The table of a term in the index-table layout; a term that names an index
// twice throws CalculationError.
IndexTable read_index_table(const TensorTerm& term);
// The payload bytes (4 Wi) of a table.
std::vector<std::int8_t> index_table_payload(const IndexTable& table);
// The same bytes written into payload, which holds at least 4 Wi of them.
void write_index_table_payload(const IndexTable& table, std::span<std::int8_t> payload);

// Sorts four Levi-Civita arguments into decreasing order and returns the
// sign of the permutation, or 0 when two arguments are equal (the symbol
// vanishes).
int sort_levi_civita(std::array<std::int8_t, 4>& arguments);
