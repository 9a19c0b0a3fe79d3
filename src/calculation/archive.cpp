// Writing results to the archive, the catalog and the checksums, reading
// them back checked against the process, and the denominator index of a
// subprocess.
#include "calculation/archive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "algebra/calculation_error.h"
#include "algebra/symbolic_state.h"
#include "base/crc32.h"
#include "base/internal_error.h"
#include "base/memory.h"
#include "base/records.h"
#include "base/safe_file.h"
#include "base/stage_error.h"
#include "base/work_paths.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/subprocess_lines.h"

namespace {

// The three files in "tmp" work together. The archive holds the encoded parts of the results, the
// catalog says which diagram they belong to and where they begin, and the checksum file holds a
// length and a CRC for them. Catalog record k and checksum record k are paired by position alone,
// so whatever removes or adds one must do the same to the other.
const char* const catalog_name = "catalog.tp";
const char* const archive_name = "archive.bt";
const char* const checksum_name = "catalog.sum";
// The coefficient fills the first 4 bytes; the other 4 stay zero and are not looked at when
// reading.
constexpr std::size_t monomial_header_size = 8;
constexpr std::size_t denominator_entry_header = 8;  // power, mass, width
// The longest denominator list: its count byte and 18 entries of 7 particles.
constexpr std::size_t longest_denominator_part =
    1 + max_denominators * (denominator_entry_header + max_momentum_particles + 1);

// Wn: the exponent words of every stored monomial of the table.
unsigned stored_words(const SymbolTable& table) {
    // Symbols are ordered by word, so the last one carries the highest word number. A table
    // without symbols stores no exponent words at all, and its monomials are then just the 8-byte
    // header.
    return table.symbols.empty() ? 0u : static_cast<unsigned>(table.symbols.back().word);
}

// --- Encoding --------------------------------------------------------------

// Makes room for size bytes at the end of the buffer; returns where they begin.
std::size_t grow(Bytes& bytes, std::size_t size) {
    // An offset is returned rather than a pointer because the next growth may move the buffer. The
    // new bytes are zero, and the encoders rely on that for gaps, for terminators and for the end
    // of a momentum.
    std::size_t at = bytes.size();
    bytes.resize(at + size, 0);
    return at;
}

void append_int32(Bytes& bytes, std::int32_t value) { put_int32(bytes, grow(bytes, 4), value); }

void append_symbol_table(Bytes& bytes, const SymbolTable& table) {
    append_int32(bytes, static_cast<std::int32_t>(table.symbols.size()));
    for (const Symbol& symbol : table.symbols) {
        // Bytes 10 and 11 of the record, between the order key and the word, are left zero.
        std::size_t at = grow(bytes, symbol_record_size);
        put_uint(bytes, at + 0, symbol.radix, 4);
        put_uint(bytes, at + 4, symbol.weight, 4);
        put_int16(bytes, at + 8, symbol.order_key);
        put_int32(bytes, at + 12, symbol.word);
        // put_text keeps the last byte of the slot zero, which parse_symbol_table insists on when
        // it reads the name back.
        put_text(bytes, at + 16, sizeof symbol.name, std::string(symbol.name, strnlen(symbol.name, sizeof symbol.name)));
    }
}

// Writes the monomials in list order, with as many exponent words as the table uses: for 2 words a
// record takes 8 + 2 * 4 = 16 bytes. The same table must be stored before the polynomial, since
// the reader gets the record size from it.
void append_polynomial(Bytes& bytes, const SymbolTable& table, Polynomial p) {
    const unsigned words = stored_words(table);
    const std::size_t record_size = monomial_header_size + 4 * std::size_t{words};
    for (; p; p = p->next) {
        std::size_t at = grow(bytes, record_size);
        put_int32(bytes, at, p->coefficient);
        for (unsigned w = 0; w < words; ++w) put_uint(bytes, at + monomial_header_size + 4 * w, p->words()[w], 4);
    }
    // An all-zero record ends the polynomial; a null polynomial is stored as this record alone. A
    // monomial with coefficient 0 would be taken for the end when read back.
    grow(bytes, record_size);
}

void append_denominators(Bytes& bytes, const DenominatorList& list) {
    // One byte is enough for the count because encode_result has already refused lists longer than
    // max_denominators.
    bytes[grow(bytes, 1)] = static_cast<unsigned char>(list.size());
    for (const Denominator& d : list) {
        // The last byte stays zero and ends the momentum, which works because particle numbers
        // start at 1. A momentum of 3 particles makes an entry of 8 + 3 + 1 = 12 bytes.
        std::size_t at = grow(bytes, denominator_entry_header + d.momentum.size() + 1);
        put_int32(bytes, at, d.power);
        put_int16(bytes, at + 4, static_cast<std::int16_t>(d.mass));
        put_int16(bytes, at + 6, static_cast<std::int16_t>(d.width));
        for (std::size_t k = 0; k < d.momentum.size(); ++k)
            bytes[at + denominator_entry_header + k] = static_cast<unsigned char>(d.momentum[k]);
    }
}

// The bounds follow from the field widths: mass and width go into signed 16-bit fields, and a
// particle into one byte whose value 0 is reserved as the end mark. Without this test the casts in
// append_denominators would silently change the numbers.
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

Bytes encode_checksum_record(const Bytes& catalog_record, const Bytes& parts) {
    Bytes bytes(checksum_record_size);
    put_uint(bytes, 0, parts.size(), 4);
    // The CRC of the catalog record is the starting value for the CRC of the parts, so one sum
    // covers both. A changed diagram number or offset is noticed even when the parts themselves
    // are intact.
    put_uint(bytes, 4, crc32(parts.data(), parts.size(), crc32(catalog_record.data(), catalog_record.size())), 4);
    return bytes;
}

// --- Writing ---------------------------------------------------------------

// A write or flush that fails throws DiskError naming the file: the store
// stops there, so that no catalog record names parts that are not on the
// disk.
void write_through(std::FILE* file, const char* name, const Bytes& bytes) {
    // The flush belongs to the test because fwrite may only fill the buffer; a full disk then
    // shows up here, before the next of the three files is written.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return;
    throw DiskError(tmp_file(name));
}

// Leaves the file positioned at its end, so a reader has to seek or rewind afterwards. A failing
// ftell gives -1, which append_result tests for and offsets_in_order turns into a refusal.
long end_of(std::FILE* file) {
    std::fseek(file, 0, SEEK_END);
    return std::ftell(file);
}

// --- Reading ---------------------------------------------------------------

bool read_bytes(std::FILE* file, Bytes& bytes, std::size_t size) {
    // False for a short read too, so a partial record at the end of the catalog ends the reading
    // loop like the end of the file.
    bytes.resize(size);
    return std::fread(bytes.data(), 1, size, file) == size;
}

// size bytes of the file from offset on, when the file holds them.
bool read_at(std::FILE* file, long offset, std::size_t size, Bytes& bytes) {
    // Seeking past the end succeeds by itself; it is the short read after it that makes the answer
    // false.
    return offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0 && read_bytes(file, bytes, size);
}

// A missing or empty file gives no bytes. For the checksum file this means that no catalog record
// can be confirmed.
Bytes whole_file(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    const long size = end_of(file);
    if (size > 0) read_at(file, 0, static_cast<std::size_t>(size), bytes);
    std::fclose(file);
    return bytes;
}

// A cursor over the bytes of one part: every field is taken only when the
// part still holds it, so no count read from the file can lead past its end.
class PartReader {
public:
    // Only a reference is kept, so the buffer must outlive the reader and stay unchanged
    // meanwhile.
    explicit PartReader(const Bytes& bytes) : bytes_(bytes) {}
    // The offset of the next size bytes, which are then taken; false when
    // the part ends first.
    bool take(std::size_t size, std::size_t& at) {
        // Written as a subtraction because position_ never passes the size, while position_ + size
        // could overflow. With 10 bytes and position 8, a request for 4 finds 2 left and fails,
        // leaving the position at 8.
        if (bytes_.size() - position_ < size) return false;
        at = position_;
        position_ += size;
        return true;
    }
    std::size_t position() const { return position_; }
    const Bytes& bytes() const { return bytes_; }

private:
    const Bytes& bytes_;
    std::size_t position_ = 0;
};

// The name a symbol of this order key must have: the model parameter, or
// the scalar product p<i>.p<j> of two momenta of the process; empty for a
// key that names neither (or a parameter whose name cannot be a symbol's).
std::string name_of_key(int key, const ResultLimits& limits) {
    const int parameters = limits.parameter_count();
    // Parameter keys index the list directly, beginning at 1, so entry 0 is not the name of any
    // key.
    if (key >= 1 && key <= parameters) {
        const std::string& name = limits.parameters[static_cast<std::size_t>(key)];
        return name.size() < sizeof(Symbol::name) ? name : std::string();
    }
    // The scalar products follow the parameters, ordered by j and then i. With 10 parameters p1.p2
    // has key 12, p1.p3 has 13, p2.p3 has 14 and p1.p4 has 15; key 11 names nothing.
    for (int j = 2; j <= limits.particles; ++j)
        for (int i = 1; i < j; ++i)
            if (key == parameters + (j - 1) * (j - 2) / 2 + i + 1) return scalar_product_name(i, j);
    return {};
}

// Keys strictly decreasing, each with its own name; words numbered from 1
// without a gap; inside a word the last symbol has weight 1 and each earlier
// one the product of the radices after it, the whole word fitting 32 bits.
bool table_fits(const SymbolTable& table, const ResultLimits& limits) {
    // For example, three symbols with radices 4, 3 and 5 that share a word must have weights 15, 5
    // and 1, and the word then holds numbers below 60.
    const std::vector<Symbol>& symbols = table.symbols;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        const Symbol& s = symbols[k];
        if (s.radix == 0 || name_of_key(s.order_key, limits) != s.name) return false;
        // The first symbol must open word 1. A later one needs a lower key than its predecessor,
        // which also excludes duplicates, and must be in the same word or the next.
        if (k == 0 ? s.word != 1 : s.order_key >= symbols[k - 1].order_key ||
                                      (s.word != symbols[k - 1].word && s.word != symbols[k - 1].word + 1))
            return false;
        const bool last_of_word = k + 1 == symbols.size() || symbols[k + 1].word != s.word;
        // Computed from the following symbol, which gets its own check in the next round. The
        // 64-bit product keeps two large 32-bit factors from wrapping round to a value that
        // happens to match.
        const std::uint64_t place = last_of_word ? 1 : std::uint64_t{symbols[k + 1].weight} * symbols[k + 1].radix;
        // A capacity of exactly 2^32 is allowed, because the largest number stored is one less.
        if (s.weight != place || std::uint64_t{s.weight} * s.radix > std::uint64_t{1} << 32) return false;
    }
    return true;
}

