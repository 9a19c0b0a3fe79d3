// The results catalog and archive: the bytes of a stored diagram at their
// offsets and its checksum, reading them back, the edge cases of empty
// tables and pure numbers, records cut short by a run that died, a full
// disk, records damaged, doubled or out of place, and the denominator index
// of a subprocess.
#include "calculation/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "algebra_fixture.h"
#include "result_seal.h"
#include "work_directory.h"
#include "algebra/calculation_error.h"
#include "base/crc32.h"
#include "base/records.h"
#include "base/stage_error.h"
#include "diagrams/diagram_tree.h"

namespace fs = std::filesystem;

namespace {

using namespace algebra_test;

// Model parameters by number: EE 1, SW 2, MZ 3, wZ 4, MW 5, MH 6, wH 7.
const ParameterNumbering parameters = numbering({"EE", "SW", "MZ", "wZ", "MW", "MH", "wH"});
// These numbers are also the positions in limits.parameters, whose entry 0 is empty, and the
// values the archive stores for the mass and width of a denominator. A width of 0 therefore names
// no parameter and means that the denominator has no width.
constexpr int MZ = 3, wZ = 4, MW = 5, MH = 6, wH = 7;

// Expected file contents, written out field by field.
struct ByteText {
    Bytes bytes;
    // Appends the low four bytes, lowest first: 70001, which is 0x11171, becomes 71 11 01 00. The
    // argument is 64 bits wide so that a negative coefficient and an unsigned CRC above 2^31 both
    // pass through with their low 32 bits unchanged.
    ByteText& i32(std::int64_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return *this;
    }
    ByteText& i16(int v) {
        for (int k = 0; k < 2; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return *this;
    }
    ByteText& u8(int v) {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // Fills up with NULs to exactly eight bytes, so "p1.p2" is followed by three of them. A longer
    // name would be cut at eight, and a name of eight characters would have no NUL at all.
    ByteText& name8(const std::string& name) {
        for (std::size_t k = 0; k < 8; ++k) bytes.push_back(k < name.size() ? static_cast<unsigned char>(name[k]) : 0);
        return *this;
    }
    ByteText& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// A file that cannot be opened gives an empty result, the same as an empty file, so a comparison
// with expected bytes fails instead of throwing.
Bytes file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The tests store through files and read back through catalog_reading and stored, which open the
// files on disk afresh at each call. What was stored must therefore be closed, or at least
// flushed, before it is read. Each test gets its own fixture object, so a test may change limits
// without touching the others.
class ResultsArchive : public AlgebraTest {
protected:
    // Runs also when an ASSERT has left the test early with the files open. After most tests they
    // are closed already, so close_result_files has to accept a second call. The symbol tables are
    // global and are emptied here so that the next test does not start with this one's symbols.
    void TearDown() override {
        close_result_files(files);
        symbolic.factor_table = {};
        symbolic.numerator_table = {};
        AlgebraTest::TearDown();
    }

    // Packs the two tables of the diagram from (name, degree) lists.
    static void use_tables(const std::vector<std::pair<std::string, unsigned>>& factor,
                           const std::vector<std::pair<std::string, unsigned>>& numerator) {
        // Both tables are rebuilt from nothing, because collecting adds to what a table holds. The
        // degree is the highest power that must fit, so packing gives radix degree + 1: EE with
        // degree 2 gets radix 3 for the exponents 0 to 2. Polynomials may be built only after the
        // packing, since their exponent words follow from it.
        symbolic.factor_table = {};
        for (const auto& [name, degree] : factor) collect_symbol(symbolic.factor_table, name, degree);
        pack_symbol_table(symbolic.factor_table, parameters);
        symbolic.numerator_table = {};
        for (const auto& [name, degree] : numerator) collect_symbol(symbolic.numerator_table, name, degree);
        pack_symbol_table(symbolic.numerator_table, parameters);
    }

    // Stores a small result (factor 1/2, numerator 3) with the given denominators.
    void store_simple(int subprocess, int diagram, const DenominatorList& denominators) {
        use_tables({}, {{"MZ", 2}});
        // A polynomial is laid out by the table selected while it is built, so each selection must
        // stand before the polynomials that belong to it. Here the factor table is empty and its
        // monomials have no exponent word, while those of the numerator have one. With one
        // two-particle denominator the result takes 36 + 28 + 24 + 1 + 11 = 100 bytes of the
        // archive.
        select_symbol_table(symbolic.factor_table);
        ScratchPolynomial one(poly_one()), two(poly_constant(2));
        select_symbol_table(symbolic.numerator_table);
        ScratchPolynomial three(poly_constant(3));
        store_result(files, {subprocess, diagram}, three.get(), one.get(), two.get(), denominators);
    }

    // When either file cannot be opened the reading stays as constructed, with no entries, and the
    // size checks in the tests then fail.
    CatalogReading catalog_reading() const {
        std::FILE* catalog = std::fopen((dir / "tmp" / "catalog.tp").c_str(), "rb");
        std::FILE* archive = std::fopen((dir / "tmp" / "archive.bt").c_str(), "rb");
        CatalogReading reading;
        if (catalog && archive) reading = read_catalog(catalog, archive, limits);
        if (catalog) std::fclose(catalog);
        if (archive) std::fclose(archive);
        return reading;
    }
    std::vector<CatalogEntry> catalog_entries() const { return catalog_reading().entries; }

    // A failed read is recorded as a test failure but does not stop the test. The result returned
    // then must not be relied on, and the comparisons after the call may fail as well.
    StoredResult stored(const CatalogRecord& record) const {
        std::FILE* archive = std::fopen((dir / "tmp" / "archive.bt").c_str(), "rb");
        StoredResult result;
        EXPECT_TRUE(archive && read_stored_result(archive, record, limits, result));
        if (archive) std::fclose(archive);
        return result;
    }

    void seal_as_they_are() const { result_seal::reseal(dir / "tmp"); }

    fs::path catalog_path() const { return dir / "tmp" / "catalog.tp"; }
    fs::path archive_path() const { return dir / "tmp" / "archive.bt"; }
    fs::path checksum_path() const { return dir / "tmp" / "catalog.sum"; }

    // The parameters above (entry 0 unused), a 2 -> 4 process, and two
    // subprocesses of ten squared diagrams none of which is calculated yet.
    ResultLimits limits{{"", "EE", "SW", "MZ", "wZ", "MW", "MH", "wH"}, 6,
                        {{0, std::vector<std::uint8_t>(10, 0)}, {10, std::vector<std::uint8_t>(10, 0)}}};

    // The order of these members matters: dir is initialised from work, so work has to be declared
    // before it.
    WorkDirectory work{"archive"};
    fs::path dir = work.path();
    ResultFiles files;
};

// The form of std::equal with both ends also compares the lengths, so a table with an extra symbol
// at its end is not taken as equal. Names are compared by their characters.
bool same_symbols(const SymbolTable& a, const SymbolTable& b) {
    return std::equal(a.symbols.begin(), a.symbols.end(), b.symbols.begin(), b.symbols.end(),
                      [](const Symbol& x, const Symbol& y) {
                          return x.radix == y.radix && x.weight == y.weight && x.order_key == y.order_key &&
                                 x.word == y.word && std::string(x.name) == y.name;
                      });
}

// Turns the linked list into the form the reader returns. The caller gives the number of exponent
// words of the table p was built under: fewer would drop exponents, more would read past the
// monomial. With two words 5 p1.p2^2 becomes {5, {2, 0}} and -7 MZ becomes {-7, {0, 1}}. A null
// polynomial gives an empty list.
StoredPolynomial stored_form(Polynomial p, unsigned words) {
    StoredPolynomial s;
    for (; p; p = p->next) s.push_back({p->coefficient, std::vector<std::uint32_t>(p->words(), p->words() + words)});
    return s;
}

// A monomial takes 8 bytes and 4 for each exponent word: 12 in the factor, 16 in the numerator,
// and the terminators are as long. SW comes first with weight 3, the radix of EE after it, so the
// largest factor word is 1 * 3 + 2 * 1 = 5. Two radices of 70001 multiply to about 4.9e9, more
// than the 2^32 values of a word, hence the second word for MZ.
TEST_F(ResultsArchive, OneResultIsWrittenFieldByFieldAndReadsBack) {
    // Factor table: SW (key 2, radix 2) and EE (key 1, radix 3) share word 1.
    // Numerator table: p1.p2 (key 7 + 0 + 1 + 1 = 9) and MZ (key 3), radix
    // 70001 each, too large together for one word: Wn = 2.
    use_tables({{"EE", 2}, {"SW", 1}}, {{"MZ", 70000}, {"p1.p2", 70000}});
    select_symbol_table(symbolic.numerator_table);
    ScratchPolynomial numerator(polynomial({{5, {{"p1.p2", 2}}}, {-7, {{"MZ", 1}}}}));
    select_symbol_table(symbolic.factor_table);
    ScratchPolynomial factor_numerator(polynomial({{3, {{"EE", 2}}}}));
    ScratchPolynomial factor_denominator(polynomial({{4, {{"SW", 1}}}}));
    const DenominatorList denominators = {{2, MZ, wZ, {1, 2}}, {1, MW, 0, {1, 3}}};

    // The factor table is the selected one during this store, whereas store_simple leaves the
    // numerator table selected. The bytes must come out right in both cases, so store_result may
    // not depend on the selection its caller left.
    ASSERT_EQ(open_result_files(files), 1);
    store_result(files, {1, 3}, numerator.get(), factor_numerator.get(), factor_denominator.get(), denominators);
    close_result_files(files);

    ByteText archive;
    archive.i32(2)                                                         //   0 factor table: 2 symbols
        .i32(2).i32(3).i16(2).i16(0).i32(1).name8("SW")                    //   4 radix, weight, key, -, word, name
        .i32(3).i32(1).i16(1).i16(0).i32(1).name8("EE")                    //  28
        .i32(3).i32(0).i32(2 * 1)                                          //  52 3 EE^2: word 2 * weight 1
        .zeros(12)                                                         //  64 terminator
        .i32(4).i32(0).i32(1 * 3)                                          //  76 4 SW: word 1 * weight 3
        .zeros(12)                                                         //  88 terminator
        .i32(2)                                                            // 100 numerator table
        .i32(70001).i32(1).i16(9).i16(0).i32(1).name8("p1.p2")             // 104
        .i32(70001).i32(1).i16(3).i16(0).i32(2).name8("MZ")                // 128
        .i32(5).i32(0).i32(2).i32(0)                                       // 152 5 p1.p2^2
        .i32(-7).i32(0).i32(0).i32(1)                                      // 168 -7 MZ
        .zeros(16)                                                         // 184 terminator
        .u8(2)                                                             // 200 two denominators
        .i32(2).i16(MZ).i16(wZ).u8(1).u8(2).u8(0)                          // 201 power 2, momentum 1,2
        .i32(1).i16(MW).i16(0).u8(1).u8(3).u8(0);                          // 212 no width, momentum 1,3
    EXPECT_EQ(file_bytes(archive_path()), archive.bytes);
    ByteText catalog;
    // The places of the three parts are absolute offsets in the archive: the factor part at 0, the
    // numerator part at 100 and the denominators at 200. The record holds five 32-bit numbers, 20
    // bytes, and says nothing of where the last part ends.
    catalog.i32(1).i32(3).i32(0).i32(100).i32(200);
    EXPECT_EQ(file_bytes(catalog_path()), catalog.bytes);
    // The checksum: the length of the parts, and the CRC-32 of the catalog
    // record followed by them.
    ByteText checksum;
    // The CRC of the 20 catalog bytes is the starting value for the CRC of the parts, so a change
    // of the diagram number or of an offset is noticed as well as a change in the archive. As this
    // is the only result, its parts are the whole archive, 223 bytes.
    checksum.i32(static_cast<std::int64_t>(archive.bytes.size()))
        .i32(crc32(archive.bytes.data(), archive.bytes.size(), crc32(catalog.bytes.data(), 20)));
    EXPECT_EQ(file_bytes(checksum_path()), checksum.bytes);

    std::vector<CatalogEntry> entries = catalog_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].offset, 0);
    StoredResult result = stored(entries[0].record);
    EXPECT_TRUE(same_symbols(result.factor_table, symbolic.factor_table));
    EXPECT_TRUE(same_symbols(result.numerator_table, symbolic.numerator_table));
    EXPECT_EQ(result.numerator, stored_form(numerator.get(), 2));
    EXPECT_EQ(result.factor_numerator, stored_form(factor_numerator.get(), 1));
    EXPECT_EQ(result.factor_denominator, stored_form(factor_denominator.get(), 1));
    EXPECT_EQ(result.denominators, denominators);
}

TEST_F(ResultsArchive, EmptyFactorTableAndPureNumberNumerator) {
    // A factor without symbols: count 0 and 8-byte monomial records; a numerator
    // that is a number: one monomial with its word 0, then the terminator.
    use_tables({}, {{"MZ", 2}});
    select_symbol_table(symbolic.factor_table);
    ScratchPolynomial factor_numerator(poly_constant(-3)), factor_denominator(poly_constant(16));
    select_symbol_table(symbolic.numerator_table);
    ScratchPolynomial numerator(poly_constant(6));

    ASSERT_EQ(open_result_files(files), 1);
    store_result(files, {2, 1}, numerator.get(), factor_numerator.get(), factor_denominator.get(), {});
    close_result_files(files);

    ByteText archive;
    archive.i32(0)                                                    //  0 empty factor table
        .i32(-3).i32(0).zeros(8)                                      //  4 -3, terminator
        .i32(16).i32(0).zeros(8)                                      // 20 16, terminator
        .i32(1).i32(3).i32(1).i16(MZ).i16(0).i32(1).name8("MZ")       // 36 numerator table
        .i32(6).i32(0).i32(0)                                         // 64 the number 6
        .zeros(12)                                                    // 76 terminator
        .u8(0);                                                       // 88 no denominators
    EXPECT_EQ(file_bytes(archive_path()), archive.bytes);
    ByteText catalog;
    catalog.i32(2).i32(1).i32(0).i32(36).i32(88);
    EXPECT_EQ(file_bytes(catalog_path()), catalog.bytes);

    StoredResult result = stored(catalog_entries().at(0).record);
    // The factor has no symbols, so its monomials are a bare coefficient with no words. The
    // numerator table holds MZ, so the number 6 keeps one word, which is 0. That word is the same
    // as in the terminator, and only the nonzero coefficient tells the two apart.
    EXPECT_EQ(result.factor_numerator, (StoredPolynomial{{-3, {}}}));
    EXPECT_EQ(result.factor_denominator, (StoredPolynomial{{16, {}}}));
    EXPECT_EQ(result.numerator, (StoredPolynomial{{6, {0}}}));
    EXPECT_TRUE(result.denominators.empty());
}

TEST_F(ResultsArchive, ResultsAppendAcrossRunsAndAreFoundByTheirRecords) {
    const DenominatorList first = {{1, MZ, wZ, {1, 2}}}, second = {{1, MW, 0, {1, 4}}};
    ASSERT_EQ(open_result_files(files), 1);
    store_simple(1, 1, first);
    close_result_files(files);
    // Taken after the close, when the buffered bytes have reached the file, and before the second
    // run adds its own. The second record must point here, which shows that offsets count from the
    // start of the archive and not from where a run began.
    const auto end_of_first = static_cast<std::int32_t>(fs::file_size(archive_path()));
    ASSERT_EQ(open_result_files(files), 1);
    store_simple(2, 5, second);
    close_result_files(files);

    std::vector<CatalogEntry> entries = catalog_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].offset, 20);
    EXPECT_EQ(entries[1].record.subprocess, 2);
    EXPECT_EQ(entries[1].record.diagram, 5);
    EXPECT_EQ(entries[1].record.factor_offset, end_of_first);
    EXPECT_EQ(stored(entries[0].record).denominators, first);
    EXPECT_EQ(stored(entries[1].record).denominators, second);
}

