// CRC-32 of a run of bytes: the common checksum of zip and PNG (reflected
// polynomial 0xEDB88320, initial value and final xor all ones), whose check
// value for the nine bytes "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of size bytes continued from an earlier one (0 for a start),
// so that pieces may be fed one after another.
std::uint32_t crc32(const unsigned char* bytes, std::size_t size, std::uint32_t earlier = 0);
