// Factors, signs and line rules of a squared diagram (see diagram_factors.h).
#include "calculation/diagram_factors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <unordered_map>

#include "algebra/calculation_error.h"
#include "model/particles.h"

namespace {

// Gathers the numbers and signs that multiply a squared diagram. Vertex factors are multiplied up
// for each subdiagram, the part common to all the products is split off, and each product is then
// divided by it, so the remainders need the common factor taken from the same list first. The
// other functions read the diagram independently: signs, leg labels, the average over incoming
// particles and the count of them behind a line. The only state kept between calls is the
// per-thread table of parsed factors.
std::vector<FactorSymbol> common_symbols(const std::vector<std::vector<FactorSymbol>>& lists, bool smallest) {
    // The fold starts from the first list, so there must be at least one. For x^2 y and x z, the
    // smallest powers give x, the largest x^2 y z.
    std::vector<FactorSymbol> result = lists.front();
    for (std::size_t k = 1; k < lists.size(); ++k) {
        std::vector<FactorSymbol> merged;
        for (const FactorSymbol& s : result) {
            auto other = std::find_if(lists[k].begin(), lists[k].end(), [&](const FactorSymbol& o) { return o.name == s.name; });
            if (other != lists[k].end()) merged.push_back({s.name, smallest ? std::min(s.power, other->power) : std::max(s.power, other->power)});
            else if (!smallest) merged.push_back(s);
        }
        // In the smallest case a symbol missing from one list counts as power zero and drops out;
        // the largest case must also pick up names that only the new list has.
        if (!smallest)
            for (const FactorSymbol& o : lists[k])
                if (std::none_of(result.begin(), result.end(), [&](const FactorSymbol& s) { return s.name == o.name; }))
                    merged.push_back(o);
        result = merged;
    }
    return result;
}

int spin_states(int p) {
    const Particle& q = particle(p);
    // The spin field holds twice the spin, so an odd value means a fermion.
    if (q.spin % 2 == 1) return q.aux == 'L' || q.aux == 'R' ? 1 : 2;
    if (q.spin == 2) return is_massless(p) ? 2 : 3;
    return 1;
}

// A vertex's factor depends on its text alone, and every subdiagram of
// every diagram asks again for the few factors of its model: each thread
// parses each text once.  The bound keeps a long session of many models
// from hoarding them.
const FactorMonomial& factor_of_vertex(const Vertex& vertex) {
    constexpr std::size_t most_texts = 1024;
    thread_local std::unordered_map<std::string, FactorMonomial> known;
    if (auto at = known.find(vertex.factor); at != known.end()) return at->second;
    FactorMonomial factor = factor_of(vertex);
    // Clearing invalidates references returned earlier, so a caller must use the result before
    // asking for the next factor.
    if (known.size() >= most_texts) known.clear();
    return known.emplace(vertex.factor, std::move(factor)).first->second;
}

}  // namespace

FactorMonomial vertex_factors(const PreparedDiagram& prepared) {
    FactorMonomial product;
    for (int v = 1; v <= prepared.current.count; ++v) factor_product(product, factor_of_vertex(*prepared.vertex(v).lagrangian));
    return product;
}

FactorMonomial common_factor(const std::vector<FactorMonomial>& products) {
    FactorMonomial common;
    // Zero is neutral for gcd and one for lcm, so the first product sets both.
    std::int64_t gcd = 0, lcm = 1;
    std::vector<std::vector<FactorSymbol>> numerators, denominators;
    for (const FactorMonomial& p : products) {
        gcd = std::gcd(gcd, p.numerator < 0 ? -p.numerator : p.numerator);
        lcm = std::lcm(lcm, p.denominator);
        numerators.push_back(p.numerator_symbols);
        denominators.push_back(p.denominator_symbols);
    }
    // The gcd stays 0 when all numerators are zero, and 1 keeps the factor invertible. It is never
    // negative, so signs stay in the relative factors: 4/3 and -6/5 share 2/15, leaving 10 and -9.
    common.numerator = gcd == 0 ? 1 : gcd;
    common.denominator = lcm;
    common.numerator_symbols = common_symbols(numerators, true);
    common.denominator_symbols = common_symbols(denominators, false);
    return common;
}

std::vector<FactorMonomial> relative_factors(const std::vector<FactorMonomial>& products, const FactorMonomial& common) {
    FactorMonomial inverse = common;
    factor_inverse(inverse);
    std::vector<FactorMonomial> relative;
    for (FactorMonomial p : products) {
        factor_product(p, inverse);
        if (p.denominator != 1 || !p.denominator_symbols.empty())
            throw CalculationError("a relative factor of the subdiagrams keeps a denominator");
        relative.push_back(p);
    }
    return relative;
}

int subdiagram_sign(const PreparedDiagram& prepared, const Subdiagram& sub) {
    int sign = sub.sign;
    for (int v = 1; v <= prepared.current.count; ++v) sign *= prepared.vertex(v).lagrangian->ghost_sign;
    return sign;
}

LegLabels vertex_labels(const PreparedDiagram& prepared, int v) {
    const AppliedVertex& av = prepared.vertex(v);
    LegLabels labels;
    for (std::size_t k = 0; k < 4; ++k) {
        const int leg = av.leg_map[k];
        // The map goes from table column to diagram leg, counted from 1; 0 marks a column without
        // a leg, whose labels keep their defaults.
        if (leg == 0) continue;
        labels.momentum[k] = prepared.current.leg(v, leg).momentum;
        labels.index[k] = prepared.current.leg(v, leg).index;
    }
    return labels;
}

int octet_vertex_sign(const PreparedDiagram& prepared, int v) {
    const AppliedVertex& av = prepared.vertex(v);
    const bool three_octets = av.lagrangian->particles[3] == 0 &&
                              std::all_of(av.leg_map.begin(), av.leg_map.begin() + 3, [&](int leg) {
                                  return particle(prepared.current.leg(v, leg).particle).colour == 8;
                              });
    if (!three_octets) return 0;
    // The parity of the inversions is the sign of the permutation: legs 2, 3, 1 have two and give
    // 1; legs 2, 1, 3 have one and give -1.
    int inversions = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) inversions += av.leg_map[static_cast<std::size_t>(a)] > av.leg_map[static_cast<std::size_t>(b)];
    return inversions % 2 == 1 ? -1 : 1;
}

IncomingAverage incoming_average(const SquaredDiagram& d) {
    IncomingAverage average;
    // Stopping at the amplitude's vertices keeps the conjugate half from counting each incoming
    // particle again.
    for (int v = 1; v <= d.left; ++v)
        for (int l = 1; l <= d.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = d.leg(v, l);
            if (leg.flags != leg_flag::incoming) continue;
            if (particle(leg.particle).spin % 2 == 1) average.odd_fermions = !average.odd_fermions;
            // Colour can be negative, hence the absolute value. A fermion with two spin states and
            // colour 3 gives 6, a massless vector of colour 8 gives 16, together 96.
            average.states *= spin_states(leg.particle) * std::abs(particle(leg.particle).colour);
        }
    return average;
}

int incoming_behind(const SquaredDiagram& d, int v, int l) {
    const Leg& leg = d.leg(v, l);
    // An external leg ends the recursion; the walk relies on internal lines forming no cycle.
    if (leg.flags != 0) return leg.flags == leg_flag::incoming ? 1 : 0;
    int count = 0;
    const int fv = leg.far_vertex;
    for (int k = 1; k <= d.valence[static_cast<std::size_t>(fv)]; ++k)
        if (k != leg.far_leg) count += incoming_behind(d, fv, k);
    return count;
}
