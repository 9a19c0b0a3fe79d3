/* What the generated C code offers a program built on it (results/cservice.c
   and results/csqme.c) and the entry sqme of the numerical package: the
   process, its particles, the model parameters and the squared matrix
   element. Subprocesses and particles are numbered from 1, incoming
   particles first. */
#ifndef QUORVEL_OUT_EXT_H
#define QUORVEL_OUT_EXT_H

extern const int nin_, nout_, nprc_;  /* incoming, outgoing, subprocesses */
extern const int nvar_, nfunc_;       /* independent, dependent parameters */
extern char processch[];              /* the process as the user typed it */

/* Width schemes of the propagators: rwidth selects the running width;
   gwidth multiplies a diagram by D^2/(D^2 + (mG)^2) of every width
   propagator it lacks (the default 0 multiplies by 1). */
extern int gwidth, rwidth;

/* Name (at most 6 characters) and absolute mass of particle nprtcl of
   subprocess nsub; either output may be NULL. 0, or nonzero for numbers out
   of range. */
int pinf_(int nsub, int nprtcl, char *pname, double *pmass);
/* Name (at most 9 characters) and value of parameter numvar: 0 is Sqrt(S),
   1..nvar_ the independent and nvar_+1..nvar_+nfunc_ the dependent ones. */
int vinf_(int numvar, char *name, double *val);
/* Sets parameter numvar (0..nvar_); 0, or 1 when out of range. */
int asgn_(int numvar, double newval);
/* Recomputes the dependent parameters; 0, or 1 when one cannot be computed. */
int calcFunc(void);

/* The squared matrix element of subprocess nsub (1..nprc_) for the momenta
   p_1..p_n (n = nin_ + nout_), given as E, px, py, pz each, in GeV: summed
   over its squared diagrams, propagators 1/(m^2 - P^2) or with width
   (m^2 - P^2)/((m^2 - P^2)^2 + (mG)^2), and averaged over the permutations
   of identical outgoing particles. *err is 0 or the or-ed error bits of
   out_int.h; the value is then meaningless. */
double sqme(int nsub, const double *momenta, int *err);

#endif
