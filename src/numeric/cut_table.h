// The cuts of the numerical session: the rows of the "Cuts" table read
// into cut records (angles become cosines, masses masses squared, repeated
// cuts of one variable are narrowed into one), and the test of a point
// against all of them (CutRecord, read_cut_table, cut_factor).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "algebra/evaluator.h"
#include "base/table.h"
#include "numeric/kinematic_variables.h"

// Lower and upper limits on one phase-space variable.  The code is never
// 'A' or 'M': angle cuts are stored as cosine cuts ('C'), mass cuts as cuts
// on the mass squared ('S'); the particles are ascending, an 'S' set in its
// normal form.
struct CutRecord {
    PhaseSpaceVariable variable;
    bool has_min = false, has_max = false;
    double min = 0, max = 0;
};

constexpr int max_cut_records = 59;

// A row of a session table that cannot be read: its 1-based number and
// the message the session shows for it.
struct TableRowError {
    int row = 0;
    std::string message;  // the whole text of the message box, "$" ending its lines
};

// Reads every row of the table into records for a subprocess with nin
// incoming of n particles.  Limits are expressions whose names are the
// session parameters (parameter_value knows them; "Energy" is not one).
// The first faulty row stops reading: the error, and records empty.
std::optional<TableRowError> read_cut_table(const Table& table, int nin, int n, const NameToValue& parameter_value,
                                            std::vector<CutRecord>& records);

// 1 when the point passes every cut, 0 otherwise.  A value equal to a limit
// passes; an undefined value (NaN) fails any limit.
double cut_factor(const PhaseSpacePoint& point, const std::vector<CutRecord>& records);
