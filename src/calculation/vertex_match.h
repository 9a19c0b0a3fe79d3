// Matching the vertices of a squared diagram with the vertices of the
// Lagrangian.  A diagram leg names the particle that leaves its vertex; a
// Lagrangian vertex lists the fields that enter it.  A diagram vertex is
// therefore compared through the antiparticles of its legs, both sides
// sorted into non-increasing order with an empty fourth leg as 0.
// Offers VertexLeg, the sorted keys, the lookup of the Lagrangian vertex,
// and the leg map that tells which diagram leg fills each of its columns.
#pragma once

#include <array>
#include <vector>

#include "diagrams/squared_diagram.h"
#include "model/vertices.h"

// One leg of one vertex of a squared diagram, both 1-based.
struct VertexLeg {
    int vertex = 0;
    int leg = 0;
    bool operator==(const VertexLeg&) const = default;
};

// Particle positions of legs 1..4 of a vertex (0 past the valence).
using LegParticles = std::array<int, 4>;

// The particles leaving vertex v along its legs, as the diagram holds them.
LegParticles leaving_particles(const SquaredDiagram& diagram, int v);

// The antiparticles of the leaving particles, sorted non-increasingly: the
// particle list of the Lagrangian vertex that this vertex realises.
LegParticles entering_key(const LegParticles& leaving);
// The same with every particle replaced by its base particle: ghosts,
// Goldstone companions and tensor twins then compare equal to the gauge
// boson they stand for, so a diagram vertex finds every Lagrangian vertex
// into which its lines can be substituted.
LegParticles base_key(const LegParticles& leaving);
// The base particles of a Lagrangian vertex, sorted as base_key sorts.
LegParticles base_key_of(const Vertex& vertex);

// The Lagrangian vertex whose sorted particle list is key, or null.
const Vertex* find_lagrangian_vertex(const LegParticles& key);
// Every Lagrangian vertex with the base particles of key.
std::vector<const Vertex*> vertices_with_bases(const LegParticles& key);

// For each table column 1..4 of vertex (slot c - 1), the diagram leg
// (1..4) that fills it, 0 for an empty P4.  Legs with equal particles are
// taken in leg order, as the Lagrangian vertex keeps equal particles in
// column order; the colour factor relies on this fixed orientation.
std::array<int, 4> leg_map(const LegParticles& leaving, const Vertex& vertex);
