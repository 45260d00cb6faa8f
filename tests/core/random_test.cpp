// The shared pseudo-random generator's sequence.
#include "core/random.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Random, UnseededSequenceIsFixed) {
    rng::SeedRandom(rng::UNSEEDED_STATE);
    const std::vector<int32_t> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rng::Random(), expected[i]) << i;
}

TEST(Random, SeedSetsTheState) {
    // state = 12345 × 214013 + 2531011 = 2644521496 ($9DA03218): bits 16-30 give $1DA0.
    rng::SeedRandom(12345);
    EXPECT_EQ(rng::Random(), 0x1DA0);
    // Values stay within 15 bits whatever the state.
    rng::SeedRandom(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        int32_t value = rng::Random();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 0x7FFF);
    }
}

}  // namespace
