// CRC-32, table-driven (see crc32.h).
#include "base/crc32.h"

#include <array>

namespace {

// The remainder of every byte value, shifted through the polynomial bit by bit.
constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = make_table();

}  // namespace

std::uint32_t crc32(const unsigned char* bytes, std::size_t size, std::uint32_t earlier) {
    std::uint32_t c = ~earlier;
    for (std::size_t k = 0; k < size; ++k) c = table[(c ^ bytes[k]) & 0xFFu] ^ (c >> 8);
    return ~c;
}
