// The results catalog and archive: every squared diagram with a non-zero
// result is appended to tmp/archive.bt as three parts (total factor,
// numerator, denominators), then a record saying where the parts begin is
// appended to tmp/catalog.tp, and last a checksum of both to tmp/catalog.sum.
// The three files only grow; the code writers and the numerical interpreter
// read them, checked against what they know of the process.  Also the
// denominator index tmp/den.inf of one subprocess (collect_denominators).
//
// Byte layouts, little-endian, no header and no gaps:
//   catalog record, 20 bytes:
//     0 subprocess (1-based)  4 diagram within the subprocess (1-based)
//     8 archive offset of the factor part  12 of the numerator part  16 of the denominator part
//   checksum record (catalog.sum), 8 bytes, one per catalog record in the same order:
//     0 uint32 length of the record's three parts in the archive
//     4 uint32 CRC-32 of the 20 catalog bytes followed by those archive bytes
//   archive, per diagram:
//     factor part:      symbol table, factor numerator polynomial, factor denominator polynomial
//     numerator part:   symbol table, numerator polynomial
//     denominator part: denominator list
//   symbol table: int32 count, then count records of 24 bytes:
//     0 radix  4 weight  8 int16 order key  10 two reserved bytes (0)  12 word  16 name, 8 bytes NUL-terminated
//   polynomial: monomial records of 8 + 4 Wn bytes, Wn being the word of the
//     table's last symbol (0 for an empty table), in the list's order:
//     0 int32 coefficient  4 four reserved bytes (0)  8 exponent words 1..Wn;
//     then a terminator record of the same size, all zero
//   denominator list: a count byte, then per entry
//     int32 power, int16 mass parameter, int16 width parameter (0 = none),
//     the momentum's particle numbers one byte each, a NUL byte
//   den.inf record, 80 bytes:
//     0 offset of the diagram's catalog record  4 number d of denominators (at most 6)
//     for k = 0..d-1: 8+12k width parameter  12+12k power  16+12k number among the distinct ones
//
// A stored diagram is complete only once its checksum record is: the parts
// are written and flushed first, then the catalog record, the checksum last.
// Readers take a record only when its checksum holds, its parts read as a
// result of the process (every count, index and length inside what the
// format and the process allow), it names a squared diagram of the process,
// and no earlier record names the same one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "algebra/polynomial.h"
#include "algebra/symbol_table.h"
#include "base/records.h"
#include "model/parameters.h"

constexpr std::size_t catalog_record_size = 20;
constexpr std::size_t checksum_record_size = 8;
constexpr std::size_t symbol_record_size = 24;
constexpr std::size_t denominator_index_record_size = 80;
constexpr int max_denominators = 18;
constexpr int max_momentum_particles = 7;
// A squared diagram has at most eight vertices, so at most six propagator lines.
constexpr int max_indexed_denominators = 6;

// One propagator denominator, p^2 - M^2 (with i M Gamma when it has a
// width), to a power.  p is the sum of the momenta of the listed external
// particles (incoming ones with the opposite sign), numbers increasing.
struct Denominator {
    int power = 1;
    int mass = 0;   // model-parameter number of the mass
    int width = 0;  // model-parameter number of the width, 0 for none (t-channel lines)
    std::vector<int> momentum;
    bool operator==(const Denominator&) const = default;
};
using DenominatorList = std::vector<Denominator>;  // at most max_denominators

struct CatalogRecord {
    std::int32_t subprocess = 0;
    std::int32_t diagram = 0;
    std::int32_t factor_offset = 0;
    std::int32_t numerator_offset = 0;
    std::int32_t denominator_offset = 0;
};

// A complete catalog record and its byte offset in catalog.tp.
struct CatalogEntry {
    long offset = 0;
    CatalogRecord record;
};

// The three files kept open for appending while the calculation runs.
struct ResultFiles {
    std::FILE* catalog = nullptr;
    std::FILE* archive = nullptr;
    std::FILE* checksums = nullptr;
};

// Opens tmp/catalog.tp, tmp/archive.bt and tmp/catalog.sum for appending; 1
// on success.  First the catalog and the checksums are cut to the records
// complete in both, so that a record half written by a run that died is
// neither read nor followed by new records out of step.
int open_result_files(ResultFiles& files);
void close_result_files(ResultFiles& files);

// Which squared diagram a result belongs to.
struct DiagramPlace {
    int subprocess = 0;
    int diagram = 0;
};

// Appends one result: the factor polynomials packed by the symbolic state's
// factor table, the numerator by its numerator table, and the denominator
// list; then the catalog record and its checksum.  A write that fails throws DiskError
// naming the file, and nothing more is written.  A list that does not fit
// the format (more than 18 entries, more than 7 momentum particles, numbers
// out of range) throws CalculationError before anything is written.
void store_result(ResultFiles& files, const DiagramPlace& place, Polynomial numerator, Polynomial factor_numerator,
                  Polynomial factor_denominator, const DenominatorList& denominators);

