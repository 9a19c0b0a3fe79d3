// The colour flows of one Feynman diagram in the leading-colour sense
// (ColourFlow, diagram_colour_flows): which coloured external particles
// share a colour line, as the tags of the Les Houches event format.
//
// The rule.  Every coloured line is drawn as a colour line (a triplet), an
// anticolour line (an antitriplet) or both (an octet).  At each vertex the
// colour lines of its coloured legs are joined into one single chain: from
// the triplet through the octets to the antitriplet, or, when all are
// octets, one closed cycle through all of them; no colour returns along the
// line it came in by (that would be the colour-singlet part, suppressed by
// 1/N).  A quark-gluon vertex thus has one way, a three-gluon vertex two
// (the two cyclic orders), a four-gluon vertex six; colourless legs (photon,
// Z, Higgs) let the quark line pass straight through.  The flows of a
// diagram are all the combinations of its vertices' ways.  A vertex whose
// coloured legs cannot form one chain (three quarks) gives the diagram no
// flow.
#pragma once

#include <array>
#include <vector>

#include "diagrams/diagram_tree.h"

// Tags of one flow, for the external particles 1..n numbered as their
// momenta are (incoming first, then the outgoing ones in the order of their
// particle positions; entry 0 unused): {colour, anticolour}, 0 for none,
// counted from 501.  As in Les Houches files, an incoming particle carries
// the tags of the lines flowing into the collision: a colour tag is shared
// by an incoming and an outgoing colour, by an outgoing colour and an
// outgoing anticolour, or by an incoming colour and an incoming anticolour.
struct ColourFlow {
    std::vector<std::array<int, 2>> tags;
    bool operator==(const ColourFlow&) const = default;
};

// Every leading-colour flow of the diagram (for a diagram without coloured
// external particles, one flow with no tags).
std::vector<ColourFlow> diagram_colour_flows(const DiagramTree& tree, const TreeShape& shape);

// What tells two labelled diagrams apart: each internal line's particle
// (as carried away from incoming particle 1) and the momentum numbers of
// the external particles beyond it (bit m - 1 for number m), in the order
// of the tree.  Two trees whose lines give the same list, in any order,
// are one Feynman diagram.
struct InternalLine {
    unsigned momenta = 0;
    int particle = 0;
    auto operator<=>(const InternalLine&) const = default;
};
std::vector<InternalLine> internal_lines(const DiagramTree& tree, const TreeShape& shape);
