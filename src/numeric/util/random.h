// The uniform random generator shared by the whole numerical session: the
// minimal standard multiplicative congruential generator (multiplier 16807,
// modulus 2^31 - 1) with a 32-slot shuffle table.  One stream serves the
// whole program run; a batch run may start it afresh from a seed.  The
// threads of a Vegas iteration draw from streams of their own, derived from
// one number of it (derived_stream).
#pragma once

#include <array>
#include <cstdint>

struct RandomState {
    // Negative or zero until the first call, which turns it into the start
    // seed (1 for the initial -1) and fills the shuffle table.
    std::int32_t seed = -1;
    std::array<std::int32_t, 32> shuffle{};
    // The last value taken from the table; 0 only before initialisation.
    std::int32_t last = 0;
    // What a protocol says of the stream: the seed it started from (set by
    // the first call) and the numbers it has given since.
    std::int32_t start_seed = 0;
    std::int64_t drawn = 0;
};

// The seed the stream started, or will start, from.
inline std::int32_t stream_start_seed(const RandomState& state)
{
    const std::int32_t first = -state.seed > 1 ? -state.seed : 1;  // as the first call takes it
    return state.seed <= 0 || state.last == 0 ? first : state.start_seed;
}

// A number in (0, 0.99999988]; advances numeric_util.random.
double uniform_random();
// The same from the given stream.
double uniform_random(RandomState& state);

// The stream number index (0, 1, ...) derived from base, a number in
// (0, 1) as uniform_random gives: its start seed is a mix of both in
// 1 .. 2^31 - 2, so that the streams of different indices and bases start
// far apart in the generator's cycle.
RandomState derived_stream(double base, int index);

// Starts the stream afresh from a seed of 1 or more: the next number is the
// first of that seed's stream, as the program's first number is the first
// of seed 1's.
void start_random_stream(std::int32_t seed);
