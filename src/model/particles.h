// The particle list of the model, built from the prtcls table: every
// particle and antiparticle, plus the auxiliary records the calculation
// needs (Faddeev-Popov ghosts of gauge bosons, Goldstone companions of
// massive ones, tensor twins of coloured vectors for the four-gluon
// vertex).  Particles are referred to everywhere by their 1-based position
// in this list; 0 means none.
//
// For each prtcls row the list holds the particle's group and then, when
// the antiparticle differs, the antiparticle's group.  A group is
//   [tensor record "X.t"]   only for a vector (2*spin 2) that is coloured
//   main record "X"
//   [ghost "X.c", antighost "X.C", [Goldstone "X.f"]]
//                           only for aux G; "X.f" only with a mass
// The base particle of an auxiliary record is its group's main record;
// auxiliary records of a particle map to the same records of its
// antiparticle (the ghost of X to the antighost of anti X and back).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A partner triple (a, b, c): a vertex in which the particle meets the
// antiparticles of a, b and c (c = 0 in a three-particle vertex).
using PartnerTriple = std::array<int, 3>;

struct Particle {
    std::string name;        // at most 5 characters ("~e1.c" for auxiliary records)
    int anti = 0;            // position of the antiparticle record (itself when self-conjugate)
    int spin = 0;            // twice the spin: 0, 1, 2; 4 for a tensor record
    double mass = 0;         // |value| of the mass parameter at parse time, GeV
    std::string mass_name = "0";
    std::string width_name = "0";
    int colour = 1;          // 1 singlet, 3 triplet, -3 antitriplet, 8 octet
    // Table letters: ' ' ordinary, 'G' gauge boson, 'L'/'R' chiral massless
    // fermion, '*' only inside diagrams.  Auxiliary records: 't' tensor,
    // 'c' ghost, 'C' antighost, 'f' Goldstone companion.
    char aux = ' ';
    std::string latex;       // auxiliary records share their parent's text
    std::vector<PartnerTriple> partners;  // ascending, without repetition
};

// Reads prtcls into the particle list; 1 on success, 0 after reporting the
// first error.  Every row is checked: names, twice the spin (0, 1 or 2),
// mass and width ("0" or a parameter), colour (1, 3 or 8) and the aux
// letter.  Partner lists stay empty (build_partner_lists fills them).
int read_particles();

int particle_count();
const Particle& particle(int p);

// Position of the record whose name equals name exactly, or 0.
int find_particle(std::string_view name);
// True for 0, for positions beyond the list, and for particles with aux '*'.
bool is_hidden(int p);
// Twice the spin odd and anti >= p: the first-listed member of a fermion
// pair, or a self-conjugate fermion.
bool is_first_fermion(int p);
// Twice the spin odd and anti <= p.
bool is_second_fermion(int p);
bool is_vector(int p);
bool is_massless(int p);  // the mass name is "0"
bool is_massless_vector_or_hidden(int p);
bool is_gauge(int p);     // aux 'G'
// The main record of p's group (0 for 0).
int base_particle(int p);