// The numbers one exponent word can hold: the product of its radices.
std::vector<std::uint64_t> word_capacities(const SymbolTable& table) {
    // The first symbol of a word has the largest weight, so its weight times its radix is the
    // product of all radices in the word: 15 * 4 = 60 for radices 4, 3 and 5. The size test skips
    // the later symbols of the word. This holds only for a table that passed table_fits.
    std::vector<std::uint64_t> capacity;
    for (const Symbol& s : table.symbols)
        if (capacity.size() < static_cast<std::size_t>(s.word)) capacity.push_back(std::uint64_t{s.weight} * s.radix);
    return capacity;
}

bool parse_symbol_table(PartReader& in, const ResultLimits& limits, SymbolTable& table) {
    table = {};
    table.parameter_count = limits.parameter_count();
    std::size_t at = 0;
    if (!in.take(4, at)) return false;
    const std::int32_t count = get_int32(in.bytes(), at);
    // Each symbol has a key of its own: a parameter or a scalar product.
    const int keys = limits.parameter_count() + limits.particles * (limits.particles - 1) / 2;
    // Tested before the loop, so a wild count cannot make the table grow. With 10 parameters and 4
    // particles there are 10 + 6 = 16 possible keys.
    if (count < 0 || count > keys) return false;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!in.take(symbol_record_size, at)) return false;
        const Bytes& bytes = in.bytes();
        Symbol symbol;
        symbol.radix = static_cast<std::uint32_t>(get_uint(bytes, at, 4));
        symbol.weight = static_cast<std::uint32_t>(get_uint(bytes, at + 4, 4));
        symbol.order_key = get_int16(bytes, at + 8);
        symbol.word = get_int32(bytes, at + 12);
        const std::string name = get_text(bytes, at + 16, sizeof symbol.name);
        // get_text returns the full slot length only when it found no zero byte; refusing that
        // also leaves room for the terminator in the copy below.
        if (name.size() == sizeof symbol.name) return false;  // no NUL
        std::copy(name.begin(), name.end(), symbol.name);
        table.symbols.push_back(symbol);
    }
    // At least 1 even without symbols, whereas stored_words gives 0 for such a table. The size of
    // stored records must therefore come from stored_words and not from this field.
    table.words = std::max(1u, stored_words(table));
    // Checked last because the weight of a symbol is judged by the one after it, which needs the
    // whole table.
    return table_fits(table, limits);
}

