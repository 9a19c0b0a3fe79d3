// The subdiagrams of a squared diagram: the variants in which gauge-boson
// lines are replaced by the auxiliary fields of 't Hooft-Feynman gauge.
//
// With the polarisation sum -g for gauge bosons, unphysical polarisations
// circulate around every closed loop of gauge lines through the cut; the
// Faddeev-Popov ghosts remove them: every closed loop of ghost-capable
// lines is added once per orientation of its ghost flow, with the sign -1
// of a closed loop of Grassmann fields.  A massive gauge boson comes with
// its Goldstone companion, whose exchange completes the -g propagator; the
// four-gluon vertex is built from the exchange of an auxiliary tensor field
// between two three-gluon vertices, so a gluon line between such vertices
// also stands for that tensor twin.  Every vector line kept as a vector
// carries the -1 of -g.
//
// Offers Subdiagram, the substitution codes, and expand_subdiagrams.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "diagrams/squared_diagram.h"

// What stands on a leg instead of its particle p: the record p + code of
// the particle list.  The marks are transient: lines whose Goldstone or
// tensor alternatives are still to be chosen.
namespace substitution {
constexpr int plain = 0;      // the particle itself
constexpr int ghost = 1;      // its Faddeev-Popov ghost c (p + 1)
constexpr int antighost = 2;  // its antighost C (p + 2)
constexpr int goldstone = 3;  // its Goldstone companion f (p + 3)
constexpr int tensor = -1;    // its tensor twin t (p - 1)
constexpr int goldstone_mark = 8;
constexpr int tensor_mark = 32;
}  // namespace substitution

struct Subdiagram {
    // Substitution code per vertex and leg, both 1-based (row and column 0 unused).
    std::array<std::array<std::int8_t, 5>, SquaredDiagram::max_vertices + 1> codes{};
    int sign = 1;    // closed ghost loops and the -1 of every -g vector line
    int number = 0;  // 1..count, in list order
    int count = 0;   // subdiagrams of the squared diagram

    int code(int vertex, int leg) const {
        return codes[static_cast<std::size_t>(vertex)][static_cast<std::size_t>(leg)];
    }
    void set_code(int vertex, int leg, int code) {
        codes[static_cast<std::size_t>(vertex)][static_cast<std::size_t>(leg)] = static_cast<std::int8_t>(code);
    }
    bool operator==(const Subdiagram&) const = default;
};

// Every variant of the diagram that the model's vertices allow, the plain
// diagram (all codes 0) first when it exists.  An empty list means the
// squared diagram vanishes.  Renumbers the Lorentz indices of diagram:
// vector lines get 1, 2, ... in the order of vertices and legs; a coloured
// internal line that some subdiagram replaces by its tensor twin gets two
// consecutive numbers and keeps the higher (the twin uses both).
std::vector<Subdiagram> expand_subdiagrams(SquaredDiagram& diagram);
