// The Fortran writer: the squared matrix element of every subprocess as
// fixed-form Fortran 77 files in the results directory, in double or in
// quadruple precision, compiled with the Fortran side of the numerical
// package of the installation (numerical/n_quorvel_f.F).
//   service.f  NIN, NOUT, LENR (8 or 16), NPRC, PINF, NVAR, NFUN, VINF,
//              ASGN, PMAS, INIT, VINI, CPTH: process, particles, parameters
//   sqme.f     SQME(NSUB,P), the average over identical outgoing particles
//              (SBS2..SBS5 and SWAP), and SMPL, the sum of the diagrams
//   d<k>.f     D<k> of subprocess k: the propagator factors Q0, Q1, Q2
//   c<n>.f     CC<n>(C): the coefficients of stored diagram n (numbered over
//              all subprocesses), computed again only after a parameter changed
//   f<n>.f     F<n>(): total factor times numerator times its propagator factors
// The parameters are A(k) of COMMON /VARS/ in the slots of the C writer's
// va[k] (independent ones first), the scalar products p_i.p_j P1..PF of
// COMMON /SCLR/, metric (+,-,-,-); P(0:3,k) of SQME is (E, px, py, pz) in GeV.
// A propagator is 1/(M^2 - q^2), or with a width W (M^2 - q^2)/((M^2 - q^2)^2
// + (M W)^2), W running as q^2 W/M^2 with RWIDTH; with GWIDTH a diagram
// lacking a width propagator of its subprocess takes that propagator's
// factor (M^2 - q^2)^2/((M^2 - q^2)^2 + (M W)^2).  Offers write_fortran_output.
#pragma once

#include <string>

#include "base/progress.h"
#include "output/code_writer_base.h"
#include "output/result_walk.h"
#include "output/writer_input.h"

// Writes all files, every program unit and common block name ending in the
// suffix; quadruple writes REAL*16 in place of DOUBLE PRECISION (SQME and
// the values passed to VINF and ASGN stay double).  Progress, the result
// and the errors as write_c_output: 1 when everything was written, 0 when
// the results are missing or either progress asked to stop (the files
// written until then stay); DiskError or OutOfMemory leave no file of the
// run in results.
int write_fortran_output(const WriterInput& input, bool quadruple, const std::string& suffix,
                         StageProgress<CodeOutputReport>& panel, StageProgress<WalkReport>& walk);