// store_result in its two steps, so that the thread that calculated a
// diagram encodes its result (the symbol tables are that thread's) and the
// thread that writes the files appends the results in the diagrams' order.
struct EncodedResult {
    Bytes parts;                       // the factor, numerator and denominator parts, one after the other
    std::size_t numerator_part = 0;    // where the numerator part begins in parts
    std::size_t denominator_part = 0;  // where the denominator part begins
};
// Throws CalculationError for a denominator list that does not fit.
EncodedResult encode_result(Polynomial numerator, Polynomial factor_numerator, Polynomial factor_denominator,
                            const DenominatorList& denominators);
// Throws DiskError and CalculationError (an archive beyond 2 GB) as store_result does.
void append_result(ResultFiles& files, const DiagramPlace& place, const EncodedResult& result);

// --- Reading ---------------------------------------------------------------

// A monomial as stored: coefficient (0 marks the end of a polynomial) and
// the Wn exponent words.
struct StoredMonomial {
    std::int32_t coefficient = 0;
    std::vector<std::uint32_t> words;
    bool operator==(const StoredMonomial&) const = default;
};
using StoredPolynomial = std::vector<StoredMonomial>;  // without the terminator

// What a reader knows of the process whose results it reads, and checks
// every stored record against.
struct SubprocessStatuses {
    long first = 0;                     // index of its first squared record in csproces.tp
    std::vector<std::uint8_t> statuses;  // status byte of its squared diagrams 1..count
};
struct ResultLimits {
    std::vector<std::string> parameters;  // names of the model parameters 1..N; entry 0 unused
    int particles = 0;                    // n = nin + nout: momenta 1..n
    std::vector<SubprocessStatuses> subprocesses;  // subprocess k at [k - 1]
    int parameter_count() const { return static_cast<int>(parameters.size()) - 1; }
};

// The limits of the process in tmp/menuq.ch and tmp/csproces.tp with this
// model's parameters (entry 0 unused); no subprocesses when a file is missing.
ResultLimits result_limits(const std::vector<Parameter>& parameters, int particles);

// What the readers left out.
struct CatalogCheck {
    int failed = 0;      // records whose checksum fails or whose parts are no result of the process
    int duplicated = 0;  // records of a squared diagram stored before them
    int misplaced = 0;   // records naming no squared diagram of the process
    int missing = 0;     // diagrams calculated (status 1) with no sound record
    bool sound() const { return failed + duplicated + misplaced + missing == 0; }
};

struct CatalogReading {
    std::vector<CatalogEntry> entries;  // the sound records in file order
    CatalogCheck check;
};

// Reads the catalog with tmp/catalog.sum and checks every record (see the
// top of this file).
CatalogReading read_catalog(std::FILE* catalog, std::FILE* archive, const ResultLimits& limits);
// The same on the files of tmp/.
CatalogCheck check_stored_results(const ResultLimits& limits);

// Leaves only the sound records in tmp/catalog.tp and tmp/catalog.sum (the
// archive keeps its bytes) and marks every calculated diagram without one
// as not calculated (status 0 in csproces.tp, counted among the remaining
// ones in menuq.ch), so that the symbolic calculation does it again.
// Returns the number of diagrams marked; throws DiskError naming a file
// that cannot be written.
int forget_damaged_results(const ResultLimits& limits);

// One stored diagram, read part by part from the offsets of its record.
struct StoredResult {
    SymbolTable factor_table;
    StoredPolynomial factor_numerator;
    StoredPolynomial factor_denominator;
    SymbolTable numerator_table;
    StoredPolynomial numerator;
    DenominatorList denominators;
};
// False when the parts do not lie in the archive or do not read as a result
// of the process: a table whose counts, order keys, names, words, radices
// or weights do not fit, an exponent word beyond its radices, a polynomial
// without its terminator inside the part, a part that does not end where
// the next begins, a denominator list longer than the process allows, with
// a power other than 1 or 2, a parameter number beyond the model or a
// momentum that is not a set of at most n/2 particles of the process.
bool read_stored_result(std::FILE* archive, const CatalogRecord& record, const ResultLimits& limits,
                        StoredResult& result);

// --- Denominator index -----------------------------------------------------

// A denominator as it occurs among the diagrams of a subprocess, numbered
// from 1 in order of first appearance within its class (with a width, or
// without).  Two denominators are the same when momentum, mass and width agree.
struct DistinctDenominator {
    int number = 0;
    int mass = 0;
    int width = 0;
    std::vector<int> momentum;
    bool operator==(const DistinctDenominator&) const = default;
};

struct SubprocessDenominators {
    int with_width = 0;     // Nw
    int without_width = 0;  // Nn
    std::vector<DistinctDenominator> distinct;  // in the reverse order of first appearance
};

// Reads tmp/catalog.tp and tmp/archive.bt and writes one den.inf record to
// index_file for every sound stored diagram of the subprocess, in catalog order.
SubprocessDenominators collect_denominators(const ResultLimits& limits, int subprocess, std::FILE* index_file);
