// Unweighting by hit-or-miss (UnweightingSource, survey_maximum,
// next_event): weighted points of several subprocesses become events of
// equal weight.
//
// Each event first chooses a subprocess with probability proportional to
// its cross section, then draws points of that subprocess until one is
// accepted: a point of weight w is kept with probability w / (f wmax),
// wmax the largest weight found for the subprocess and f >= 1 the safety
// factor.  A weight above f wmax cannot be unweighted faithfully: such a
// point is kept, counted among the exceeded ones (which the session
// reports), and becomes the new wmax.  Weights are those whose mean over
// the unit hypercube is the cross section (pb) or width (GeV); a weight
// of 0 or below is never kept.
#pragma once

#include <functional>
#include <vector>

#include "numeric/vegas.h"

struct UnweightingSource {
    double cross_section = 0;  // its share of the events
    double max_weight = 0;     // the largest weight found
    long drawn = 0;            // points drawn while unweighting
    long accepted = 0;
    long exceeded = 0;         // points above safety * max_weight
};

// Draws one point of source s (an index into the sources) and gives its
// weight; the caller keeps the point, for the event when it is accepted.
using WeightedDraw = std::function<double(int s)>;

// The largest weight of points draws of source s, as its max_weight.
void survey_maximum(std::vector<UnweightingSource>& sources, int s, long points, const WeightedDraw& draw);

// Draws until a point is accepted and gives its source, whose last drawn
// point is the event; -1 when no source has a positive cross section.
int next_event(std::vector<UnweightingSource>& sources, double safety, const WeightedDraw& draw,
               const VegasRandom& random);