// A run that dies while writing leaves, depending on the moment, parts
// without a record, a record cut short, or (the operating system having
// written the catalog before the archive) a record whose parts are missing.
// None of them is read as a result, and the next run's results are found.
TEST_F(ResultsArchive, RecordsLeftHalfWrittenAreNeverReadAsResults) {
    const DenominatorList kept = {{1, MZ, wZ, {1, 2}}}, next = {{1, MW, 0, {1, 3}}};
    struct Case {
        const char* what;
        void (*damage)(const fs::path& catalog, const fs::path& archive);
    };
    const std::vector<Case> cases = {
        {"a record whose checksum was never written",
         [](const fs::path& catalog, const fs::path&) {
             // A copy of the good record under diagram number 9, which is in range and not stored
             // yet. Its offsets lead to whole parts, so what gives it away is that no checksum was
             // written for it.
             Bytes record = file_bytes(catalog);
             put_int32(record, 4, 9);
             std::ofstream(catalog, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(record.data()), 20);
         }},
        {"parts without a record",
         [](const fs::path&, const fs::path& archive) {
             std::ofstream(archive, std::ios::binary | std::ios::app) << std::string(37, '\x5a');
         }},
        {"a record cut short",
         [](const fs::path& catalog, const fs::path&) {
             // These are 12 of the 20 bytes of a record. If they stayed in the catalog, the next
             // record would begin at byte 32 and no longer at a multiple of 20.
             std::ofstream(catalog, std::ios::binary | std::ios::app) << std::string(12, '\0');
         }},
        {"a record whose parts are missing",
         [](const fs::path& catalog, const fs::path& archive) {
             const auto end = static_cast<std::int32_t>(fs::file_size(archive));
             ByteText record;
             // The parts are in the right order, but the first begins exactly at the end of the
             // archive, so not one byte of them exists.
             record.i32(1).i32(9).i32(end).i32(end + 40).i32(end + 60);
             std::ofstream(catalog, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(record.bytes.data()), 20);
         }},
        {"a record whose denominators were cut",
         [](const fs::path& catalog, const fs::path& archive) {
             std::ofstream(archive, std::ios::binary | std::ios::app) << std::string(60, '\0');
             // Measured after the 60 filler bytes, which the temporary stream has written out by
             // the end of its statement. The good result ends at 100, so end is 160 and the record
             // points to 100, 130 and 160. At 160 stand the count 3 and the four bytes of one
             // power. The length 5 is given because the string would otherwise stop at its first
             // NUL.
             const auto end = static_cast<std::int32_t>(fs::file_size(archive));
             // a list of 3 entries of which the archive holds half of one
             std::ofstream(archive, std::ios::binary | std::ios::app) << std::string("\x03\x01\0\0\0", 5);
             ByteText record;
             record.i32(1).i32(9).i32(end - 60).i32(end - 30).i32(end);
             std::ofstream(catalog, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(record.bytes.data()), 20);
         }},
    };
    // Each case starts with a new catalog and archive, but catalog.sum stays. From the second case
    // on the store therefore opens on checksums that no longer have a catalog record, and must
    // still pair the new record with its own.
    for (const Case& c : cases) {
        fs::remove(catalog_path());
        fs::remove(archive_path());
        ASSERT_EQ(open_result_files(files), 1);
        store_simple(1, 1, kept);
        close_result_files(files);
        c.damage(catalog_path(), archive_path());

        // Read before the files are opened for writing again: the reader has to leave out the
        // damage by itself and may not count on any tidying done by the next run.
        std::vector<CatalogEntry> entries = catalog_entries();
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(stored(entries[0].record).denominators, kept) << c.what;

        ASSERT_EQ(open_result_files(files), 1) << c.what;
        store_simple(1, 2, next);
        close_result_files(files);
        entries = catalog_entries();
        ASSERT_EQ(entries.size(), 2u) << c.what;
        EXPECT_EQ(entries[1].offset, 20) << c.what;
        EXPECT_EQ(entries[1].record.diagram, 2) << c.what;
        EXPECT_EQ(stored(entries[1].record).denominators, next) << c.what;
        // Two records of 20 bytes: whatever the damage added to the catalog is gone once the next
        // run has stored its result, and the new record stands directly after the good one.
        EXPECT_EQ(fs::file_size(catalog_path()), 40u) << c.what;
    }
}

