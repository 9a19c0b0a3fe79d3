// The leading-colour flows of a Feynman diagram (see colour_flows.h).
#include "diagrams/colour_flows.h"

#include <algorithm>
#include <numeric>

#include "diagrams/decode.h"
#include "model/particles.h"

namespace {

// A colour slot (kind 0) or anticolour slot (kind 1) of a leg, as a number.
int slot(int vertex, int leg, int kind) { return (vertex * 5 + leg) * 2 + kind; }
constexpr int slot_count = (SquaredDiagram::max_vertices + 1) * 5 * 2;

bool has_colour(int p) { return particle(p).colour == 3 || particle(p).colour == 8; }
bool has_anticolour(int p) { return particle(p).colour == -3 || particle(p).colour == 8; }

// The slots one way of a vertex joins: a colour slot with an anticolour slot.
using Joins = std::vector<std::pair<int, int>>;

// Whether next (colour leg c[i] joined to anticolour leg next[i]) makes
// one chain through all coloured legs of the vertex, as colour_flows.h
// states the rule.
bool single_chain(const std::vector<int>& c, const std::vector<int>& next, int coloured)
{
    auto position = [&](int leg) { return static_cast<std::size_t>(std::find(c.begin(), c.end(), leg) - c.begin()); };
    std::vector<int> triplets;
    for (int leg : c)
        if (std::find(next.begin(), next.end(), leg) == next.end()) triplets.push_back(leg);
    if (triplets.size() > 1) return false;
    const int start = triplets.empty() ? c.front() : triplets.front();
    int visited = 1;
    for (int at = next[position(start)]; at != start; at = next[position(at)]) {
        if (++visited > coloured) return false;
        if (position(at) == c.size()) break;  // the antitriplet ends the chain
    }
    return visited == coloured;
}

// Every way of the vertex's coloured legs to form one chain.
std::vector<Joins> vertex_ways(const DecodedTree& tree, int v)
{
    std::vector<int> c, a;
    int coloured = 0;
    for (int l = 1; l <= tree.valence[static_cast<std::size_t>(v)]; ++l) {
        const int p = tree.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)].particle;
        if (has_colour(p)) c.push_back(l);
        if (has_anticolour(p)) a.push_back(l);
        if (has_colour(p) || has_anticolour(p)) ++coloured;
    }
    if (c.empty() && a.empty()) return {Joins{}};
    if (c.size() != a.size()) return {};
    std::vector<Joins> ways;
    std::vector<int> next = a;
    std::sort(next.begin(), next.end());
    do {
        bool distinct = true;
        for (std::size_t i = 0; i < c.size(); ++i) distinct = distinct && next[i] != c[i];
        if (!distinct || !single_chain(c, next, coloured)) continue;
        Joins joins;
        for (std::size_t i = 0; i < c.size(); ++i) joins.emplace_back(slot(v, c[i], 0), slot(v, next[i], 1));
        ways.push_back(std::move(joins));
    } while (std::next_permutation(next.begin(), next.end()));
    return ways;
}

// The slots that one colour line runs through, as classes of joined slots.
class ColourLines {
public:
    ColourLines() { std::iota(parent_.begin(), parent_.end(), 0); }
    int root(int x)
    {
        int& up = parent_[static_cast<std::size_t>(x)];
        if (up != x) up = root(up);
        return up;
    }
    void join(int x, int y) { parent_[static_cast<std::size_t>(root(x))] = root(y); }

private:
    std::vector<int> parent_ = std::vector<int>(slot_count);
};

// The momentum number of each external line of the decoded tree: incoming
// lines first, the outgoing ones ranked by particle position (equal
// particles in leaf order), as decode_squared numbers them.
std::vector<int> momentum_numbers(const DecodedTree& tree, int nin)
{
    const int n = static_cast<int>(tree.externals.size()) - 1;
    std::vector<int> number(static_cast<std::size_t>(n) + 1, 0), outgoing;
    for (int k = 1; k <= n; ++k)
        if (k <= nin) number[static_cast<std::size_t>(k)] = k;
        else outgoing.push_back(k);
    auto particle_of = [&](int k) {
        const auto [v, l] = tree.externals[static_cast<std::size_t>(k)];
        return tree.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)].particle;
    };
    std::stable_sort(outgoing.begin(), outgoing.end(), [&](int x, int y) { return particle_of(x) < particle_of(y); });
    for (std::size_t r = 0; r < outgoing.size(); ++r) number[static_cast<std::size_t>(outgoing[r])] = nin + 1 + static_cast<int>(r);
    return number;
}

