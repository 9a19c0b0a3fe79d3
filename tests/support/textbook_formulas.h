// Closed textbook formulas of spin-averaged |M|^2 in QED and QCD, shared by
// the physics tests and the tests of the writers with real clients.
// s = (p1+p2)^2, t = (p1-p3)^2, u = (p1-p4)^2 for p1 p2 -> p3 p4; e the
// coupling (EE), g the strong one (GG); 1/4 for the spins of two incoming
// fermions (1/2 per fermion, 1/2 per photon or gluon), 1/9 for the colours
// of a quark and an antiquark; the 1/2 of identical outgoing particles is
// included where the formula says so.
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

// Compton scattering e(p) gamma(k) -> e(p') gamma(k'), Peskin and Schroeder
// (5.87), with p = p1, k = p2, k' = p4, so p.k = (s - m^2)/2 and
// p.k' = (m^2 - u)/2:
//   2e^4 [p.k'/p.k + p.k/p.k' + 2m^2 (1/p.k - 1/p.k') + m^4 (1/p.k - 1/p.k')^2];
// for m = 0 it is -2e^4 (u/s + s/u).
inline double compton(double e, double m, double s, double u) {
    const double pk = (s - m * m) / 2, pk2 = (m * m - u) / 2, d = 1 / pk - 1 / pk2;
    return 2 * std::pow(e, 4) * (pk2 / pk + pk / pk2 + 2 * m * m * d + std::pow(m, 4) * d * d);
}

// q qbar -> g g, massless quarks, Ellis, Stirling and Webber table 7.1:
//   g^4 [32/27 (t^2+u^2)/(t u) - 8/3 (t^2+u^2)/s^2],
// times 1/2 for the identical gluons.
inline double gluon_pair(double g, double s, double t, double u) {
    const double tu2 = t * t + u * u;
    return 0.5 * std::pow(g, 4) * (32.0 / 27 * tu2 / (t * u) - 8.0 / 3 * tu2 / (s * s));
}

}  // namespace textbook