// Monomials up to the terminator, each exponent word below its capacity.
bool parse_polynomial(PartReader& in, const SymbolTable& table, StoredPolynomial& p) {
    p.clear();
    const unsigned words = stored_words(table);
    const std::vector<std::uint64_t> capacity = word_capacities(table);
    // Needs a table accepted by parse_symbol_table: its words have no gaps, so capacity has an
    // entry for every w below words.
    for (std::size_t at = 0; in.take(monomial_header_size + 4 * std::size_t{words}, at);) {
        StoredMonomial m;
        m.coefficient = get_int32(in.bytes(), at);
        for (unsigned w = 0; w < words; ++w) {
            m.words.push_back(static_cast<std::uint32_t>(get_uint(in.bytes(), at + monomial_header_size + 4 * w, 4)));
            // A number at or above the capacity cannot come from exponents that are all below
            // their radices: 60 is refused for radices 4, 3 and 5, where 59 is the largest.
            if (m.words.back() >= capacity[w]) return false;
        }
        const bool terminator = m.coefficient == 0;
        // A zero coefficient ends the polynomial, but only with zero exponent words; anything else
        // is taken as damage.
        if (terminator) return std::all_of(m.words.begin(), m.words.end(), [](std::uint32_t w) { return w == 0; });
        p.push_back(std::move(m));
    }
    // The bytes ran out before a terminator was met.
    return false;
}

