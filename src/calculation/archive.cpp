// Writing results to the archive and the catalog, reading them back, and
// the denominator index of a subprocess.
#include "calculation/archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"
#include "base/internal_error.h"
#include "base/memory.h"
#include "base/records.h"
#include "base/stage_error.h"
#include "base/work_paths.h"

namespace {

const char* const catalog_name = "catalog.tp";
const char* const archive_name = "archive.bt";
constexpr std::size_t monomial_header_size = 8;
constexpr std::size_t denominator_entry_header = 8;  // power, mass, width

// Wn: the exponent words of every stored monomial of the table.
unsigned stored_words(const SymbolTable& table) {
    return table.symbols.empty() ? 0u : static_cast<unsigned>(table.symbols.back().word);
}

// --- Encoding --------------------------------------------------------------

// Makes room for size bytes at the end of the buffer; returns where they begin.
std::size_t grow(Bytes& bytes, std::size_t size) {
    std::size_t at = bytes.size();
    bytes.resize(at + size, 0);
    return at;
}

void append_int32(Bytes& bytes, std::int32_t value) { put_int32(bytes, grow(bytes, 4), value); }

void append_symbol_table(Bytes& bytes, const SymbolTable& table) {
    append_int32(bytes, static_cast<std::int32_t>(table.symbols.size()));
    for (const Symbol& symbol : table.symbols) {
        std::size_t at = grow(bytes, symbol_record_size);
        put_uint(bytes, at + 0, symbol.radix, 4);
        put_uint(bytes, at + 4, symbol.weight, 4);
        put_int16(bytes, at + 8, symbol.order_key);
        put_int32(bytes, at + 12, symbol.word);
        put_text(bytes, at + 16, sizeof symbol.name, std::string(symbol.name, strnlen(symbol.name, sizeof symbol.name)));
    }
}

void append_polynomial(Bytes& bytes, const SymbolTable& table, Polynomial p) {
    const unsigned words = stored_words(table);
    const std::size_t record_size = monomial_header_size + 4 * std::size_t{words};
    for (; p; p = p->next) {
        std::size_t at = grow(bytes, record_size);
        put_int32(bytes, at, p->coefficient);
        for (unsigned w = 0; w < words; ++w) put_uint(bytes, at + monomial_header_size + 4 * w, p->words()[w], 4);
    }
    grow(bytes, record_size);
}

void append_denominators(Bytes& bytes, const DenominatorList& list) {
    bytes[grow(bytes, 1)] = static_cast<unsigned char>(list.size());
    for (const Denominator& d : list) {
        std::size_t at = grow(bytes, denominator_entry_header + d.momentum.size() + 1);
        put_int32(bytes, at, d.power);
        put_int16(bytes, at + 4, static_cast<std::int16_t>(d.mass));
        put_int16(bytes, at + 6, static_cast<std::int16_t>(d.width));
        for (std::size_t k = 0; k < d.momentum.size(); ++k)
            bytes[at + denominator_entry_header + k] = static_cast<unsigned char>(d.momentum[k]);
    }
}

bool fits_archive(const Denominator& d) {
    auto parameter = [](int number) { return number >= 0 && number <= std::numeric_limits<std::int16_t>::max(); };
    auto particle = [](int number) { return number >= 1 && number <= 255; };
    return d.power >= 1 && parameter(d.mass) && parameter(d.width) &&
           d.momentum.size() <= static_cast<std::size_t>(max_momentum_particles) &&
           std::all_of(d.momentum.begin(), d.momentum.end(), particle);
}

Bytes encode_catalog_record(const CatalogRecord& r) {
    Bytes bytes(catalog_record_size);
    put_int32(bytes, 0, r.subprocess);
    put_int32(bytes, 4, r.diagram);
    put_int32(bytes, 8, r.factor_offset);
    put_int32(bytes, 12, r.numerator_offset);
    put_int32(bytes, 16, r.denominator_offset);
    return bytes;
}

// --- Writing ---------------------------------------------------------------

// A write or flush that fails throws DiskError naming the file: the store
// stops there, so that no catalog record names parts that are not on the
// disk.
void write_through(std::FILE* file, const char* name, const Bytes& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return;
    throw DiskError(tmp_file(name));
}

long end_of(std::FILE* file) {
    std::fseek(file, 0, SEEK_END);
    return std::ftell(file);
}

// --- Reading ---------------------------------------------------------------

bool read_bytes(std::FILE* file, Bytes& bytes, std::size_t size) {
    bytes.resize(size);
    return std::fread(bytes.data(), 1, size, file) == size;
}

bool read_polynomial(std::FILE* archive, const SymbolTable& table, StoredPolynomial& p) {
    p.clear();
    StoredMonomial m;
    while (read_monomial(archive, table, m)) {
        if (m.coefficient == 0) return true;
        p.push_back(m);
    }
    return false;
}

// The parts of a record lie wholly inside the archive when they come in
// their order and the denominator list, the last thing written, can be read
// to its end.
bool parts_inside(const CatalogRecord& r, std::FILE* archive, long archive_size) {
    if (r.factor_offset < 0 || r.factor_offset >= r.numerator_offset || r.numerator_offset >= r.denominator_offset ||
        r.denominator_offset >= archive_size)
        return false;
    DenominatorList list;
    return std::fseek(archive, r.denominator_offset, SEEK_SET) == 0 && read_denominators(archive, list);
}

CatalogRecord decode_catalog_record(const Bytes& bytes) {
    return {get_int32(bytes, 0), get_int32(bytes, 4), get_int32(bytes, 8), get_int32(bytes, 12), get_int32(bytes, 16)};
}

// Cuts the catalog after its last complete record.
bool drop_incomplete_tail() {
    const std::filesystem::path catalog_path = tmp_file(catalog_name);
    std::FILE* catalog = std::fopen(catalog_path.c_str(), "rb");
    if (!catalog) return true;
    std::FILE* archive = std::fopen(tmp_file(archive_name).c_str(), "rb");
    std::vector<CatalogEntry> entries;
    if (archive) {
        entries = read_catalog(catalog, archive);
        std::fclose(archive);
    }
    std::fclose(catalog);
    const std::uintmax_t keep = entries.empty() ? 0 : entries.back().offset + catalog_record_size;
    std::error_code error;
    if (std::filesystem::file_size(catalog_path, error) == keep) return true;
    std::filesystem::resize_file(catalog_path, keep, error);
    return !error;
}

// --- Denominator index -----------------------------------------------------

int distinct_number(SubprocessDenominators& found, const Denominator& d) {
    for (const DistinctDenominator& known : found.distinct)
        if (known.momentum == d.momentum && known.mass == d.mass && known.width == d.width) return known.number;
    int number = d.width != 0 ? ++found.with_width : ++found.without_width;
    found.distinct.push_back({number, d.mass, d.width, d.momentum});
    return number;
}

Bytes index_record(long catalog_offset, const DenominatorList& list, SubprocessDenominators& found) {
    Bytes bytes(denominator_index_record_size);
    put_int32(bytes, 0, static_cast<std::int32_t>(catalog_offset));
    put_int32(bytes, 4, static_cast<std::int32_t>(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) {
        put_int32(bytes, 8 + 12 * k, list[k].width);
        put_int32(bytes, 12 + 12 * k, list[k].power);
        put_int32(bytes, 16 + 12 * k, distinct_number(found, list[k]));
    }
    return bytes;
}

}  // namespace

int open_result_files(ResultFiles& files) {
    files = {};
    if (!drop_incomplete_tail()) return 0;
    files.archive = std::fopen(tmp_file(archive_name).c_str(), "ab");
    files.catalog = std::fopen(tmp_file(catalog_name).c_str(), "ab");
    if (files.archive && files.catalog) return 1;
    close_result_files(files);
    return 0;
}

void close_result_files(ResultFiles& files) {
    if (files.catalog) std::fclose(files.catalog);
    if (files.archive) std::fclose(files.archive);
    files = {};
}

void store_result(ResultFiles& files, const DiagramPlace& place, Polynomial numerator, Polynomial factor_numerator,
                  Polynomial factor_denominator, const DenominatorList& denominators) {
    if (denominators.size() > static_cast<std::size_t>(max_denominators) ||
        !std::all_of(denominators.begin(), denominators.end(), fits_archive))
        throw CalculationError("Denominator list does not fit the results archive");

    Bytes parts;
    append_symbol_table(parts, symbolic.factor_table);
    append_polynomial(parts, symbolic.factor_table, factor_numerator);
    append_polynomial(parts, symbolic.factor_table, factor_denominator);
    const std::size_t numerator_part = parts.size();
    append_symbol_table(parts, symbolic.numerator_table);
    append_polynomial(parts, symbolic.numerator_table, numerator);
    const std::size_t denominator_part = parts.size();
    append_denominators(parts, denominators);

    if (!files.archive || !files.catalog) internal_error("store_result", "the result files are not open");
    const long start = end_of(files.archive);
    if (start < 0) throw DiskError(tmp_file(archive_name));
    // Catalog offsets are signed 32-bit numbers.
    if (static_cast<std::uintmax_t>(start) + parts.size() >
        static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
        throw CalculationError("The results archive would exceed 2 GB");
    const CatalogRecord record{place.subprocess, place.diagram, static_cast<std::int32_t>(start),
                               static_cast<std::int32_t>(start + numerator_part),
                               static_cast<std::int32_t>(start + denominator_part)};
    write_through(files.archive, archive_name, parts);
    write_through(files.catalog, catalog_name, encode_catalog_record(record));
}

std::vector<CatalogEntry> read_catalog(std::FILE* catalog, std::FILE* archive) {
    std::vector<CatalogEntry> entries;
    const long archive_size = end_of(archive);
    std::rewind(catalog);
    Bytes bytes;
    for (long offset = 0; read_bytes(catalog, bytes, catalog_record_size);
         offset += static_cast<long>(catalog_record_size)) {
        CatalogRecord record = decode_catalog_record(bytes);
        if (parts_inside(record, archive, archive_size)) entries.push_back({offset, record});
    }
    return entries;
}

bool read_symbol_table(std::FILE* archive, SymbolTable& table) {
    table.symbols.clear();
    table.words = 1;
    Bytes bytes;
    if (!read_bytes(archive, bytes, 4)) return false;
    const std::int32_t count = get_int32(bytes, 0);
    if (count < 0) return false;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!read_bytes(archive, bytes, symbol_record_size)) return false;
        Symbol symbol;
        symbol.radix = static_cast<std::uint32_t>(get_uint(bytes, 0, 4));
        symbol.weight = static_cast<std::uint32_t>(get_uint(bytes, 4, 4));
        symbol.order_key = get_int16(bytes, 8);
        symbol.word = get_int32(bytes, 12);
        std::string name = get_text(bytes, 16, sizeof symbol.name);
        std::copy(name.begin(), name.end(), symbol.name);
        table.symbols.push_back(symbol);
    }
    table.words = std::max(1u, stored_words(table));
    return true;
}

