// The dialogue state of the numerical session, in one place: the current
// subprocess, the kinematic scheme, the rapidity of the beams and their
// structure functions, the Vegas settings, and the tables of cuts,
// regularizations and distributions with the records last read from them.
// (The Breit-Wigner switches belong to the interpreter, which applies
// them: interpreter.widths.)
//
// The subprocess, scheme, rapidity, structure functions and switches go
// back to their defaults (session_defaults) at every entry into the
// session; the tables and their records are emptied when the session ends;
// nCall, Itmx and the bin count of the distribution plots keep what the
// user set for the whole program run.
#pragma once

#include <string>
#include <vector>

#include "base/table.h"
#include "numeric/cut_table.h"
#include "numeric/distributions.h"
#include "numeric/phase_space.h"
#include "numeric/regularization_table.h"
#include "numeric/structure_functions.h"

// An empty table of the session with its title and column header.
inline Table session_table(const char* title, const char* header)
{
    return Table{"*** Table ***", title, header, {}};
}
inline Table empty_cut_table() { return session_table(" Cuts  ", "  Parameter  |> Min bound <|> Max bound <|"); }
inline Table empty_regularization_table()
{
    return session_table(" Regularization ", " Momentum    |> Mass  <|> Width <| Power|");
}
inline Table empty_distribution_table()
{
    return session_table("Distributions", "  Parameter  |> Min bound <|> Max bound <|");
}

struct NumericSessionState {
    int subprocess = 1;           // 1..S of the interpreter's subprocess table
    int menu_position = 1;        // the item the main menu stands on
    std::string subprocess_text;  // "e1, E1 -> e2, E2" of the current subprocess
    std::vector<KinematicDecay> scheme;
    // Rapidity of the centre-of-mass frame in the lab frame: beam 1 moves
    // along +z, so y > 0 when beam 1 carries the larger momentum.
    double rapidity = 0;
    long ncall = 10000;             // Vegas calls per iteration
    int itmx = 5;                   // Vegas iterations per start
    // The structure functions of the two beams and their settings.
    StructureFunctionState structure_functions;
    Table cuts = empty_cut_table();
    Table regularization = empty_regularization_table();
    Table distributions = empty_distribution_table();
    // As last read from the tables; limits, masses and widths take the
    // parameter values of the moment of reading.
    std::vector<CutRecord> cut_records;
    std::vector<RegRecord> regularization_records;
    // One per row of the distributions table, in row order, filled by
    // every Vegas call.
    std::vector<Histogram> histograms;
    int bins_item = 3;  // the bin count last chosen for a plot: 100 at first
    // The session's protocol file of the Vegas runs in results (its name
    // there), empty until the first run of the session.
    std::string protocol_file;
};
extern NumericSessionState numeric_session;