// The tags of one combination of the vertices' ways.
ColourFlow flow_of(const DecodedTree& tree, int nin, const std::vector<const Joins*>& chosen)
{
    ColourLines classes;
    for (const Joins* joins : chosen)
        for (const auto& [x, y] : *joins) classes.join(x, y);
    // The colour leaving a vertex along an internal line enters the far
    // vertex, where that line leaves as the antiparticle: its anticolour.
    for (int v = 1; v <= tree.vertices; ++v)
        for (int l = 1; l <= tree.valence[static_cast<std::size_t>(v)]; ++l) {
            const Leg& leg = tree.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)];
            if (leg.far_vertex == no_leg) continue;
            classes.join(slot(v, l, 0), slot(leg.far_vertex, leg.far_leg, 1));
            classes.join(slot(v, l, 1), slot(leg.far_vertex, leg.far_leg, 0));
        }
    const std::vector<int> number = momentum_numbers(tree, nin);
    const int n = static_cast<int>(number.size()) - 1;
    std::vector<int> external_of(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) external_of[static_cast<std::size_t>(number[static_cast<std::size_t>(k)])] = k;
    ColourFlow flow{std::vector<std::array<int, 2>>(static_cast<std::size_t>(n) + 1, {0, 0})};
    std::vector<int> tag_of(slot_count, 0);
    int next_tag = 501;
    auto tag = [&](int s) {
        int& t = tag_of[static_cast<std::size_t>(classes.root(s))];
        if (t == 0) t = next_tag++;
        return t;
    };
    for (int m = 1; m <= n; ++m) {
        const int k = external_of[static_cast<std::size_t>(m)];
        const auto [v, l] = tree.externals[static_cast<std::size_t>(k)];
        // The tree's external legs leave the diagram; an incoming particle is
        // the antiparticle of its leg, so its colour is the leg's anticolour.
        const int p = tree.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)].particle;
        const int colour = has_colour(p) ? tag(slot(v, l, 0)) : 0;
        const int anticolour = has_anticolour(p) ? tag(slot(v, l, 1)) : 0;
        flow.tags[static_cast<std::size_t>(m)] = m <= nin ? std::array<int, 2>{anticolour, colour}
                                                          : std::array<int, 2>{colour, anticolour};
    }
    return flow;
}

}  // namespace

std::vector<ColourFlow> diagram_colour_flows(const DiagramTree& tree, const TreeShape& shape)
{
    const DecodedTree decoded = decode_tree(tree, shape);
    std::vector<std::vector<Joins>> ways;
    for (int v = 1; v <= decoded.vertices; ++v) {
        ways.push_back(vertex_ways(decoded, v));
        if (ways.back().empty()) return {};
    }
    std::vector<ColourFlow> flows;
    std::vector<std::size_t> choice(ways.size(), 0);
    for (;;) {
        std::vector<const Joins*> chosen;
        for (std::size_t v = 0; v < ways.size(); ++v) chosen.push_back(&ways[v][choice[v]]);
        ColourFlow flow = flow_of(decoded, shape.incoming, chosen);
        if (std::find(flows.begin(), flows.end(), flow) == flows.end()) flows.push_back(std::move(flow));
        std::size_t v = 0;
        while (v < ways.size() && ++choice[v] == ways[v].size()) choice[v++] = 0;
        if (v == ways.size()) break;
    }
    return flows;
}

std::vector<InternalLine> internal_lines(const DiagramTree& tree, const TreeShape& shape)
{
    const DecodedTree decoded = decode_tree(tree, shape);
    const std::vector<int> number = momentum_numbers(decoded, shape.incoming);
    // Vertices are numbered in prefix order and every line leads to a
    // vertex of a higher number, so a walk from the last vertex back
    // gathers each vertex's external momenta before its parent needs them.
    std::vector<unsigned> below(static_cast<std::size_t>(decoded.vertices) + 1, 0);
    for (std::size_t k = 2; k < decoded.externals.size(); ++k)  // all but the root's incoming line
        below[static_cast<std::size_t>(decoded.externals[k].first)] |= 1u << (number[k] - 1);
    std::vector<InternalLine> lines;
    for (int v = decoded.vertices; v >= 2; --v) {
        const Leg& up = decoded.legs[static_cast<std::size_t>(v)][1];
        below[static_cast<std::size_t>(up.far_vertex)] |= below[static_cast<std::size_t>(v)];
        lines.push_back({below[static_cast<std::size_t>(v)], particle(up.particle).anti});
    }
    return lines;
}
