// Checksums made anew for stored results as they are: tmp/catalog.sum gets
// one record per catalog record, its parts reaching to the next record's
// factor part or to the archive's end.  Damage that the checksums would
// catch is then left to the readers' other checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/crc32.h"
#include "base/records.h"

namespace result_seal {

inline Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void reseal(const std::filesystem::path& tmp_dir) {
    const Bytes catalog = file_bytes(tmp_dir / "catalog.tp"), archive = file_bytes(tmp_dir / "archive.bt");
    Bytes sums;
    for (std::size_t at = 0; at + 20 <= catalog.size(); at += 20) {
        std::size_t begin = static_cast<std::uint32_t>(get_int32(catalog, at + 8));
        std::size_t end = archive.size();
        if (at + 40 <= catalog.size()) end = static_cast<std::size_t>(static_cast<std::uint32_t>(get_int32(catalog, at + 28)));
        if (begin > end || end > archive.size()) end = begin = 0;
        const std::uint32_t sum = crc32(archive.data() + begin, end - begin, crc32(catalog.data() + at, 20));
        const std::size_t k = sums.size();
        sums.resize(k + 8);
        put_uint(sums, k, end - begin, 4);
        put_uint(sums, k + 4, sum, 4);
    }
    std::ofstream(tmp_dir / "catalog.sum", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(sums.data()), static_cast<std::streamsize>(sums.size()));
}

}  // namespace result_seal
