#include "core/random.h"

namespace rng {
namespace {

uint32_t state = UNSEEDED_STATE;

}  // namespace

void SeedRandom(uint32_t seed) { state = seed; }

int32_t Random() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

}  // namespace rng