bool read_monomial(std::FILE* archive, const SymbolTable& table, StoredMonomial& monomial) {
    const unsigned words = stored_words(table);
    Bytes bytes;
    if (!read_bytes(archive, bytes, monomial_header_size + 4 * std::size_t{words})) return false;
    monomial.coefficient = get_int32(bytes, 0);
    monomial.words.resize(words);
    for (unsigned w = 0; w < words; ++w)
        monomial.words[w] = static_cast<std::uint32_t>(get_uint(bytes, monomial_header_size + 4 * w, 4));
    return true;
}

bool read_denominators(std::FILE* archive, DenominatorList& list) {
    list.clear();
    const int count = std::fgetc(archive);
    if (count == EOF) return false;
    Bytes bytes;
    for (int k = 0; k < count; ++k) {
        if (!read_bytes(archive, bytes, denominator_entry_header)) return false;
        Denominator d;
        d.power = get_int32(bytes, 0);
        d.mass = get_int16(bytes, 4);
        d.width = get_int16(bytes, 6);
        for (int c = std::fgetc(archive); c != 0; c = std::fgetc(archive)) {
            if (c == EOF || d.momentum.size() == static_cast<std::size_t>(max_momentum_particles)) return false;
            d.momentum.push_back(c);
        }
        list.push_back(std::move(d));
    }
    return true;
}

