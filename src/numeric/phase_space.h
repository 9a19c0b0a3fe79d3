// Phase-space generation for one subprocess: the kinematic scheme of
// two-body splittings (KinematicDecay, default_scheme), the data derived
// from it (KinematicInput, Kinematics, init_kinematics), and the momenta
// and weight of a point of the unit hypercube (PhaseSpacePoint,
// make_momenta).
//
// Normalisation of the weight.  Integrated over the unit hypercube, the
// weight of make_momenta gives
//     collisions:  389379660 pb GeV^2 * Phi_n / (2 sqrt(lambda(s, m1^2, m2^2))),
//     decays:      Phi_n / (2 m1),
// where Phi_n = int prod_f d^3p_f / ((2 pi)^3 2 E_f) (2 pi)^4 delta^4(P - sum p_f)
// is the Lorentz-invariant phase space (Phi_2 = beta / (8 pi) for two
// particles) and 2 sqrt(lambda) = 4 p_in sqrt(s) the flux.  The weight times
// the squared matrix element thus integrates to the cross section in pb or
// the width in GeV.  The azimuth of the first splitting of a collision
// and both angles of the first splitting of a decay are not integration
// variables: the integrand does not depend on them, and they come from a
// random stream.
#pragma once

#include <vector>

#include "numeric/four_vector.h"
#include "numeric/phase_space_point.h"
#include "numeric/particle_set.h"
#include "numeric/peak_map.h"
#include "numeric/vegas.h"

// One two-body splitting: the decaying cluster and its two outgoing clusters.
struct KinematicDecay {
    ParticleSet in;
    ParticleSet out1;
    ParticleSet out2;
};

// The chain: decay i (1-based) splits {nin+i, ..., n} (for i = 1 the
// incoming particles) into {nin+i} and {nin+i+1, ..., n}.
std::vector<KinematicDecay> default_scheme(int nin, int nout);

// A propagator whose peak the mass of an outgoing cluster follows: the
// cluster's invariant mass squared is then sampled from a flat part plus
// one Breit-Wigner (or, without width, 1/d^power) part per propagator.
struct MassRegularization {
    ParticleSet set;
    double mass = 0;   // GeV
    double width = 0;  // GeV
    int power = 2;
};

// What phase-space generation needs of the subprocess and the session.
struct KinematicInput {
    int nin = 2;                 // 2 for a collision, 1 for a decay
    int nout = 2;
    std::vector<double> masses;  // GeV, of particles 1..n in order
    double sqrt_s = 0;           // GeV, collisions only
    std::vector<KinematicDecay> scheme;
    std::vector<MassRegularization> regularizations;
};

// The derived data of a scheme; the current point lives in it.
struct Kinematics {
    struct Side {
        int slot = 0;          // particle number, or cluster slot
        bool cluster = false;  // more than one particle: its mass is sampled
        double mass_sum = 0;   // sum of the masses of its particles
        std::vector<Pole> mass_poles;  // in the invariant mass squared
    };
    struct Decay {
        int in_slot = 0;
        Side side[2];
        ParticleSet reference;  // angles are measured from its signed summed momentum
    };
    int nin = 2;
    int nout = 2;
    double sqrt_s = 0;
    double pcm = 0;  // beam momentum in the centre-of-mass frame
    double constant = 0;
    int dimension = 0;
    std::vector<Decay> decays;
    std::vector<double> slot_mass;  // invariant mass of every slot for the current point
    PhaseSpacePoint point;
};

// Fills kinematics from input.  Returns 0; 1 when the energy is below the
// threshold or there are more than 11 outgoing particles; 2 when a decay's
// incoming cluster is not an outgoing cluster of an earlier decay; 3 when a
// regularization set is not the mass of an outgoing cluster (regularized
// decay angles are not provided).
int init_kinematics(const KinematicInput& input, Kinematics& kinematics);

// Builds the momenta of slots 1..n in the centre-of-mass frame (the rest
// frame of particle 1 for decays) from x, which holds kinematics.dimension
// coordinates in (0, 1), and gives the weight described at the top of this
// file, 0 for a point outside the kinematically allowed region.  fresh
// supplies the angles that are not integration variables.
void make_momenta(Kinematics& kinematics, std::span<const double> x, const VegasRandom& fresh, double& weight);
