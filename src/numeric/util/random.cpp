// uniform_random: the minimal standard generator behind a shuffle table,
// which breaks the serial correlations of consecutive congruential values.
#include "numeric/util/random.h"

#include <algorithm>

#include "numeric/util/numeric_util_state.h"

namespace {

constexpr std::int32_t modulus = 2147483647;  // 2^31 - 1, prime
constexpr std::int32_t multiplier = 16807;
// Schrage's factorisation modulus = multiplier * quotient + remainder keeps
// seed * multiplier mod modulus within 32 bits.
constexpr std::int32_t quotient = 127773;
constexpr std::int32_t remainder = 2836;
constexpr int table_size = 32;
// Maps a value in [1, modulus - 1] onto a table slot 0..31.
constexpr std::int32_t slot_divisor = 1 + (modulus - 1) / table_size;
constexpr int warm_up_steps = 8;
// The largest result, so that callers may rely on 1 - result > 0.
constexpr double largest_result = 0.99999988;

void step(std::int32_t& seed)
{
    seed = multiplier * (seed % quotient) - remainder * (seed / quotient);
    if (seed < 0) seed += modulus;
}

}  // namespace

double uniform_random() { return uniform_random(numeric_util.random); }

double uniform_random(RandomState& state)
{
    if (state.seed <= 0 || state.last == 0) {
        state.seed = std::max(-state.seed, std::int32_t{1});
        state.start_seed = state.seed;
        for (int k = warm_up_steps + table_size - 1; k >= 0; --k) {
            step(state.seed);
            if (k < table_size) state.shuffle[k] = state.seed;
        }
        state.last = state.shuffle[0];
    }
    ++state.drawn;
    step(state.seed);
    const int slot = state.last / slot_divisor;
    state.last = state.shuffle[slot];
    state.shuffle[slot] = state.seed;
    return std::min(state.last * (1.0 / modulus), largest_result);
}

void start_random_stream(std::int32_t seed)
{
    numeric_util.random = RandomState{};
    numeric_util.random.seed = -seed;
}

RandomState derived_stream(double base, int index)
{
    // splitmix64 of the base's bits and the index: neighbouring inputs give
    // unrelated outputs.
    std::uint64_t z = static_cast<std::uint64_t>(base * 4294967296.0) * 0x9E3779B97F4A7C15ULL +
                      static_cast<std::uint64_t>(index + 1) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    RandomState state;
    state.seed = -static_cast<std::int32_t>(1 + z % static_cast<std::uint64_t>(modulus - 2));
    return state;
}