// A propagator momentum: the particles on one side of the line, increasing,
// at most half of them (the reader's complement rule), never all of one kind.
bool momentum_fits(const std::vector<int>& momentum, int particles) {
    // With 5 particles a momentum may have 2 but not 3 of them, as 2 * 3 > 5. The strict increase
    // tested below excludes repeated particles as well.
    if (momentum.empty() || 2 * momentum.size() > static_cast<std::size_t>(particles)) return false;
    for (std::size_t k = 0; k < momentum.size(); ++k)
        if (momentum[k] < 1 || momentum[k] > particles || (k > 0 && momentum[k] <= momentum[k - 1])) return false;
    return true;
}

// A tree of n external lines has n - 3 propagators; the squared diagram
// holds those of the amplitude and of its conjugate.
int longest_list(int particles) { return std::min(max_denominators, std::max(0, 2 * (particles - 3))); }

bool parse_denominators(PartReader& in, const ResultLimits& limits, DenominatorList& list) {
    list.clear();
    std::size_t at = 0;
    if (!in.take(1, at)) return false;
    const int count = in.bytes()[at];
    // For 5 particles the limit is 2 * (5 - 3) = 4, unless max_denominators is smaller.
    if (count > longest_list(limits.particles)) return false;
    const int parameters = limits.parameter_count();
    for (int k = 0; k < count; ++k) {
        if (!in.take(denominator_entry_header, at)) return false;
        Denominator d;
        d.power = get_int32(in.bytes(), at);
        d.mass = get_int16(in.bytes(), at + 4);
        d.width = get_int16(in.bytes(), at + 6);
        // Lines of the amplitude and its conjugate merge at most into power 2.
        if (d.power < 1 || d.power > 2 || d.mass < 0 || d.mass > parameters || d.width < 0 || d.width > parameters)
            return false;
        // Particle bytes follow until a zero. The length is tested before a particle is added, so
        // a momentum of the full max_momentum_particles still passes if the zero comes next.
        for (;;) {
            if (!in.take(1, at)) return false;
            const int c = in.bytes()[at];
            if (c == 0) break;
            if (d.momentum.size() == static_cast<std::size_t>(max_momentum_particles)) return false;
            d.momentum.push_back(c);
        }
        if (!momentum_fits(d.momentum, limits.particles)) return false;
        list.push_back(std::move(d));
    }
    return true;
}

// The three parts from the bytes that begin at the factor offset: each part
// ends exactly where the next begins.  used becomes the length of the three.
bool parse_parts(const Bytes& bytes, const CatalogRecord& r, const ResultLimits& limits, StoredResult& result,
                 std::size_t& used) {
    PartReader in(bytes);
    // The buffer begins at the factor offset, so the other offsets are made relative to it: 1000,
    // 1240 and 1900 in the catalog become 0, 240 and 900. The caller must have checked
    // offsets_in_order, or the differences could be negative and turn into huge sizes.
    const auto numerator_at = static_cast<std::size_t>(r.numerator_offset - r.factor_offset);
    const auto denominator_at = static_cast<std::size_t>(r.denominator_offset - r.factor_offset);
    // The order of the calls is the order of the parts, since they share one cursor, and a
    // polynomial is read only after its table was accepted. The first failure stops the chain and
    // leaves result partly filled.
    if (!parse_symbol_table(in, limits, result.factor_table) ||
        !parse_polynomial(in, result.factor_table, result.factor_numerator) ||
        !parse_polynomial(in, result.factor_table, result.factor_denominator) || in.position() != numerator_at ||
        !parse_symbol_table(in, limits, result.numerator_table) ||
        !parse_polynomial(in, result.numerator_table, result.numerator) || in.position() != denominator_at ||
        !parse_denominators(in, limits, result.denominators))
        return false;
    // Left to the caller to judge: record_sound demands that nothing is left over, while
    // read_stored_result reads more than it needs and ignores the rest.
    used = in.position();
    return true;
}

bool offsets_in_order(const CatalogRecord& r, long archive_size) {
    // The comparisons are strict because no part is empty: even a result without symbols or
    // denominators has its counts and terminators. An archive size of -1 or 0 fails for any
    // offsets.
    return r.factor_offset >= 0 && r.factor_offset < r.numerator_offset && r.numerator_offset < r.denominator_offset &&
           r.denominator_offset < archive_size;
}

CatalogRecord decode_catalog_record(const Bytes& bytes) {
    // The order follows the fields of CatalogRecord, as in the initialization in append_result,
    // and must match the offsets in encode_catalog_record.
    return {get_int32(bytes, 0), get_int32(bytes, 4), get_int32(bytes, 8), get_int32(bytes, 12), get_int32(bytes, 16)};
}

