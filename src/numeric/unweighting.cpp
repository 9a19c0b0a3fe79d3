// Hit-or-miss unweighting (see unweighting.h).
#include "numeric/unweighting.h"

#include <algorithm>

namespace {

// A source drawn with probability proportional to its cross section.
int choose_source(const std::vector<UnweightingSource>& sources, double total, double r)
{
    // Rounding in the subtractions can leave r just above the final share; the last source with a
    // nonzero share then takes the draw, so one without a cross section is never chosen.
    int last = -1;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const double share = std::max(0.0, sources[s].cross_section) / total;
        if (share == 0) continue;
        // With shares 0.2, 0.5 and 0.3, r = 0.6 passes the first, becomes 0.4 and selects the
        // second.
        if (r < share) return static_cast<int>(s);
        r -= share;
        last = static_cast<int>(s);
    }
    return last;
}

}  // namespace

void survey_maximum(std::vector<UnweightingSource>& sources, int s, long points, const WeightedDraw& draw)
{
    UnweightingSource& source = sources[static_cast<std::size_t>(s)];
    for (long k = 0; k < points; ++k) source.max_weight = std::max(source.max_weight, draw(s));
}

int next_event(std::vector<UnweightingSource>& sources, double safety, const WeightedDraw& draw,
               const VegasRandom& random)
{
    double total = 0;
    for (const UnweightingSource& source : sources) total += std::max(0.0, source.cross_section);
    if (total <= 0) return -1;
    // The source is chosen once, outside the loop: choosing again after a rejection would favour
    // sources with a high acceptance rate.
    const int s = choose_source(sources, total, random());
    UnweightingSource& source = sources[static_cast<std::size_t>(s)];
    for (;;) {
        const double weight = draw(s);
        ++source.drawn;
        if (weight <= 0) continue;
        const double ceiling = safety * source.max_weight;
        if (weight > ceiling) {
            ++source.exceeded;
            source.max_weight = weight;
        } else if (random() * ceiling >= weight) {
            continue;
        }
        ++source.accepted;
        return s;
    }
}