TEST_F(ResultsArchive, AFullDiskThrowsDiskErrorBeforeTheRecordIsWritten) {
    // The streams are opened by hand because the archive has to be /dev/full, the Linux device on
    // which every write fails for lack of space. The error must still name archive.bt, so the name
    // cannot come from the stream. TearDown closes all three.
    files.catalog = std::fopen(catalog_path().c_str(), "ab");
    files.checksums = std::fopen(checksum_path().c_str(), "ab");
    files.archive = std::fopen("/dev/full", "ab");
    try {
        store_simple(1, 1, {{1, MZ, wZ, {1, 2}}});
        ADD_FAILURE() << "the store went through";
    } catch (const DiskError& error) {
        EXPECT_EQ(error.file, archive_path().string());
    }
    EXPECT_EQ(fs::file_size(catalog_path()), 0u);
    EXPECT_EQ(fs::file_size(checksum_path()), 0u);
}

TEST_F(ResultsArchive, DenominatorListsBeyondTheFormatAreRefusedBeforeWriting) {
    // A momentum is stored as one byte for each particle and ended by a 0. Particle 256 would be
    // stored as 0 and, like particle 0, would end the list early. A width of 0 is valid and means
    // none, so the case for the width is a negative one.
    const std::vector<std::pair<const char*, DenominatorList>> cases = {
        {"nineteen entries", DenominatorList(19, {1, MZ, wZ, {1, 2}})},
        {"eight momentum particles", {{1, MZ, wZ, {1, 2, 3, 4, 5, 6, 7, 8}}}},
        {"particle number 0, the terminator", {{1, MZ, wZ, {0, 2}}}},
        {"particle number 256", {{1, MZ, wZ, {1, 256}}}},
        {"power 0", {{0, MZ, wZ, {1, 2}}}},
        {"negative width", {{1, MZ, -1, {1, 2}}}},
    };
    ASSERT_EQ(open_result_files(files), 1);
    for (const auto& [what, list] : cases) EXPECT_THROW(store_simple(1, 1, list), CalculationError) << what;
    // The sizes are looked at after the close, so bytes of a refused list that were still in a
    // buffer would show.
    close_result_files(files);
    EXPECT_EQ(fs::file_size(archive_path()), 0u);
    EXPECT_EQ(fs::file_size(catalog_path()), 0u);
}

