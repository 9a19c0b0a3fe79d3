// CRC-32: the standard check value, and a checksum fed in pieces.
#include "base/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char* bytes_of(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

TEST(Crc32, GivesTheStandardCheckValueAndContinuesAcrossPieces) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(bytes_of(check), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of(check) + 4, 5, crc32(bytes_of(check), 4)), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
}

}  // namespace
