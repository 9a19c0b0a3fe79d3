// The uniform random generator shared by the whole numerical session: the
// minimal standard multiplicative congruential generator (multiplier 16807,
// modulus 2^31 - 1) with a 32-slot shuffle table.  One stream serves the
// whole program run; it is never reseeded.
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
};

// A number in (0, 0.99999988]; advances numeric_util.random.
double uniform_random();
