// Decoding tree diagrams and squared diagrams.
#include "diagrams/decode.h"

#include <algorithm>

#include "base/internal_error.h"
#include "model/particles.h"

namespace {

// Turns a prefix-coded diagram tree into numbered vertices with linked legs, then glues two such
// trees into one squared diagram. Entries are fed in order to the decoder, which keeps a current
// vertex, opens a child for a line and climbs back once leaves have filled it. For a squared
// record both trees are copied into one vertex array, the second conjugated and shifted, and
// joined at their external lines. Indices and momenta are numbered last, because both follow links
// across the cut.
struct TreeDecoder {
    DecodedTree out;
    std::array<bool, SquaredDiagram::max_vertices + 1> four{};
    int current = 0;
    int leaves_seen = 0;
    bool collision;

    int used_legs(int v) const {
        // Legs fill from slot 1 without gaps and particle 0 marks a free slot, so the first zero
        // ends the count.
        int n = 0;
        while (n < 4 && out.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(n + 1)].particle != 0) ++n;
        return n;
    }
    Leg& add_leg(int v, int particle) {
        int slot = used_legs(v) + 1;
        if (slot > 4) internal_error("decode_tree", "a vertex with more than four legs");
        Leg& leg = out.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(slot)];
        leg.particle = particle;
        return leg;
    }
    int new_vertex() {
        if (out.vertices == SquaredDiagram::max_vertices) internal_error("decode_tree", "more than eight vertices");
        return ++out.vertices;
    }
    // The leg must already be added, since used_legs(v) then gives its slot. Until join links the
    // halves, far_leg holds the external line's number, which equals the list's size because entry
    // 0 is a dummy.
    void external(int v, Leg& leg, int flag) {
        leg.flags = flag;
        leg.far_vertex = no_leg;
        leg.far_leg = static_cast<int>(out.externals.size());
        out.externals.emplace_back(v, used_legs(v));
    }
    bool complete(int v) const { return used_legs(v) == 4 || (used_legs(v) == 3 && !four[static_cast<std::size_t>(v)]); }

    void line(int p) {  // an internal line of particle p leaving the current vertex
        int parent = current;
        Leg& down = add_leg(parent, p);
        int slot = used_legs(parent);
        int child = new_vertex();
        // A leg holds the particle leaving its vertex, so the child's end of the line carries the
        // antiparticle. It has to be the child's first leg, as down.far_leg = 1 assumes.
        Leg& up = add_leg(child, particle(p).anti);
        down.far_vertex = child;
        down.far_leg = 1;
        up.far_vertex = parent;
        up.far_leg = slot;
        current = child;
    }
    // Stepping back by number finds the parent because prefix order leaves only filled vertices
    // between it and its child: if vertex 1 has children 2 and 3, finishing 3 passes over the full
    // 2 and stops at 1.
    void leaf(int p) {
        Leg& leg = add_leg(current, p);
        bool incoming = collision && leaves_seen == 0;
        ++leaves_seen;
        external(current, leg, incoming ? leg_flag::incoming : leg_flag::outgoing);
        while (current != 1 && complete(current)) --current;
    }
};

}  // namespace

DecodedTree decode_tree(const DiagramTree& tree, const TreeShape& shape) {
    TreeDecoder d{{}, {}, 0, 0, shape.incoming == 2};
    d.current = d.new_vertex();
    // The root particle flows in, so what leaves vertex 1 is its antiparticle; entries[0] stores
    // the particle negated.
    Leg& root = d.add_leg(1, particle(-tree.entries[0]).anti);
    d.external(1, root, leg_flag::incoming);
    for (int i = 1; i < shape.length(); ++i) {
        int e = tree.entries[static_cast<std::size_t>(i)];
        // Negative entries are internal lines, positive ones leaves, and zero gives the current
        // vertex a fourth leg. Below vertex 1 the zero must come before a leaf that is the third
        // leg, or leaf would already have climbed away.
        if (e < 0) d.line(-e);
        else if (e > 0) d.leaf(e);
        else d.four[static_cast<std::size_t>(d.current)] = true;
    }
    for (int v = 1; v <= d.out.vertices; ++v) d.out.valence[static_cast<std::size_t>(v)] = d.used_legs(v);
    return d.out;
}

