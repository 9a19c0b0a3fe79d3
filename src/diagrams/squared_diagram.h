// A decoded squared diagram: the vertices of the amplitude A (1..left) and of
// the conjugate amplitude B (left+1..count), each with up to four legs, glued
// at the external lines.  Built from a csproces.tp record by decode_squared;
// the colour factor, the preparation and the calculation work on it.
#pragma once

#include <array>

#include "diagrams/diagram_tree.h"

// The far-vertex mark of a leg past a vertex's valence, and of an external
// line before the two halves are joined.
constexpr int no_leg = 253;

namespace leg_flag {
constexpr int incoming = 1;  // an incoming external line (cut between A and B)
constexpr int outgoing = 2;  // an outgoing external line
}  // namespace leg_flag

struct Leg {
    int index = 0;     // Lorentz index number of the line, 0 when it carries none
    int momentum = 0;  // signed momentum number: the sign gives its direction at this vertex
    int flags = 0;
    int particle = 0;  // the particle leaving the vertex along this leg
    int far_vertex = no_leg;
    int far_leg = no_leg;
};

struct SquaredDiagram {
    static constexpr int max_vertices = 8;
    int left = 0;   // vertices 1..left belong to the amplitude
    int count = 0;  // all vertices
    int interference = 1;
    int weight = 1;
    int colour_numerator = 1;
    int colour_denominator = 1;
    std::array<int, max_vertices + 1> valence{};  // 1-based
    std::array<std::array<Leg, 5>, max_vertices + 1> legs{};  // [vertex][leg], both 1-based

    Leg& leg(int vertex, int slot) { return legs[static_cast<std::size_t>(vertex)][static_cast<std::size_t>(slot)]; }
    const Leg& leg(int vertex, int slot) const {
        return legs[static_cast<std::size_t>(vertex)][static_cast<std::size_t>(slot)];
    }
};