// A record is sound when its checksum holds over its bytes and the parts
// it names, and the parts read as a result of the process.
bool record_sound(const Bytes& record_bytes, const CatalogRecord& r, const Bytes& checksums, std::size_t index,
                  std::FILE* archive, long archive_size, const ResultLimits& limits) {
    const std::size_t at = index * checksum_record_size;
    // A checksum file that ends too early makes the record unsound. The offsets are tested here as
    // well, because the subtraction in the length test needs a factor offset inside the archive.
    if (checksums.size() < at + checksum_record_size || !offsets_in_order(r, archive_size)) return false;
    const std::uint64_t length = get_uint(checksums, at, 4);
    // The length comes from a file, so it is bounded by what the archive holds before a buffer of
    // that size is made.
    if (length > static_cast<std::uint64_t>(archive_size - r.factor_offset)) return false;
    Bytes parts;
    if (!read_at(archive, r.factor_offset, static_cast<std::size_t>(length), parts)) return false;
    // Must chain the two sums in the same order as encode_checksum_record.
    const std::uint32_t sum = crc32(parts.data(), parts.size(), crc32(record_bytes.data(), record_bytes.size()));
    if (sum != get_uint(checksums, at + 4, 4)) return false;
    StoredResult result;
    std::size_t used = 0;
    return parse_parts(parts, r, limits, result, used) && used == parts.size();
}

bool names_squared_diagram(const CatalogRecord& r, const ResultLimits& limits) {
    // The subprocess number counts from 1 and is tested before it is used as an index.
    if (r.subprocess < 1 || static_cast<std::size_t>(r.subprocess) > limits.subprocesses.size()) return false;
    const std::size_t count = limits.subprocesses[static_cast<std::size_t>(r.subprocess - 1)].statuses.size();
    return r.diagram >= 1 && static_cast<std::size_t>(r.diagram) <= count;
}

using PlaceSet = std::set<std::pair<int, int>>;

PlaceSet places_of(const std::vector<CatalogEntry>& entries) {
    PlaceSet places;
    for (const CatalogEntry& e : entries) places.insert({e.record.subprocess, e.record.diagram});
    return places;
}

// Calculated diagrams (status 1) that no sound record holds.
int count_missing(const std::vector<CatalogEntry>& entries, const ResultLimits& limits,
                  std::vector<DiagramPlace>* places = nullptr) {
    const PlaceSet stored = places_of(entries);
    int missing = 0;
    for (std::size_t s = 0; s < limits.subprocesses.size(); ++s) {
        const std::vector<std::uint8_t>& statuses = limits.subprocesses[s].statuses;
        for (std::size_t d = 0; d < statuses.size(); ++d) {
            if (statuses[d] != diagram_status::calculated) continue;
            // The indices count from 0 and the places from 1: s = 0 and d = 4 is diagram 5 of
            // subprocess 1.
            const DiagramPlace place{static_cast<int>(s + 1), static_cast<int>(d + 1)};
            if (stored.count({place.subprocess, place.diagram})) continue;
            ++missing;
            if (places) places->push_back(place);
        }
    }
    return missing;
}

// The number of records complete in both the catalog and the checksums.
std::uintmax_t complete_records() {
    std::error_code error;
    const std::uintmax_t catalog = std::filesystem::file_size(tmp_file(catalog_name), error);
    if (error) return 0;
    const std::uintmax_t checksums = std::filesystem::file_size(tmp_file(checksum_name), error);
    if (error) return 0;
    // The divisions drop a partly written record, and the smaller count wins: 7 whole catalog
    // records with 6 whole checksums count as 6. A missing file counts as 0.
    return std::min(catalog / catalog_record_size, checksums / checksum_record_size);
}

bool cut_to(const std::string& path, std::uintmax_t size) {
    std::error_code error;
    // A missing file is right only when nothing should be in it; it is not created here.
    if (!std::filesystem::exists(path, error)) return size == 0;
    if (std::filesystem::file_size(path, error) == size) return true;
    std::filesystem::resize_file(path, size, error);
    return !error;
}

// Cuts the catalog and the checksums to the records complete in both.
bool drop_incomplete_tail() {
    // append_result writes the catalog before the checksums, so an interrupted store can leave a
    // catalog record without its checksum. If it stayed, the next checksum would be paired with it
    // and all later pairs would be shifted by one. The archive is not cut, as parts that no record
    // names do no harm there.
    const std::uintmax_t records = complete_records();
    return cut_to(tmp_file(catalog_name), records * catalog_record_size) &&
           cut_to(tmp_file(checksum_name), records * checksum_record_size);
}

// Writes bytes (possibly none) to a new file beside path and renames it
// over path; DiskError names path when that fails.
void replace_file(const std::string& path, const Bytes& bytes) {
    SafeFile fresh(path);
    // An empty vector may have no data pointer, so nothing is written then and the commit produces
    // an empty file. If the write fails, the destructor of fresh removes the temporary.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), fresh.file()) != bytes.size())
        throw DiskError(path);
    fresh.commit();
}

