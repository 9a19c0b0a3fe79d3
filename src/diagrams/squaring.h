// Squaring: every ordered pair (A, B) of kept diagrams of a subprocess,
// A times B conjugated, joined along the outgoing lines, is one term of the
// squared matrix element.  Each unordered pair is written once, off-diagonal
// pairs with interference factor 2.  With identical outgoing particles a
// pair is written once for each essentially different way of joining the
// identical lines (a double class of the two diagrams' symmetries), with a
// symmetry weight, so that summing the records counts every joining once.
#pragma once

#include <string>
#include <vector>

#include "base/progress.h"
#include "diagrams/diagram_tree.h"
#include "diagrams/process.h"

// A permutation of outgoing positions 1..nout; element i - 1 is the image of i.
using Permutation = std::vector<int>;

// The symmetries of one diagram: generators (swaps of equal branches at a
// vertex) in the diagram's own leaf numbering, and the symmetry factor (2 for
// each vertex with one pair of equal branches, 6 for three equal branches).
struct DiagramSymmetry {
    std::vector<Permutation> generators;
    int factor = 1;
};
DiagramSymmetry diagram_symmetry(const DiagramTree& tree, const TreeShape& shape);

// Every permutation that maps each reference position to one holding the same
// particle, in increasing lexicographic order (the identity first).
std::vector<Permutation> permutation_list(const std::vector<int>& reference);

// The squared records of one subprocess (subprocess numbers left 0).
std::vector<SquaredRecord> square_subprocess(const std::vector<DiagramTree>& kept, const TreeShape& shape);

// Whether a record read from csproces.tp is one that squaring writes for
// its two diagrams (factors and leg map alike); first is the first diagram
// of its subprocess (its first record's A), whose outgoing leaves number
// the identical particles.  Both must fit the shape (squared_record_fits).
bool squared_as_written(const SquaredRecord& record, const DiagramTree& first, const TreeShape& shape);

// How far squaring is.  The stage reports once when the files are open
// (started), when it begins a subprocess with kept diagrams, and when it
// is done with a line of menup.ch.
struct SquaringReport {
    enum class Event { started, subprocess_begun, line_done };
    Event event = Event::started;
    std::string subprocess;  // the subprocess begun, as named in menup.ch
    long squared = 0;        // squared diagrams written so far
};

// What squaring wrote: subprocesses (lines of menuq.ch) and squared
// diagrams; none means every diagram was marked as deleted.
struct SquaringResult {
    int subprocesses = 0;
    long squared = 0;
};

// Squares every subprocess of menup.ch/proces.tp into menuq.ch/csproces.tp.
// When more than 1000 squared diagrams (2000, ...) are written and more
// subprocesses follow it asks progress.go_on, and stops with the
// subprocesses squared so far on false.  Throws DiskError when a diagram
// file of tmp cannot be opened.
SquaringResult square_diagrams(const ProcessData& process, StageProgress<SquaringReport>& progress);
