/* What the numerical package gives the generated C code (results/cd*.c,
   results/cf*.c, results/csqme.c): the function types of the denominator and
   diagram functions, the error codes and helpers they use, and the arrays
   they share with the package. */
#ifndef QUORVEL_OUT_INT_H
#define QUORVEL_OUT_INT_H

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* d_N of subprocess N: fills Q0, Q1, Q2 for the momenta, returns 0 or an
   error code. F_k of diagram k: its contribution, read from DP, Q0, Q1, Q2. */
typedef int DNN(double *momenta);
typedef double FNN(void);

#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define ABS(a) ((a) < 0 ? -(a) : (a))

/* Error bits, or-ed together by the generated code; the numbers are those of
   the built-in interpreter's messages ("Constraints can't be calculated",
   "Zero denominator"). */
#define FUCTION_ERROR 1
#define DENOMINATOR_ERROR 2

/* Propagator factors of the current subprocess, indexed by denominator
   (1..Nw with a width, Nw+1.. without): Q1 the inverse, Q2 the inverse
   square, Q0 the factor a width denominator gives a diagram that lacks it.
   Each d_N reallocates them. */
extern double *Q0, *Q1, *Q2;

/* calcCoef[N] (N = 1..nprc_) is nonzero when the parameters changed since
   the diagrams of subprocess N last computed their constant coefficients. */
extern int *calcCoef;

/* Scalar products of the external momenta: DP[0] = p1.p2, then p1.p3,
   p2.p3, p1.p4, ... (pairs i < j ordered by j, then i). */
extern double DP[];

/* P.P for P the sum of the momenta of the particles whose numbers are the
   characters of the zero-terminated text set, incoming ones counted with +
   and outgoing ones with -; metric (+,-,-,-). */
double sqrMom(const char *set, const double *momenta);

#endif
