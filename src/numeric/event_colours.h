// The colour flow of an event (EventColours, event_colours,
// flow_probabilities, choose_colour_flow): a Feynman diagram of the event's
// subprocess is chosen with probability proportional to the absolute value
// of its own squared diagram (the one with A = B) at the event's momenta,
// then one of that diagram's leading-colour flows (colour_flows.h) with
// equal probability.  Diagrams whose squared diagram is zero, not
// calculated or deleted, or that have no leading-colour flow, are never
// chosen.  With identical outgoing particles one stored diagram stands for
// all the diagrams its identical particles exchanged make (the t- and the
// u-channel of G,G -> G,G); each distinct one is a diagram of its own, its
// squared diagram the stored one at the exchanged momenta.
#pragma once

#include <optional>
#include <vector>

#include "diagrams/colour_flows.h"
#include "numeric/four_vector.h"
#include "numeric/vegas.h"

struct EventColours {
    bool coloured = false;          // whether any particle of the subprocess carries colour
    std::vector<ColourFlow> flows;  // the distinct flows of all its diagrams
    struct Diagram {
        std::size_t term = 0;  // its squared diagram A = A among SubprocessEntry::diagrams
        // The stored diagram's particle of momentum number m is this
        // diagram's particle number relabelling[m] (entry 0 unused).
        std::vector<int> relabelling;
        std::vector<int> flows;  // indices into flows
    };
    std::vector<Diagram> diagrams;
};

// The flows of subprocess s (1..S) of the interpreter, from the squared
// diagrams in tmp/csproces.tp and tmp/menuq.ch; shape is the process's.
// A record that does not fit the shape gives its diagram no flow.
EventColours event_colours(int s, const TreeShape& shape);

// The probability of each of colours.flows at momenta p_1..p_n of
// subprocess s; empty, with status nonzero, when the interpreter cannot
// evaluate the squared diagrams there.  When all of them vanish the
// diagrams are taken as equally likely.
std::vector<double> flow_probabilities(const EventColours& colours, int s, const std::vector<FourVector>& momenta,
                                       int& status);

// A flow drawn with those probabilities (index into colours.flows), or
// nothing when the subprocess is colourless or has no flow.
std::optional<int> choose_colour_flow(const EventColours& colours, int s, const std::vector<FourVector>& momenta,
                                      const VegasRandom& random, int& status);
