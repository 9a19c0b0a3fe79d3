// Four-momenta in GeV as (E, px, py, pz) with the metric (+,-,-,-): the
// type FourVector, sums and scaling, the Minkowski product dot and the
// length of the spatial part.
#pragma once

#include <cmath>

struct FourVector {
    double e = 0;
    double px = 0;
    double py = 0;
    double pz = 0;
};

inline FourVector operator+(const FourVector& a, const FourVector& b)
{
    return {a.e + b.e, a.px + b.px, a.py + b.py, a.pz + b.pz};
}

inline FourVector operator-(const FourVector& a, const FourVector& b)
{
    return {a.e - b.e, a.px - b.px, a.py - b.py, a.pz - b.pz};
}

inline FourVector operator*(double c, const FourVector& a) { return {c * a.e, c * a.px, c * a.py, c * a.pz}; }

// a.b = a0 b0 - a.b (3-vectors); a.a is the squared invariant mass.
inline double dot(const FourVector& a, const FourVector& b)
{
    return a.e * b.e - a.px * b.px - a.py * b.py - a.pz * b.pz;
}

inline double spatial_length(const FourVector& a) { return std::sqrt(a.px * a.px + a.py * a.py + a.pz * a.pz); }
