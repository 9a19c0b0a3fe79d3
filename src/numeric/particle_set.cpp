// Complement, normal form and purity of particle sets.
#include "numeric/particle_set.h"

#include <algorithm>

// Looks up each number 1..n in the set, so the input may be unsorted and the result still ascends.
ParticleSet complement(const ParticleSet& set, int n)
{
    ParticleSet rest;
    for (int i = 1; i <= n; ++i)
        if (std::find(set.begin(), set.end(), i) == set.end()) rest.push_back(i);
    return rest;
}

ParticleSet normal_form(ParticleSet set, int n)
{
    std::sort(set.begin(), set.end());
    const int twice = 2 * static_cast<int>(set.size());
    // The empty test guards front() when n is 0. With n = 4, {3, 4} becomes {1, 2}, while {1, 3}
    // stays.
    if (twice > n || (twice == n && (set.empty() || set.front() != 1))) return complement(set, n);
    return set;
}

bool is_pure(const ParticleSet& set, int nin)
{
    const bool any_in = std::any_of(set.begin(), set.end(), [nin](int i) { return i <= nin; });
    const bool any_out = std::any_of(set.begin(), set.end(), [nin](int i) { return i > nin; });
    // An empty set counts as pure.
    return !(any_in && any_out);
}