void write_status(std::FILE* squared, long record, std::uint8_t status) {
    // record counts from 0 over the whole file. Only the status byte is replaced, so the file must
    // be open for update; the write may stay in the buffer until the caller flushes.
    const long at = record * static_cast<long>(SquaredRecord::size) + static_cast<long>(SquaredRecord::status_offset);
    if (std::fseek(squared, at, SEEK_SET) != 0 || std::fwrite(&status, 1, 1, squared) != 1)
        throw DiskError(tmp_file("csproces.tp"));
}

// --- Denominator index -----------------------------------------------------

int distinct_number(SubprocessDenominators& found, const Denominator& d) {
    // The power is left out of the comparison, so the same line with power 1 in one diagram and 2
    // in another shares one number.
    for (const DistinctDenominator& known : found.distinct)
        if (known.momentum == d.momentum && known.mass == d.mass && known.width == d.width) return known.number;
    // Denominators with and without a width are numbered separately, both from 1. A number is
    // therefore unique only together with whether the width is 0.
    int number = d.width != 0 ? ++found.with_width : ++found.without_width;
    found.distinct.push_back({number, d.mass, d.width, d.momentum});
    return number;
}

Bytes index_record(long catalog_offset, const DenominatorList& list, SubprocessDenominators& found) {
    Bytes bytes(denominator_index_record_size);
    put_int32(bytes, 0, static_cast<std::int32_t>(catalog_offset));
    put_int32(bytes, 4, static_cast<std::int32_t>(list.size()));
    // Entries of 12 bytes follow the 8-byte head, so the second one begins at byte 20. Unused
    // entries stay zero, which keeps all index records the same size; the caller must see to it
    // that the list fits.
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
    // Done before opening, because the append mode puts new records directly after whatever the
    // files hold.
    if (!drop_incomplete_tail()) return 0;
    files.archive = std::fopen(tmp_file(archive_name).c_str(), "ab");
    files.catalog = std::fopen(tmp_file(catalog_name).c_str(), "ab");
    files.checksums = std::fopen(tmp_file(checksum_name).c_str(), "ab");
    if (files.archive && files.catalog && files.checksums) return 1;
    // Closes those of the three that did open, so a failure leaves files empty.
    close_result_files(files);
    return 0;
}

void close_result_files(ResultFiles& files) {
    if (files.catalog) std::fclose(files.catalog);
    if (files.archive) std::fclose(files.archive);
    if (files.checksums) std::fclose(files.checksums);
    // With the pointers cleared, a second call does nothing.
    files = {};
}

EncodedResult encode_result(Polynomial numerator, Polynomial factor_numerator, Polynomial factor_denominator,
                            const DenominatorList& denominators) {
    // Refused before any byte is encoded, since the encoders cast to the narrow fields without
    // testing.
    if (denominators.size() > static_cast<std::size_t>(max_denominators) ||
        !std::all_of(denominators.begin(), denominators.end(), fits_archive))
        throw CalculationError("Denominator list does not fit the results archive");

    EncodedResult result;
    Bytes& parts = result.parts;
    // The tables are taken from the shared symbolic state, so the call must come while they still
    // describe the three polynomials. Both factor polynomials use one table, which is stored once
    // in front of them.
    append_symbol_table(parts, symbolic.factor_table);
    append_polynomial(parts, symbolic.factor_table, factor_numerator);
    append_polynomial(parts, symbolic.factor_table, factor_denominator);
    // Counted from the start of parts; append_result adds the place in the archive. With the
    // archive at 1000 and this at 240 the catalog says 1240.
    result.numerator_part = parts.size();
    append_symbol_table(parts, symbolic.numerator_table);
    append_polynomial(parts, symbolic.numerator_table, numerator);
    result.denominator_part = parts.size();
    append_denominators(parts, denominators);
    return result;
}

