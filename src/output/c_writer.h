// The C writer: the squared matrix element of every subprocess as C files in
// the results directory, compiled with the numerical package of the
// installation (numerical/: out_int.h, out_ext.h, f_c.h, sqme0.c).
//   cservice.c  parameters va[] (va[0] = sqrt(S) in GeV), process and
//               particles, pinf_, vinf_, asgn_, calcFunc
//   csqme.c     the subprocess dispatcher smpl, which includes sqme0.c
//   cd<k>.c     d_<k> of subprocess k: the propagator factors Q0, Q1, Q2
//   cf<n>.c     F<n> of stored diagram n (numbered over all subprocesses):
//               total factor times numerator times its propagator factors
// A propagator is 1/(M^2 - q^2), or with a width W (M^2 - q^2)/((M^2 - q^2)^2
// + (M W)^2); DP[] holds the scalar products p_i.p_j, metric (+,-,-,-).
// Offers write_c_output and its COutputReport.
#pragma once

#include <string>

#include "base/progress.h"
#include "output/code_writer_base.h"
#include "output/result_walk.h"
#include "output/writer_input.h"

// How far the C writer is, as its panel shows it.
using COutputReport = CodeOutputReport;

// Writes all files.  The panel hears {process, total, 0} when the diagram
// files begin and the diagram number before each of them is written, and
// is asked before each diagram whether to stop; the walk's progress is that
// of every writer.  1 when everything was written, 0 when the results are
// missing or either progress asked to stop (the files written until then
// stay).  A file that cannot be created or written throws DiskError naming
// it, an allocation that fails throws OutOfMemory; either way no file of this
// run is left in results.  A link at tmp/den.inf is refused (DiskError).
int write_c_output(const WriterInput& input, StageProgress<COutputReport>& panel, StageProgress<WalkReport>& walk);
