// The REDUCE, MATHEMATICA and FORM result writers: for every subprocess with
// stored diagrams, input for the algebra system that defines the process,
// the values of the independent parameters, the definitions of the
// dependent ones, the momentum rules, and diagram by diagram the total
// factor, the numerator and the propagator denominators, each diagram handed
// to the user's summation code (initSum, addToSum, finishSum; for FORM the
// procedure userWork).  Files in the results directory, k the subprocess:
//   symb<k>.red (REDUCE), symb<k>.m (MATHEMATICA), usr<k>.frm and sum<k>.frm (FORM).
// A propagator denominator p^2 - M^2 of the stored result is written as
// propDen(p, M, W) with the width W of its line ("0" for none) to its power,
// in FORM as den(p, M, -power); the user's code supplies their meaning.
#pragma once

#include "output/result_walk.h"
#include "output/writer_input.h"

// Each returns 1 when every file was written, 0 when the results are missing
// or the progress asked the walk to stop (the files written until then are
// kept).  A file that cannot be created or written throws DiskError naming
// it; then no file of this run is left in results.
int write_reduce(const WriterInput& input, StageProgress<WalkReport>& progress);
int write_mathematica(const WriterInput& input, StageProgress<WalkReport>& progress);
int write_form(const WriterInput& input, StageProgress<WalkReport>& progress);
