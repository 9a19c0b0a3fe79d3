// The regularizations of the numerical session: the rows of the
// "Regularization" table, each a propagator (the set of particles whose
// summed momentum runs through it, its mass, width and the power of its
// pole), read into records linked into lists of equal sets, and the poles a
// list gives a sampled variable (RegRecord, read_regularization_table,
// make_poles).
#pragma once

#include <optional>
#include <vector>

#include "algebra/evaluator.h"
#include "base/table.h"
#include "numeric/cut_table.h"
#include "numeric/particle_set.h"
#include "numeric/peak_map.h"

// Records with equal sets form one list in row order; the first is its head.
struct RegRecord {
    ParticleSet set;   // in normal form
    double mass = 0;   // GeV
    double width = 0;  // GeV
    int power = 2;     // 1 or 2
    int next = 0;      // 1-based index of the next record with an equal set, 0 for none
};

constexpr int max_regularization_records = 199;
constexpr int max_poles_per_list = 100;

// Reads every row of the table into records for a subprocess with nin
// incoming of n particles; mass and width are expressions of the session
// parameters as for the cuts.  The first faulty row stops reading: the
// error, and the records of the rows before it.  Rows beyond the 199th
// record are dropped.
std::optional<TableRowError> read_regularization_table(const Table& table, int nin, int n,
                                                       const NameToValue& parameter_value,
                                                       std::vector<RegRecord>& records);

// Whether record index (0-based) heads its list: no earlier record links to it.
bool heads_list(const std::vector<RegRecord>& records, std::size_t index);

// Appends the poles of the list headed by records[head] (0-based) for a
// variable u = (s - a) * b of the invariant s: position (M^2 - a) * b,
// width parameter |b M Gamma|, the record's power; at most 100 poles.
void make_poles(const std::vector<RegRecord>& records, std::size_t head, double a, double b, std::vector<Pole>& poles);
