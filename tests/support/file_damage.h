// Seeded damage of a file's bytes, for the tests that run the readers on
// damaged files: a byte changed, a run of bytes overwritten, the file cut
// short, a run of bytes repeated.  The same seed gives the same damages, so a
// failure names a case that can be run again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace file_damage {

using Bytes = std::vector<unsigned char>;

struct Damage {
    enum class Kind { change_byte, overwrite_run, cut, repeat_run } kind = Kind::change_byte;
    std::size_t offset = 0;
    std::size_t length = 1;     // of the run overwritten or repeated
    unsigned char value = 0;    // the new byte, or the first of the run (the run counts up from it)
};

inline std::string describe(const Damage& d) {
    static const char* const names[] = {"byte changed", "run overwritten", "cut", "run repeated"};
    return std::string(names[static_cast<int>(d.kind)]) + " at " + std::to_string(d.offset) + " length " +
           std::to_string(d.length) + " value " + std::to_string(d.value);
}

// count damages of a file of size bytes (size > 0), drawn from the seed.
inline std::vector<Damage> damages(std::size_t size, std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::vector<Damage> found;
    for (int k = 0; k < count; ++k) {
        Damage d;
        d.kind = static_cast<Damage::Kind>(random() % 4);
        d.offset = random() % size;
        d.length = 1 + random() % 16;
        d.value = static_cast<unsigned char>(random());
        found.push_back(d);
    }
    return found;
}

inline Bytes damaged(Bytes bytes, const Damage& d) {
    switch (d.kind) {
    case Damage::Kind::change_byte:
        bytes[d.offset] = bytes[d.offset] == d.value ? static_cast<unsigned char>(d.value + 1) : d.value;
        break;
    case Damage::Kind::overwrite_run:
        for (std::size_t i = 0; i < d.length && d.offset + i < bytes.size(); ++i)
            bytes[d.offset + i] = static_cast<unsigned char>(d.value + i);
        break;
    case Damage::Kind::cut: bytes.resize(d.offset); break;
    case Damage::Kind::repeat_run: {
        const std::size_t end = std::min(bytes.size(), d.offset + d.length);
        const Bytes run(bytes.begin() + static_cast<long>(d.offset), bytes.begin() + static_cast<long>(end));
        bytes.insert(bytes.begin() + static_cast<long>(end), run.begin(), run.end());
        break;
    }
    }
    return bytes;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace file_damage