bool read_stored_result(std::FILE* archive, const CatalogRecord& record, StoredResult& result) {
    return std::fseek(archive, record.factor_offset, SEEK_SET) == 0 &&
           read_symbol_table(archive, result.factor_table) &&
           read_polynomial(archive, result.factor_table, result.factor_numerator) &&
           read_polynomial(archive, result.factor_table, result.factor_denominator) &&
           std::fseek(archive, record.numerator_offset, SEEK_SET) == 0 &&
           read_symbol_table(archive, result.numerator_table) &&
           read_polynomial(archive, result.numerator_table, result.numerator) &&
           std::fseek(archive, record.denominator_offset, SEEK_SET) == 0 &&
           read_denominators(archive, result.denominators);
}

SubprocessDenominators collect_denominators(int subprocess, std::FILE* index_file) {
    SubprocessDenominators found;
    std::FILE* catalog = std::fopen(tmp_file(catalog_name).c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file(archive_name).c_str(), "rb");
    if (catalog && archive) {
        for (const CatalogEntry& entry : read_catalog(catalog, archive)) {
            if (entry.record.subprocess != subprocess) continue;
            // read_catalog has read this list to its end already.
            DenominatorList list;
            std::fseek(archive, entry.record.denominator_offset, SEEK_SET);
            read_denominators(archive, list);
            if (list.size() > static_cast<std::size_t>(max_indexed_denominators))
                internal_error("collect_denominators", "a stored diagram with more than six denominators");
            Bytes record = index_record(entry.offset, list, found);
            checked_fwrite(record.data(), 1, record.size(), index_file);
        }
    }
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
    std::reverse(found.distinct.begin(), found.distinct.end());
    return found;
}