namespace {

void copy_half(SquaredDiagram& sd, const DecodedTree& t, int offset, bool conjugate) {
    for (int v = 1; v <= t.vertices; ++v) {
        sd.valence[static_cast<std::size_t>(v + offset)] = t.valence[static_cast<std::size_t>(v)];
        for (int l = 1; l <= 4; ++l) {
            Leg leg = t.legs[static_cast<std::size_t>(v)][static_cast<std::size_t>(l)];
            if (conjugate && leg.particle != 0) leg.particle = particle(leg.particle).anti;
            // External legs keep no_leg and empty slots stay as they are; only real links move to
            // the shifted numbering.
            if (leg.far_vertex != no_leg && leg.particle != 0) leg.far_vertex += offset;
            sd.leg(v + offset, l) = leg;
        }
    }
}

// Replaces the external line numbers in far_leg by real links. The flags stay, so number_momenta
// can still tell cut lines from internal ones.
void join(SquaredDiagram& sd, std::pair<int, int> a, std::pair<int, int> b) {
    Leg& la = sd.leg(a.first, a.second);
    Leg& lb = sd.leg(b.first, b.second);
    la.far_vertex = b.first;
    la.far_leg = b.second;
    lb.far_vertex = a.first;
    lb.far_leg = a.second;
}

void number_indices(SquaredDiagram& sd) {
    int next = 0;
    for (int v = 1; v <= sd.count; ++v)
        for (int l = 1; l <= sd.valence[static_cast<std::size_t>(v)]; ++l) {
            Leg& leg = sd.leg(v, l);
            // Taking a line only from its lower-numbered vertex gives it one index, which both
            // ends then share.
            if (particle(leg.particle).spin != 2 || leg.far_vertex <= v) continue;
            leg.index = ++next;
            sd.leg(leg.far_vertex, leg.far_leg).index = next;
        }
}

// Rank of each outgoing particle position among A's outgoing particles
// sorted increasingly; equal particles take consecutive ranks as met.
std::vector<int> outgoing_ranks(const std::vector<int>& particles) {
    std::vector<int> order(particles.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return particles[x] < particles[y]; });
    std::vector<int> rank(particles.size());
    // Inverts the order: particles {7, 3, 7} sort as {1, 0, 2}, giving ranks {2, 1, 3}.
    for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int>(r) + 1;
    return rank;
}

// Cut lines are numbered from A's side and B's end gets the opposite sign. With two incoming lines
// and outgoing particles 7 and 3, those two get momenta 4 and 3, and internal lines start at 5.
void number_momenta(SquaredDiagram& sd, const TreeShape& shape) {
    const int n = shape.incoming + shape.outgoing;
    std::vector<std::pair<int, int>> outgoing;
    std::vector<int> outgoing_particles;
    int incoming_seen = 0;
    for (int v = 1; v <= sd.left; ++v)
        for (int l = 1; l <= sd.valence[static_cast<std::size_t>(v)]; ++l) {
            Leg& leg = sd.leg(v, l);
            if (leg.flags == leg_flag::incoming) {
                leg.momentum = -(++incoming_seen);
                sd.leg(leg.far_vertex, leg.far_leg).momentum = -leg.momentum;
            } else if (leg.flags == leg_flag::outgoing) {
                outgoing.emplace_back(v, l);
                outgoing_particles.push_back(leg.particle);
            }
        }
    std::vector<int> rank = outgoing_ranks(outgoing_particles);
    for (std::size_t i = 0; i < outgoing.size(); ++i) {
        Leg& leg = sd.leg(outgoing[i].first, outgoing[i].second);
        leg.momentum = shape.incoming + rank[i];
        sd.leg(leg.far_vertex, leg.far_leg).momentum = -leg.momentum;
    }
    int next = n;
    for (int v = 1; v <= sd.count; ++v)
        for (int l = 1; l <= sd.valence[static_cast<std::size_t>(v)]; ++l) {
            Leg& leg = sd.leg(v, l);
            if (leg.flags != 0 || leg.far_vertex <= v) continue;
            leg.momentum = ++next;
            sd.leg(leg.far_vertex, leg.far_leg).momentum = -next;
        }
}

}  // namespace

SquaredDiagram decode_squared(const SquaredRecord& record, const TreeShape& shape) {
    SquaredDiagram sd;
    sd.interference = record.interference;
    sd.weight = record.weight;
    const DecodedTree a = decode_tree(record.a, shape), b = decode_tree(record.b, shape);
    // Each half passed its own limit in decode_tree, but both must also fit one array together.
    if (a.vertices + b.vertices > SquaredDiagram::max_vertices)
        internal_error("decode_squared", "more than eight vertices");
    sd.left = a.vertices;
    sd.count = a.vertices + b.vertices;
    copy_half(sd, a, 0, false);
    copy_half(sd, b, a.vertices, true);
    auto in_b = [&](std::pair<int, int> end) { return std::pair<int, int>{end.first + a.vertices, end.second}; };
    for (int k = 1; k <= shape.incoming; ++k)
        join(sd, a.externals[static_cast<std::size_t>(k)], in_b(b.externals[static_cast<std::size_t>(k)]));
    for (int i = 1; i <= shape.outgoing; ++i) {
        int b_line = shape.incoming + record.leg_map[static_cast<std::size_t>(i - 1)];
        join(sd, a.externals[static_cast<std::size_t>(shape.incoming + i)],
             in_b(b.externals[static_cast<std::size_t>(b_line)]));
    }
    number_indices(sd);
    number_momenta(sd, shape);
    return sd;
}
