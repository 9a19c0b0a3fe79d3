// The run file of a batch run: a plain text that describes a whole
// calculation, one setting per line, "#" starting a comment, with blocks
// for the tables of the numerical session.  Offers the file as read
// (RunFile with its numerical steps, RunStep), the reader that checks its
// form (read_run_file) and the check against the model it names
// (check_run_file), each stopping at the first fault with its line.
//
//   model NAME | NUMBER              the model, by its name in the model menu or its number
//   process TEXT                     as typed in process input: "p,p -> 2*x,e2,E2"
//   composite NAME = PARTONS         the partons of a composite beam of the process
//   energy GEV                       the collision energy of process input (default 90)
//   exclude TEXT                     the diagram exclusions of process input
//   write WRITER...                  reduce, mathematica, form, c: code written after the calculation
// Then the numerical session, its steps in the order given:
//   parameter NAME VALUE             a model parameter (Energy for the collision energy)
//   momenta P1 P2                    the beam momenta in the lab frame, GeV
//   beam 1|2 NAME                    a structure function as the IN-state menu names it
//   lambda6 VALUE                    QCD Lambda for six flavours, GeV
//   qcd-scale GEV | qcd-scale running DIGITS
//   breit-wigner gauge|s-dependence on|off
//   subprocess N                     the current subprocess
//   seed N                           the random stream starts afresh from seed N (1 at program start)
//   bins N                           bins of the histograms written (100 by default)
//   cuts / regularization / distributions, rows "A | B | C", end
//                                    the table of the session, replaced as a whole
//   vegas ITERATIONS CALLS           one "Start integration" with these Itmx and nCall
//   clear                            "Clear statistic"
//   widths                           the widths of a 1 -> 2 decay
//   events N lhe|hepmc [FILE]        N unweighted events of the whole process after a
//                                    vegas step on the same subprocess, to FILE in
//                                    results/ (events.lhe or events.hepmc by default)
//   event-safety F                   the safety factor of the largest weight, at least 1 (1.2)
//   scan NAME FROM TO POINTS, steps, end
//                                    the steps at each of the equidistant values
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagrams/process.h"

// A fault of the run file: the line (from 1; 0 for the file as a whole) and
// what is wrong there.
struct RunFileError {
    int line = 0;
    std::string message;
};

enum class StepKind {
    parameter,       // name, numbers {value}
    momenta,         // numbers {p1, p2}
    beam,            // number: the beam; name: the structure function
    lambda6,         // numbers {value}
    qcd_scale,       // numbers {scale}
    qcd_running,     // name: the digits of the particles
    breit_wigner,    // name: "gauge" or "s-dependence"; on
    subprocess,      // number
    seed,            // number
    bins,            // number
    cuts,            // rows
    regularization,  // rows
    distributions,   // rows
    vegas,           // numbers {iterations, calls}
    clear,
    widths,
    scan,            // name, numbers {from, to, points}, body
    events,          // number: the events; name: "lhe" or "hepmc"; file: empty for the default
    event_safety,    // numbers {factor}
};

struct RunStep {
    StepKind kind = StepKind::clear;
    int line = 0;
    std::string name;
    long number = 0;
    bool on = false;
    std::vector<double> numbers;
    // A table's rows as the table editor holds them, with the line of each.
    std::vector<std::string> rows;
    std::vector<int> row_lines;
    std::vector<RunStep> body;
    std::string file;  // events: a file name in results/
};

struct CompositeText {
    std::string name, partons;
    int line = 0;
};

struct RunFile {
    std::string model;
    std::string process;
    std::string energy = "90";
    std::string exclusions;
    int model_line = 0, process_line = 0, energy_line = 0, exclude_line = 0;
    std::vector<CompositeText> composites;
    std::vector<std::string> writers;  // in the order given, each once
    int write_line = 0;
    std::vector<RunStep> steps;
};

// Reads the text of a run file and checks its form: known keys, numbers
// where numbers belong, closed blocks, table rows that fit the columns.
std::variant<RunFile, RunFileError> parse_run_file(const std::string& text);
// The same on a file; a file that cannot be read is a fault of line 0.
std::variant<RunFile, RunFileError> read_run_file(const std::string& path);

// What the run file names once checked against its model: the model's
// number and the process as process input leaves it.
struct CheckedRun {
    int model = 0;
    ProcessData process;
};

// Checks the run file against the models of the working directory: the
// model exists and reads; the process, its composite beams, energy and
// exclusions are accepted as process input accepts them; every table row
// reads for the process's particles with the model's parameter values; the
// structure functions are known by name and serve a parton of their beam;
// the parameters are the model's; the Vegas settings and the QCD values are
// ones the menus take; widths only for a 1 -> 2 decay, Vegas not for one.
// The model becomes the current one (its tables loaded and parsed).
std::variant<CheckedRun, RunFileError> check_run_file(const RunFile& run);
