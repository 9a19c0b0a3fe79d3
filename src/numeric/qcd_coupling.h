// The running strong coupling of the numerical session: alpha_s(Q) at three
// loops from Lambda for six flavours, with the Lambdas of fewer flavours
// matched at the quark thresholds (QcdCoupling, alpha_s), the QCD scale of a
// phase-space point (qcd_scale) and the model's strong coupling "GG" set
// from it at every point (set_running_coupling); in place of the running
// from Lambda, the alpha_s that an LHAPDF6 set tabulates.
//
// Conventions: Q and Lambda in GeV; b0 = 11 - 2 nf/3, b1 = 51 - 19 nf/3,
// b2 = 2857 - 5033 nf/9 + 325 nf^2/27, the coefficients of
// mu d alpha/d mu = -(b0/2pi) alpha^2 - (b1/4pi^2) alpha^3 - (b2/64pi^3) alpha^4.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "numeric/lhapdf_grid.h"
#include "numeric/particle_set.h"
#include "numeric/phase_space_point.h"

constexpr double default_lambda6 = 0.1185;    // GeV
constexpr double default_qcd_scale = 91.187;  // GeV, the Z mass
// Scales below this are raised to it (the single-precision value of 0.3 GeV).
constexpr double lowest_qcd_scale = 0.30000001192092896;
// The quark thresholds: above the first six flavours run, above the second
// five, above the third four, below it three.
constexpr double top_threshold = 175, bottom_threshold = 4.3, charm_threshold = 1.3;

// What a value typed for the QCD state is refused for.
enum class QcdRefusal {
    lambda_not_positive,     // Lambda6 <= 0: no logarithm of Q/Lambda
    lambda_too_large,        // a threshold below sqrt(e) times the Lambda matched at it
    scale_not_above_lambda,  // a constant scale at or below the Lambda of its flavour number
};

// Lambda6 with the Lambdas of 5, 4 and 3 flavours matched from it, the
// constant scale, and the running set whose invariant mass is the scale
// when it is not empty.  Lambda6 keeps its value for the program run; the
// scale goes back to its defaults at every entry into the session.
class QcdCoupling {
public:
    QcdCoupling();

    double lambda6() const { return lambdas_[3]; }
    // Lambda of nf = 3..6 flavours.
    double lambda(int nf) const { return lambdas_[static_cast<std::size_t>(nf - 3)]; }
    // Takes Lambda6 and matches the others, or refuses it and changes nothing.
    std::optional<QcdRefusal> set_lambda6(double value);

    double constant_scale() const { return constant_scale_; }
    // Keeps |q|, or refuses it and changes nothing.
    std::optional<QcdRefusal> set_constant_scale(double q);

    // Particle numbers 1..n of the subprocess, kept in normal form; empty
    // means the constant scale.
    const ParticleSet& running_set() const { return running_set_; }
    void set_running_set(const ParticleSet& set, int n) { running_set_ = normal_form(set, n); }
    void clear_running_set() { running_set_.clear(); }

    // The alpha_s of a set in place of the running from Lambda6 (a member
    // whose alpha_s() is set), or back to Lambda6 (nullptr).  The member
    // stays in memory for the program run.
    void use_set_coupling(const LhapdfMember* member) { set_coupling_ = member; }
    const LhapdfMember* set_coupling() const { return set_coupling_; }

    // The constant scale 91.187 GeV, no running set, alpha_s from Lambda6.
    void reset_scale();

private:
    std::array<double, 4> lambdas_;  // nf = 3, 4, 5, 6
    double constant_scale_ = default_qcd_scale;
    ParticleSet running_set_;
    const LhapdfMember* set_coupling_ = nullptr;
};
extern QcdCoupling qcd;

// 6 for q > 175, 5 for q > 4.3, 4 for q > 1.3, else 3.
int flavour_number(double q);

// alpha_s(q) with nf = flavour_number(q) and L = ln(q^2/Lambda_nf^2):
//   4 pi/(b0 L) (1 - v ln L + v^2 ((ln L - 1/2)^2 + b0 b2/(8 b1^2) - 5/4)),
//   v = 2 b1/(b0^2 L),
// the expansion of the three-loop solution for large L.  Below
// q = sqrt(e) Lambda_nf (L = 1) the expansion has lost its meaning, ln L
// turns negative and at Lambda itself the formula diverges: there the
// coupling is frozen at its value for L = 1, so that it stays finite,
// positive and continuous at every scale.  With a set's coupling chosen,
// the set's tabulated alpha_s(q) instead.
double alpha_s(double q);

// The scale of the point: with a running set sqrt(|P.P|), P the sum of the
// set's momenta with + for outgoing and - for incoming particles (the set
// holds numbers 1..point.n); else the constant scale.  At least
// lowest_qcd_scale.
double qcd_scale(const PhaseSpacePoint& point);

// Sets the first independent session parameter named "GG" to
// sqrt(4 pi alpha_s(qcd_scale(point))); without one nothing changes.  The
// interpreter takes GG into its terms directly, so that a new value every
// point costs no new evaluation of the functions or shared coefficients.
void set_running_coupling(const PhaseSpacePoint& point);
// The value set_running_coupling gives GG: sqrt(4 pi alpha_s(qcd_scale(point))).
double strong_coupling_at(const PhaseSpacePoint& point);

// The scale's defaults: constant 91.187 GeV, no running set, alpha_s from
// Lambda6 (Lambda6 stays).
void qcd_defaults();
