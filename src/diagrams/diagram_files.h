// The diagram files of tmp/ checked as a whole before a stage works on them:
// menup.ch with proces.tp (generation's), menuq.ch with csproces.tp
// (squaring's), against the process and the model's particle list.
#pragma once

#include <string>
#include <vector>

#include "diagrams/process.h"
#include "diagrams/subprocess_lines.h"

// Whether a subprocess name of a line file names the process's kind of
// subprocess: "a,b -> c,d,..." with the process's numbers of incoming and
// outgoing particles, each a particle of the model.  A name that fills all
// its 27 columns may have been cut: then its last particle and the number of
// outgoing ones are not checked.
bool subprocess_name_fits(const std::string& name, const ProcessData& process);

// The lines of menup.ch, after checking that every line is as written with
// a name that fits the process, that proces.tp holds exactly the lines'
// records, each fitting the process's shape and carrying its line's number,
// and that each line's counts are those of its records' status bytes.
// Throws DamagedFile naming the first file found wrong.
std::vector<SubprocessLine> check_feynman_files(const ProcessData& process);

// The same for menuq.ch and csproces.tp, with as many lines as squaring
// recorded in the process.  A line's counts are compared with its records'
// status bytes only in their sum: a calculation that was killed between
// writing a status byte and the line may leave them behind, and the next
// calculation brings them in line.
std::vector<SubprocessLine> check_squared_files(const ProcessData& process);