void append_result(ResultFiles& files, const DiagramPlace& place, const EncodedResult& result) {
    if (!files.archive || !files.catalog || !files.checksums) internal_error("append_result", "the result files are not open");
    const long start = end_of(files.archive);
    // ftell failed; going on would put a negative offset into the catalog.
    if (start < 0) throw DiskError(tmp_file(archive_name));
    // Catalog offsets are signed 32-bit numbers.
    if (static_cast<std::uintmax_t>(start) + result.parts.size() >
        static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
        throw CalculationError("The results archive would exceed 2 GB");
    const CatalogRecord record{place.subprocess, place.diagram, static_cast<std::int32_t>(start),
                               static_cast<std::int32_t>(start + result.numerator_part),
                               static_cast<std::int32_t>(start + result.denominator_part)};
    const Bytes catalog_record = encode_catalog_record(record);
    // Archive first, then catalog, then checksum: a failure on the way leaves at most unnamed
    // parts or an unpaired catalog record, and drop_incomplete_tail cuts the latter before the
    // next store.
    write_through(files.archive, archive_name, result.parts);
    write_through(files.catalog, catalog_name, catalog_record);
    write_through(files.checksums, checksum_name, encode_checksum_record(catalog_record, result.parts));
}

void store_result(ResultFiles& files, const DiagramPlace& place, Polynomial numerator, Polynomial factor_numerator,
                  Polynomial factor_denominator, const DenominatorList& denominators) {
    append_result(files, place, encode_result(numerator, factor_numerator, factor_denominator, denominators));
}

ResultLimits result_limits(const std::vector<Parameter>& parameters, int particles) {
    ResultLimits limits;
    for (const Parameter& p : parameters) limits.parameters.push_back(p.name);
    // Keeps an entry 0 in the list even when there are no parameters.
    if (limits.parameters.empty()) limits.parameters.emplace_back();
    limits.particles = particles;
    std::FILE* lines = std::fopen(tmp_file("menuq.ch").c_str(), "rb");
    std::FILE* squared = std::fopen(tmp_file("csproces.tp").c_str(), "rb");
    // Without both files there are no subprocesses in the limits, and then no catalog record can
    // be placed. Otherwise the lines are read from 1 up to the first that does not read.
    for (int k = 1; lines && squared; ++k) {
        const std::optional<SubprocessLine> line = subprocess_line_read(lines, LineFile::squared, k);
        if (!line) break;
        SubprocessStatuses subprocess{line->first, {}};
        Bytes record;
        for (long d = 0; d < line->total(); ++d) {
            // The records of a subprocess lie together, starting at record line->first. If the
            // file ends early the status list is shorter, and names_squared_diagram refuses the
            // diagrams beyond it.
            if (!read_at(squared, (line->first + d) * static_cast<long>(SquaredRecord::size), SquaredRecord::size,
                         record))
                break;
            subprocess.statuses.push_back(record[SquaredRecord::status_offset]);
        }
        // Added even with a short status list, so that entry k - 1 remains subprocess k.
        limits.subprocesses.push_back(std::move(subprocess));
    }
    if (lines) std::fclose(lines);
    if (squared) std::fclose(squared);
    return limits;
}

CatalogReading read_catalog(std::FILE* catalog, std::FILE* archive, const ResultLimits& limits) {
    CatalogReading reading;
    const long archive_size = end_of(archive);
    const Bytes checksums = whole_file(tmp_file(checksum_name));
    std::rewind(catalog);
    Bytes bytes;
    PlaceSet stored;
    // index counts the rejected records too, because both the pairing with the checksums and the
    // offset of an entry depend on the position in the catalog.
    for (std::size_t index = 0; read_bytes(catalog, bytes, catalog_record_size); ++index) {
        const CatalogRecord record = decode_catalog_record(bytes);
        // A record is counted under the first test it fails, or else becomes an entry. Its place
        // is marked as stored only after the first two tests, so a damaged record does not turn a
        // later sound one for the same diagram into a duplicate.
        if (!record_sound(bytes, record, checksums, index, archive, archive_size, limits)) {
            ++reading.check.failed;
        } else if (!names_squared_diagram(record, limits)) {
            ++reading.check.misplaced;
        } else if (!stored.insert({record.subprocess, record.diagram}).second) {
            ++reading.check.duplicated;
        } else {
            reading.entries.push_back({static_cast<long>(index * catalog_record_size), record});
        }
    }
    // Counted from the accepted entries, so a diagram whose only record was rejected is missing as
    // well.
    reading.check.missing = count_missing(reading.entries, limits);
    return reading;
}

CatalogCheck check_stored_results(const ResultLimits& limits) {
    std::FILE* catalog = std::fopen(tmp_file(catalog_name).c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file(archive_name).c_str(), "rb");
    CatalogCheck check;
    // If either file cannot be opened nothing is readable, and every calculated diagram counts as
    // missing.
    if (catalog && archive) check = read_catalog(catalog, archive, limits).check;
    else check.missing = count_missing({}, limits);
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
    return check;
}

int forget_damaged_results(const ResultLimits& limits) {
    // Stays empty when the catalog or the archive cannot be opened; both record files are then
    // replaced by empty ones and all calculated diagrams are given back.
    std::vector<CatalogEntry> sound;
    std::FILE* catalog = std::fopen(tmp_file(catalog_name).c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file(archive_name).c_str(), "rb");
    if (catalog && archive) sound = read_catalog(catalog, archive, limits).entries;
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);

    // The sound records and their checksums, in their order.
    const Bytes old_catalog = whole_file(tmp_file(catalog_name));
    // The old bytes are copied as they are and not encoded again, so the kept sums still hold. The
    // archive is left alone, which keeps the offsets in the kept records valid.
    const Bytes old_checksums = whole_file(tmp_file(checksum_name));
    Bytes kept_catalog, kept_checksums;
    for (const CatalogEntry& e : sound) {
        // The offset is a multiple of the record size, so the division gives the position of the
        // matching checksum.
        const auto index = static_cast<std::size_t>(e.offset) / catalog_record_size;
        kept_catalog.insert(kept_catalog.end(), old_catalog.begin() + e.offset,
                            old_catalog.begin() + e.offset + static_cast<long>(catalog_record_size));
        const auto at = static_cast<long>(index * checksum_record_size);
        kept_checksums.insert(kept_checksums.end(), old_checksums.begin() + at,
                              old_checksums.begin() + at + static_cast<long>(checksum_record_size));
    }
    replace_file(tmp_file(checksum_name), kept_checksums);
    replace_file(tmp_file(catalog_name), kept_catalog);

    std::vector<DiagramPlace> places;
    count_missing(sound, limits, &places);
    if (places.empty()) return 0;
    // Opened for update, which keeps the contents; a write mode would empty the files. limits
    // itself is not changed, so its statuses are out of date for these diagrams afterwards.
    std::FILE* squared = std::fopen(tmp_file("csproces.tp").c_str(), "r+b");
    std::FILE* lines = std::fopen(tmp_file("menuq.ch").c_str(), "r+b");
    try {
        if (!squared) throw DiskError(tmp_file("csproces.tp"));
        if (!lines) throw DiskError(tmp_file("menuq.ch"));
        for (const DiagramPlace& place : places) {
            const SubprocessStatuses& s = limits.subprocesses[static_cast<std::size_t>(place.subprocess - 1)];
            // The diagram number counts from 1 inside its subprocess: with first = 40, diagram 3
            // is record 42.
            write_status(squared, s.first + place.diagram - 1, diagram_status::kept);
            // Read again for every place, because several places may belong to one subprocess and
            // the counts changed for the previous one must carry over.
            std::optional<SubprocessLine> line = subprocess_line_read(lines, LineFile::squared, place.subprocess);
            if (!line) throw DiskError(tmp_file("menuq.ch"));
            // Moves one diagram from the calculated to the remaining ones; the count stays at 0 if
            // it was already there.
            line->calculated = std::max(0, line->calculated - 1);
            ++line->remaining;
            subprocess_line_write(lines, LineFile::squared, *line);
        }
        // Buffered changes may fail only now, so both files are flushed before success is
        // reported.
        if (std::fflush(squared) != 0) throw DiskError(tmp_file("csproces.tp"));
        if (std::fflush(lines) != 0) throw DiskError(tmp_file("menuq.ch"));
    } catch (...) {
        if (squared) std::fclose(squared);
        if (lines) std::fclose(lines);
        throw;
    }
    std::fclose(squared);
    std::fclose(lines);
    return static_cast<int>(places.size());
}

