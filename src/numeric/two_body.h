// The two process classes that need no Monte Carlo: the partial and total
// widths of 1->2 decays (DecayMode, WidthTable, decay_widths, total_width),
// and for 2->2 collisions the kinematics at one energy, dsigma/dcos, the
// cosine range the cuts leave, its integral by the adaptive Simpson rule and
// the forward-backward asymmetry (TwoToTwoKinematics, dsigma_dcos,
// CosineRange, cosine_range, CrossSection, total_cross_section,
// forward_backward_asymmetry).
//
// Widths are in GeV, cross sections in pb (1 GeV^-2 = 389379660 pb).  The
// interpreter's squared matrix element is already averaged over the spins
// and colours of the incoming particles and summed over the outgoing ones.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/progress.h"
#include "numeric/cut_table.h"
#include "numeric/four_vector.h"

// One subprocess of a 1->2 process: a decay mode.
struct DecayMode {
    int subprocess = 0;           // 1..S of the interpreter
    std::string first, second;    // the names of the two products
    double width = 0;             // GeV: 0 at or below threshold and when status is nonzero
    int status = 0;               // the evaluation status of its squared matrix element
};

struct WidthTable {
    std::vector<DecayMode> modes;  // in subprocess order
    double total = 0;              // GeV, the sum of the partial widths
    int status = 0;                // the status of the last mode that failed, 0 when none did
};

// In the rest frame of the decaying particle (mass M, products m1 and m2,
// all taken positive): 0 when m1 + m2 >= M, otherwise
//   Gamma = |M|^2 p / (8 pi M^2),  p = sqrt((M^2 - (m1+m2)^2)(M^2 - (m1-m2)^2)) / (2M),
// with the products back to back along z.  A squared matrix element that
// is not a finite number gives the status not_finite and width 0.
// Every subprocess of the interpreter must be a 1->2 decay.
WidthTable decay_widths(Progress& progress);

// The total of decay_widths; status becomes the table's status.
double total_width(int& status, Progress& progress);

// A 2->2 subprocess at one centre-of-mass energy sqrt(s): incoming particle
// 1 along +z, particle 2 along -z, particle 3 at the angle theta to particle
// 1 in the xz plane, particle 4 opposite it.
struct TwoToTwoKinematics {
    int subprocess = 1;
    std::array<double, 4> masses{};  // GeV, positive
    double sqrt_s = 0;
    double p_in = 0, p_out = 0;      // the momenta of the incoming and the outgoing pair, GeV
    double factor = 0;               // K = p_out 389379660 / (p_in 32 pi s): dsigma/dcos = K |M|^2 in pb
};

// The kinematics of subprocess s at sqrt_s: 0, or energy_too_small when
// sqrt_s is not above the sum of the incoming or of the outgoing masses.
int two_to_two_kinematics(int s, double sqrt_s, TwoToTwoKinematics& kinematics);

// The momenta p1..p4 at cos(theta) = c; sin(theta) = sqrt(|(1 - c)(1 + c)|).
std::vector<FourVector> two_to_two_momenta(const TwoToTwoKinematics& kinematics, double c);

// dsigma/dcos(theta) in pb; 0 with status set when the squared matrix
// element fails, status not_finite when it is not a finite number.
double dsigma_dcos(const TwoToTwoKinematics& kinematics, double c, int& status, Progress& progress);

// The range of cos(theta) between particles 1 and 3 that the cosine cuts
// leave: a cut on the pair {1,3} or {2,4} limits cos(theta) itself, one on
// {2,3} or {1,4} limits -cos(theta) (particle 2 flies opposite particle 1).
// Other cuts do not apply to the angular integral.  min > max when the
// cuts leave nothing.
struct CosineRange {
    double min = -1, max = 1;
};
CosineRange cosine_range(const std::vector<CutRecord>& cuts);

// A cross section or an asymmetry of a 2->2 subprocess.  status is an
// evaluation status; with zero_denominator or not_finite, cosine is where
// dsigma/dcos had its pole (the integral then is no number at all).
struct CrossSection {
    double value = 0;
    int status = 0;
    double cosine = 0;
};

// The integral of dsigma/dcos over the range (0 over an empty range) with
// relative precision eps, at sqrt_s; the kinematics are made first.
CrossSection total_cross_section(int s, double sqrt_s, const CosineRange& range, double eps, Progress& progress);

// (F - B)/(F + B), F the integral of dsigma/dcos over the part of the range
// where cos(theta) > 0, B over the part where it is < 0; 0 when both vanish.
CrossSection forward_backward_asymmetry(int s, double sqrt_s, const CosineRange& range, double eps,
                                        Progress& progress);
