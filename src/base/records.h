// Fixed-size little-endian records: the state, diagram and archive files are
// read and written field by field at explicit offsets, never as raw structs,
// so their layout is the same on every machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline void put_uint(Bytes& record, std::size_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint64_t get_uint(const Bytes& record, std::size_t offset, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{record[offset + i]} << (8 * i);
    return value;
}

inline void put_int32(Bytes& record, std::size_t offset, std::int32_t value) {
    put_uint(record, offset, static_cast<std::uint32_t>(value), 4);
}
inline std::int32_t get_int32(const Bytes& record, std::size_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(get_uint(record, offset, 4)));
}
inline void put_int16(Bytes& record, std::size_t offset, std::int16_t value) {
    put_uint(record, offset, static_cast<std::uint16_t>(value), 2);
}
inline std::int16_t get_int16(const Bytes& record, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(get_uint(record, offset, 2)));
}

// IEEE doubles, stored in little-endian byte order.
inline void put_double(Bytes& record, std::size_t offset, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_uint(record, offset, bits, 8);
}
inline double get_double(const Bytes& record, std::size_t offset) {
    std::uint64_t bits = get_uint(record, offset, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A zero-terminated text in a slot of size bytes; the rest of the slot is zero.
inline void put_text(Bytes& record, std::size_t offset, std::size_t size, const std::string& text) {
    std::size_t length = std::min(text.size(), size - 1);
    std::memset(record.data() + offset, 0, size);
    std::memcpy(record.data() + offset, text.data(), length);
}
inline std::string get_text(const Bytes& record, std::size_t offset, std::size_t size) {
    const char* start = reinterpret_cast<const char*>(record.data() + offset);
    return std::string(start, strnlen(start, size));
}
