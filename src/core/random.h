// The program's one pseudo-random generator, a linear congruential one
// shared by the idle-screen flakes and the sound unit's noise table. Its
// sequence is part of the behaviour: unseeded, the flakes always start in
// the same pattern.
#pragma once
#include <cstdint>

namespace rng {

// The state before any seeding; SeedRandom(UNSEEDED_STATE) starts the
// unseeded sequence again.
constexpr uint32_t UNSEEDED_STATE = 1;

// Sets the generator's state.
void SeedRandom(uint32_t seed);
// Advances the state (state × 214013 + 2531011, modulo 2^32) and returns its
// bits 16-30: a value 0-32767.
int32_t Random();

}  // namespace rng
