// The vertices of the Lagrangian, one per lgrng row: three or four
// particles, a scalar factor (a monomial in the parameters) and a Lorentz
// part written with the momenta p1..p4 and indices m1..m4 (M1..M4 for the
// second index of a tensor leg) of the legs in table column order, Dirac
// matrices G(...), G5 and scalar products.  Reading checks the particles,
// the colour and spinor structure, both expressions, the balance of Lorentz
// indices, duplicates and the presence of the conjugate vertex; afterwards
// every particle gets the list of vertices it takes part in.
#pragma once

#include <array>
#include <string>

struct Vertex {
    // Particle positions of P1..P4 (0 for an empty P4), sorted into
    // non-increasing order once all rows are read.
    std::array<int, 4> particles{};
    // For each sorted slot the table column (1..4) its particle came from.
    std::array<int, 4> legs{1, 2, 3, 4};
    // -1 when, in table column order, a ghost (aux 'c') comes before any
    // antighost (aux 'C'): the sign of the ghost loop's Grassmann ordering.
    int ghost_sign = 1;
    std::string factor;   // the factor column text
    std::string lorentz;  // the Lorentz-part column text
    int line = 0;         // the lgrng row (from 1), for messages
};

// Reads lgrng into model.vertices (the last row first) and checks it:
// particles, colour and spinor structure, the factor, the Lorentz part,
// duplicates and conjugates.  1 on success, 0 after reporting the first
// error (the list is then emptied).
int read_vertices();

// Fills every base particle's partner list from the vertex list: for a
// vertex with sorted particles q1..q4 and each slot i, the particle q_i gets
// the triple of the antiparticles of the other three (see Particle).
void build_partner_lists();
