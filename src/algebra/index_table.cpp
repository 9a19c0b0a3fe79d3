// Reading, checking and writing the index-table layout.
#include "algebra/index_table.h"

#include <algorithm>
#include <string>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"

namespace {

// The index width counts 32-bit words, so a width of 3 gives 12 payload bytes.
std::size_t payload_bytes() { return 4 * std::size_t{symbolic.index_width}; }

// The capacity is one partner byte per index. With the Levi-Civita flag set the last word is
// reserved for the arguments whether or not a term has a symbol, so a width of 3 leaves 8 indices
// instead of 12.
std::size_t partner_bytes() {
    std::size_t bytes = payload_bytes();
    if (symbolic.levi_civita) {
        // Tested before subtracting because the unsigned count would wrap around.
        if (bytes < 4) throw CalculationError("Index table too narrow for a Levi-Civita symbol");
        bytes -= 4;
    }
    if (bytes > IndexTable::most_indices) throw CalculationError("Index table wider than the index numbers reach");
    return bytes;
}

[[noreturn]] void malformed(const char* what) { throw CalculationError(std::string("Index table: ") + what); }

// Every pairing must be recorded at both ends, and an index that is an
// argument of the Levi-Civita symbol is paired with nothing else.
void check(const IndexTable& table) {
    for (int k = 1; k <= table.capacity(); ++k) {
        int partner = table.partner(k);
        if (partner <= 0) continue;
        // The range test must precede the lookup through partner, which has no bounds check of its
        // own. Momenta and unpaired indices (values up to 0) were skipped above, having no second
        // end.
        if (partner == k || partner > table.capacity() || table.partner(partner) != k)
            malformed("a pairing not recorded at both of its indices");
    }
    for (std::int8_t argument : table.levi_civita)
        if (argument > 0 && (argument > table.capacity() || table.partner(argument) != 0))
            malformed("a Levi-Civita index that is paired as well");
}

}  // namespace

// A momentum (negative) or 0 is recorded at index alone. Former partners are not unlinked: an
// index paired anew leaves its old partner still pointing at it.
void IndexTable::pair(int index, int partner) {
    if (index < 1 || index > capacity() || partner > capacity()) malformed("an index beyond the table width");
    if (partner == index) malformed("an index paired with itself");
    partners[static_cast<std::size_t>(index - 1)] = static_cast<std::int8_t>(partner);
    if (partner > 0) partners[static_cast<std::size_t>(partner - 1)] = static_cast<std::int8_t>(index);
}

IndexTable empty_index_table() {
    IndexTable table;
    table.indices = static_cast<std::uint8_t>(partner_bytes());
    return table;
}

IndexTable read_index_table(const TensorTerm& term) {
    IndexTable table = empty_index_table();
    const std::int8_t* bytes = term.bytes();
    std::copy_n(bytes, table.indices, table.partners.begin());
    if (symbolic.levi_civita) std::copy_n(bytes + table.indices, 4, table.levi_civita.begin());
    check(table);
    return table;
}

void write_index_table_payload(const IndexTable& table, std::span<std::int8_t> payload) {
    // The second test matters for a table made under a larger index width, whose partners would
    // overrun the payload.
    if (payload.size() < payload_bytes() || table.indices > payload_bytes())
        malformed("a table longer than its payload");
    // Clearing everything first leaves the argument word all 0 for a term without a symbol.
    std::fill_n(payload.begin(), payload_bytes(), std::int8_t{0});
    std::copy_n(table.partners.begin(), table.indices, payload.begin());
    if (table.has_levi_civita()) {
        if (!symbolic.levi_civita)
            throw CalculationError("A Levi-Civita symbol without the diagram's Levi-Civita flag");
        for (std::int8_t argument : table.levi_civita)
            if (argument > table.capacity()) malformed("a Levi-Civita index beyond the table width");
        std::copy(table.levi_civita.begin(), table.levi_civita.end(), payload.begin() + table.indices);
    }
}

std::vector<std::int8_t> index_table_payload(const IndexTable& table) {
    std::vector<std::int8_t> payload(payload_bytes(), 0);
    write_index_table_payload(table, payload);
    return payload;
}

// An insertion sort in which each swap of neighbours flips the sign: {1, 2, 3, -1} takes three
// swaps to {3, 2, 1, -1} and returns -1.
int sort_levi_civita(std::array<std::int8_t, 4>& arguments) {
    int sign = 1;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        for (std::size_t j = i; j > 0 && arguments[j - 1] < arguments[j]; --j) {
            std::swap(arguments[j - 1], arguments[j]);
            sign = -sign;
        }
    // After sorting, equal arguments are neighbours, so comparing adjacent pairs finds every
    // repeat.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i - 1] == arguments[i]) return 0;
    return sign;
}
