// Closed textbook formulas of spin-averaged |M|^2 in QED, shared by the
// physics tests and the tests of the writers with real clients.
// s = (p1+p2)^2, t = (p1-p3)^2, u = (p1-p4)^2 for p1 p2 -> p3 p4; e the
// coupling (EE); 1/4 for the spins of two incoming fermions; the 1/2 of
// identical outgoing particles is included where the formula says so.
#pragma once

#include <cmath>

namespace textbook {

// e+e- -> mu+mu- through one photon, m the electron and M the muon mass
// (Peskin and Schroeder (5.10) before the massless limit):
//   2e^4/s^2 [(m^2+M^2-t)^2 + (m^2+M^2-u)^2 + 2 (m^2+M^2) s].
inline double muon_pair(double e, double m, double M, double s, double t, double u) {
    const double sum = m * m + M * M;
    return 2 * std::pow(e, 4) / (s * s) * ((sum - t) * (sum - t) + (sum - u) * (sum - u) + 2 * sum * s);
}

// Bhabha scattering, massless (Peskin and Schroeder problem 5.2):
//   2e^4 [(s^2+u^2)/t^2 + 2u^2/(s t) + (t^2+u^2)/s^2].
inline double bhabha(double e, double s, double t, double u) {
    return 2 * std::pow(e, 4) * ((s * s + u * u) / (t * t) + 2 * u * u / (s * t) + (t * t + u * u) / (s * s));
}

// e+e- -> gamma gamma, Peskin and Schroeder (5.105), with p = p1, k1 = p3,
// k2 = p4 and m the electron mass:
//   2e^4 [p.k2/p.k1 + p.k1/p.k2 + 2m^2 (1/p.k1 + 1/p.k2) - m^4 (1/p.k1 + 1/p.k2)^2],
// times 1/2 for the identical photons.
inline double photon_pair(double e, double m, double pk1, double pk2) {
    const double inv = 1 / pk1 + 1 / pk2;
    return 0.5 * 2 * std::pow(e, 4) * (pk2 / pk1 + pk1 / pk2 + 2 * m * m * inv - std::pow(m, 4) * inv * inv);
}

}  // namespace textbook