bool read_stored_result(std::FILE* archive, const CatalogRecord& record, const ResultLimits& limits,
                        StoredResult& result) {
    const long archive_size = end_of(archive);
    if (!offsets_in_order(record, archive_size)) return false;
    // Up to the longest list the denominator part can be, or the archive's end.
    const long end = std::min<long>(archive_size, record.denominator_offset + static_cast<long>(longest_denominator_part));
    Bytes parts;
    std::size_t used = 0;
    return read_at(archive, record.factor_offset, static_cast<std::size_t>(end - record.factor_offset), parts) &&
           parse_parts(parts, record, limits, result, used);
}

SubprocessDenominators collect_denominators(const ResultLimits& limits, int subprocess, std::FILE* index_file) {
    SubprocessDenominators found;
    std::FILE* catalog = std::fopen(tmp_file(catalog_name).c_str(), "rb");
    std::FILE* archive = std::fopen(tmp_file(archive_name).c_str(), "rb");
    if (catalog && archive) {
        // The loop binds directly to a member of the returned object, which keeps that object
        // alive until the loop ends. The whole catalog is checked on every call, whichever
        // subprocess is wanted.
        for (const CatalogEntry& entry : read_catalog(catalog, archive, limits).entries) {
            if (entry.record.subprocess != subprocess) continue;
            StoredResult result;
            // read_catalog has just parsed these bytes through the same open files, so a failure
            // here is an internal error and not a damaged file.
            if (!read_stored_result(archive, entry.record, limits, result))
                internal_error("collect_denominators", "a sound record no longer reads");
            // The fixed-size index record has no room for more entries, so this test must come
            // before index_record.
            if (result.denominators.size() > static_cast<std::size_t>(max_indexed_denominators))
                internal_error("collect_denominators", "a stored diagram with more than six denominators");
            Bytes record = index_record(entry.offset, result.denominators, found);
            checked_fwrite(record.data(), 1, record.size(), index_file);
        }
    }
    if (catalog) std::fclose(catalog);
    if (archive) std::fclose(archive);
    // Puts the most recently found denominator first. The numbers are kept in the entries, so
    // those already written to the index still match.
    std::reverse(found.distinct.begin(), found.distinct.end());
    return found;
}
