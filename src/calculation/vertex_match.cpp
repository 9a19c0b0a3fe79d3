// Sorted particle keys of diagram vertices, their Lagrangian vertices and
// leg maps.
#include "calculation/vertex_match.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "model/model_state.h"
#include "model/particles.h"

namespace {

// Works on its own copy, so the caller keeps its leg order, which leg_map still needs after a key
// has been made.
LegParticles sorted_down(LegParticles particles) {
    std::sort(particles.begin(), particles.end(), std::greater<int>());
    return particles;
}

// 0 stands for an empty leg and passes through without a lookup in the particle list.
int anti_of(int p) { return p == 0 ? 0 : particle(p).anti; }

}  // namespace

LegParticles leaving_particles(const SquaredDiagram& diagram, int v) {
    LegParticles leaving{};
    for (int l = 1; l <= diagram.valence[static_cast<std::size_t>(v)]; ++l)
        leaving[static_cast<std::size_t>(l - 1)] = diagram.leg(v, l).particle;
    return leaving;
}

LegParticles entering_key(const LegParticles& leaving) {
    LegParticles key{};
    std::transform(leaving.begin(), leaving.end(), key.begin(), anti_of);
    return sorted_down(key);
}

// The sort has to come last: exchanging a particle for its base can change the order, and
// base_key_of sorts after the same step.
LegParticles base_key(const LegParticles& leaving) {
    LegParticles key{};
    std::transform(leaving.begin(), leaving.end(), key.begin(), [](int p) { return base_particle(anti_of(p)); });
    return sorted_down(key);
}

LegParticles base_key_of(const Vertex& vertex) {
    LegParticles key{};
    std::transform(vertex.particles.begin(), vertex.particles.end(), key.begin(), base_particle);
    return sorted_down(key);
}

// Compares slot by slot, so key must already be sorted as entering_key leaves it; the result
// points into model.vertices.
const Vertex* find_lagrangian_vertex(const LegParticles& key) {
    for (const Vertex& vertex : model.vertices)
        if (vertex.particles == key) return &vertex;
    return nullptr;
}

std::vector<const Vertex*> vertices_with_bases(const LegParticles& key) {
    std::vector<const Vertex*> found;
    for (const Vertex& vertex : model.vertices)
        if (base_key_of(vertex) == key) found.push_back(&vertex);
    return found;
}

std::array<int, 4> leg_map(const LegParticles& leaving, const Vertex& vertex) {
    std::array<int, 4> legs{};  // diagram legs 1..4 in the order of their entering particles
    std::iota(legs.begin(), legs.end(), 1);
    std::stable_sort(legs.begin(), legs.end(), [&](int a, int b) {
        return anti_of(leaving[static_cast<std::size_t>(a - 1)]) > anti_of(leaving[static_cast<std::size_t>(b - 1)]);
    });
    std::array<int, 4> map{};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // Read for the empty slot too, so all four entries of vertex.legs must lie in 1..4.
        int column = vertex.legs[slot];
        bool filled = vertex.particles[slot] != 0;
        map[static_cast<std::size_t>(column - 1)] = filled ? legs[slot] : 0;
    }
    return map;
}
