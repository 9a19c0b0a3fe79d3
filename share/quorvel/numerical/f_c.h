/* The power functions that the generated C code writes where Fortran writes
   the operator **: pow_dl (real base, integer exponent), pow_dd (both real),
   pow_ll (both integer). */
#ifndef QUORVEL_F_C_H
#define QUORVEL_F_C_H

double pow_dl(double base, long exponent);
double pow_dd(double base, double exponent);
/* Real-valued, so that a negative exponent gives the fraction. */
double pow_ll(long base, long exponent);

#endif