// Denominators with and without width are numbered separately, each from 1 in the order they are
// first met. The power does not count: MZ with momentum 1,2 has power 1 in the first diagram and 2
// in the second but keeps number 1, while MH with the same momentum gets number 2. The distinct
// ones are listed with the latest first.
TEST_F(ResultsArchive, DenominatorIndexNumbersDistinctDenominatorsByClass) {
    ASSERT_EQ(open_result_files(files), 1);
    store_simple(1, 1, {{1, MZ, wZ, {1, 2}}, {1, MW, 0, {1, 3}}});
    store_simple(2, 1, {{1, MH, wH, {3, 4}}});
    store_simple(1, 2, {{2, MZ, wZ, {1, 2}}, {1, MH, wH, {1, 2}}, {1, MW, 0, {1, 4}}, {1, MW, 0, {1, 3}}});
    close_result_files(files);

    std::FILE* index = std::tmpfile();
    ASSERT_NE(index, nullptr);
    SubprocessDenominators found = collect_denominators(limits, 1, index);
    std::rewind(index);
    // One byte more than the two records expected, so that anything written after them makes the
    // comparison fail instead of going unread.
    Bytes written(2 * denominator_index_record_size + 1);
    written.resize(std::fread(written.data(), 1, written.size(), index));
    std::fclose(index);

    EXPECT_EQ(found.with_width, 2);
    EXPECT_EQ(found.without_width, 2);
    const std::vector<DistinctDenominator> distinct = {
        {2, MW, 0, {1, 4}}, {2, MH, wH, {1, 2}}, {1, MW, 0, {1, 3}}, {1, MZ, wZ, {1, 2}}};
    EXPECT_EQ(found.distinct, distinct);

    ByteText expected;
    // An index record has a fixed 80 bytes: the offset of the catalog record, the count, 12 bytes
    // for each denominator and zeros for the rest. Two denominators use 8 + 24 = 32 bytes and four
    // use 56. The second record says 40 because the result of subprocess 2 lies between them at
    // 20.
    expected.i32(0).i32(2)                              // catalog record 0, two denominators
        .i32(wZ).i32(1).i32(1)                          // width, power, distinct number
        .i32(0).i32(1).i32(1)
        .zeros(80 - 32)
        .i32(40).i32(4)                                 // catalog record 2
        .i32(wZ).i32(2).i32(1)
        .i32(wH).i32(1).i32(2)
        .i32(0).i32(1).i32(2)
        .i32(0).i32(1).i32(1)
        .zeros(80 - 56);
    EXPECT_EQ(written, expected.bytes);
}

}  // namespace

