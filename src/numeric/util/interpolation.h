// table_interpolate: Lagrange interpolation in a table of nodes, as used
// for tabulated structure functions.
#pragma once

// The value at x interpolated from n >= 4 nodes X[0..n-1] (strictly
// ascending) with values V[0..n-1].  Counting the nodes 1..n: up to the
// first node the parabola through nodes 1, 2, 3; beyond node n-2 the
// parabola through the last three nodes; otherwise, for x in
// (X_(i-1), X_i] with i >= 2, the cubic through nodes i-1 .. i+2.
// Outside [X_1, X_n] the end parabolas extrapolate.
double table_interpolate(double x, int n, const double* X, const double* V);
