// uniform_random against the minimal standard recurrence and the shuffle,
// both recomputed here with 64-bit arithmetic instead of Schrage's method.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "numeric/util/numeric_util_state.h"
#include "numeric/util/random.h"

namespace {

constexpr std::int64_t modulus = 2147483647;

std::int64_t next(std::int64_t x) { return 16807 * x % modulus; }

// The reference generator: seed 1, 40 warm-up steps of which the last 32
// fill the table from the top slot down, then one shuffled step per value.
class ReferenceGenerator {
public:
    ReferenceGenerator()
    {
        for (int step = 1; step <= 40; ++step) {
            seed_ = next(seed_);
            if (step > 8) table_[40 - step] = seed_;
        }
        last_ = table_[0];
    }
    double operator()()
    {
        seed_ = next(seed_);
        const std::int64_t slot = last_ / (1 + (modulus - 1) / 32);
        last_ = table_[slot];
        table_[slot] = seed_;
        // Capped so that 1 - value stays positive.
        return std::min(double(last_) / double(modulus), 0.99999988);
    }

private:
    std::int64_t seed_ = 1;
    std::array<std::int64_t, 32> table_{};
    std::int64_t last_ = 0;
};

}  // namespace

TEST(UniformRandom, ReferenceRecurrenceHasTheKnownTenThousandthValue)
{
    // Park and Miller's published check of the bare recurrence from seed 1,
    // which validates the reference used below.
    std::int64_t x = 1;
    for (int k = 0; k < 10000; ++k) x = next(x);
    EXPECT_EQ(x, 1043618065);
}

TEST(UniformRandom, FirstValuesFollowTheShuffledMinimalStandardSequence)
{
    numeric_util.random = RandomState{};  // as at program start
    ReferenceGenerator reference;
    for (int k = 0; k < 2000; ++k) {
        const double expected = reference();
        const double got = uniform_random();
        ASSERT_DOUBLE_EQ(got, expected) << "value " << k + 1;
    }
}

TEST(UniformRandom, StaysInsideTheOpenUnitInterval)
{
    numeric_util.random = RandomState{};
    for (int k = 0; k < 200000; ++k) {
        const double u = uniform_random();
        ASSERT_GT(u, 0.0) << "value " << k + 1;
        ASSERT_LE(u, 0.99999988) << "value " << k + 1;
    }
}