namespace {

// The result of OneResultIsWrittenFieldByFieldAndReadsBack, whose bytes
// that test lays out: the offsets below are theirs.
void store_known_result(ResultFiles& files) {
    // The caller must have opened files. Names, degrees, coefficients and denominators here fix
    // the position of every byte, so changing one of them moves the offsets in the cases below.
    symbolic.factor_table = {};
    collect_symbol(symbolic.factor_table, "EE", 2);
    collect_symbol(symbolic.factor_table, "SW", 1);
    pack_symbol_table(symbolic.factor_table, parameters);
    symbolic.numerator_table = {};
    collect_symbol(symbolic.numerator_table, "MZ", 70000);
    collect_symbol(symbolic.numerator_table, "p1.p2", 70000);
    pack_symbol_table(symbolic.numerator_table, parameters);
    select_symbol_table(symbolic.numerator_table);
    ScratchPolynomial numerator(polynomial({{5, {{"p1.p2", 2}}}, {-7, {{"MZ", 1}}}}));
    select_symbol_table(symbolic.factor_table);
    ScratchPolynomial factor_numerator(polynomial({{3, {{"EE", 2}}}}));
    ScratchPolynomial factor_denominator(polynomial({{4, {{"SW", 1}}}}));
    store_result(files, {1, 3}, numerator.get(), factor_numerator.get(), factor_denominator.get(),
                 {{2, MZ, wZ, {1, 2}}, {1, MW, 0, {1, 3}}});
}

// Damage that leaves the checksums whole (they are made anew after it) must
// still be found: every count, key, name, word, radix, weight, offset,
// power, parameter and momentum is checked against the format and against
// the model and process the reader knows (here a 2 -> 2 process).
TEST_F(ResultsArchive, DamageBehindSoundChecksumsIsFoundByTheChecksOfTheFormat) {
    struct Case {
        const char* what;
        bool in_catalog;
        std::size_t offset;
        Bytes bytes;
    };
    auto le32 = [](std::int64_t v) { return ByteText{}.i32(v).bytes; };
    auto le16 = [](int v) { return ByteText{}.i16(v).bytes; };
    // Each case overwrites a few bytes in place. The word at 60 belongs to 3 EE^2 and can be at
    // most 5, so 6 is out of range. With 9 at 64 the terminator becomes a monomial, the next list
    // is read as part of this one, and the factor no longer ends where the numerator part begins.
    // At 211 the end of the momentum 1,2 turns into a third particle.
    const std::vector<Case> cases = {
        {"a negative symbol count", false, 0, le32(-1)},
        {"more symbols than the model and the process have keys", false, 0, le32(1000)},
        {"radix 0", false, 4, le32(0)},
        {"a weight that is not the product of the radices after it", false, 8, le32(4)},
        {"an order key of another parameter than the name", false, 12, le16(5)},
        {"an order key beyond the parameters and products", false, 12, le16(30000)},
        {"keys not decreasing", false, 36, le16(3)},
        {"a name without its NUL", false, 20, Bytes(8, 'S')},
        {"the first symbol not in word 1", false, 16, le32(2)},
        {"a word number with a gap", false, 140, le32(3)},
        {"an exponent word beyond its radices", false, 60, le32(6)},
        {"a terminator with exponents", false, 72, le32(1)},
        {"a terminator missing: the part runs into the next", false, 64, le32(9)},
        {"power 3", false, 201, le32(3)},
        {"power 0", false, 201, le32(0)},
        {"a mass beyond the model", false, 205, le16(8)},
        {"a negative width", false, 207, le16(-1)},
        {"a momentum particle beyond the process", false, 210, {7}},
        {"a momentum of more than half the particles", false, 211, {3}},
        {"a momentum not increasing", false, 210, {1}},
        {"more denominators than a 2 -> 2 diagram has", false, 200, {3}},
        {"a numerator part that does not begin where the factor part ends", true, 12, le32(96)},
        {"parts out of order", true, 16, le32(50)},
        {"a negative factor offset", true, 8, le32(-4)},
    };
    // With the fixture's six particles a momentum of three would be just half of them and so
    // within the rule. With four, at most two are allowed, which the momenta 1,2 and 1,3 of the
    // known result keep to.
    limits.particles = 4;
    ASSERT_EQ(open_result_files(files), 1);
    store_known_result(files);
    close_result_files(files);
    const Bytes archive = file_bytes(archive_path()), catalog = file_bytes(catalog_path());
    // A trial without damage: if the undamaged result did not read back after resealing, every
    // case below would seem to pass for the wrong reason.
    seal_as_they_are();
    ASSERT_EQ(catalog_entries().size(), 1u) << "the sealing in the test is wrong";
    for (const Case& c : cases) {
        // Each case starts from the whole bytes, so damages never add up, and as bytes are only
        // replaced the length of the file stays the same.
        Bytes damaged = c.in_catalog ? catalog : archive;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<long>(c.offset));
        std::ofstream(c.in_catalog ? catalog_path() : archive_path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
        // Must come between the damage and the reading. Without it the checksum would already
        // reject the record, and the check meant by the case would not be tried.
        seal_as_they_are();
        const CatalogReading reading = catalog_reading();
        EXPECT_TRUE(reading.entries.empty()) << c.what;
        EXPECT_EQ(reading.check.failed, 1) << c.what;
        // Puts back only the file that was changed. The checksums still belong to the damaged
        // bytes, which does no harm because the next case seals again before it reads.
        std::ofstream(c.in_catalog ? catalog_path() : archive_path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>((c.in_catalog ? catalog : archive).data()),
                   static_cast<std::streamsize>(damaged.size()));
    }
}

// A catalog that names a diagram twice, or a diagram the process does not
// have, gives each stored diagram once; a calculated diagram without a
// record is counted as missing.
TEST_F(ResultsArchive, DoubledMisplacedAndMissingRecordsAreCounted) {
    // Index 0 stands for diagram 1. Of the three diagrams marked as calculated the third is never
    // stored, which makes the one missing record. The others keep status 0 and are not expected in
    // the catalog.
    limits.subprocesses[0].statuses[0] = limits.subprocesses[0].statuses[1] = limits.subprocesses[0].statuses[2] =
        diagram_status::calculated;
    ASSERT_EQ(open_result_files(files), 1);
    // The first two are kept and the second {1, 1} is the double. The last four are out of place:
    // there are only two subprocesses and ten diagrams in each, and both numbers start at 1.
    // store_result takes them all, since places are judged on reading.
    const std::vector<std::pair<int, int>> places = {{1, 1}, {1, 2}, {1, 1}, {3, 1}, {1, 11}, {0, 1}, {2, 0}};
    for (auto [subprocess, diagram] : places)
        store_simple(subprocess, diagram, {{1, MZ, wZ, {1, 2}}});
    close_result_files(files);
    const CatalogReading reading = catalog_reading();
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].record.diagram, 1);
    EXPECT_EQ(reading.entries[1].record.diagram, 2);
    EXPECT_EQ(reading.check.duplicated, 1);
    EXPECT_EQ(reading.check.misplaced, 4);
    EXPECT_EQ(reading.check.missing, 1);
    EXPECT_EQ(reading.check.failed, 0);
    EXPECT_FALSE(reading.check.sound());
}

}  // namespace
