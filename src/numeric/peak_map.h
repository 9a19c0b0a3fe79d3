// The one-dimensional peak map that flattens propagator peaks: a value u
// in [lo, hi] drawn from an equal-share mixture of a flat density and one
// density per pole (Breit-Wigner, 1/d^2 or 1/|d|), with the Jacobian
// du/dr = 1/mixture density (Pole, peak_map, peak_density).
#pragma once

#include <span>

// A pole of the integrand in the sampled variable u.  For an invariant s
// and u = (s - a) * b, a propagator of mass M and width Gamma has
// position (M^2 - a) * b and width parameter |b * M * Gamma|.
struct Pole {
    double position = 0;
    double width = 0;  // >= 0; used only for timelike invariants (|type| = 2)
    int power = 2;     // 1 or 2: the power of the pole without width
};

// type: |type| = 2 for a timelike invariant (widths give Breit-Wigner
// shapes), 1 for a momentum transfer (widths ignored); type >= 1 adds a
// flat component, type <= -1 samples only the poles.  Every component
// gets an equal share of the points.  r in [0, 1] gives u, clamped to
// [lo, hi], and J = du/dr at u.  Without poles u is linear in r.
//
// A pole without width (any pole when |type| = 1) on an end of the range,
// within 1e-13 (|lo| + |hi|), is moved just outside it; one strictly
// inside the range cannot be integrated: NumericFailure with status 1 and
// the description of the poles, ending in "ERROR IN REGULARIZATION".
void peak_map(int type, std::span<const Pole> poles, double lo, double hi, double r, double& u, double& J);

// The Jacobian J = du/dr of the same mixture at a given u.
double peak_density(int type, std::span<const Pole> poles, double lo, double hi, double u);
