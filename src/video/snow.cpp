#include "video/snow.h"

#include <cmath>

#include "core/random.h"

namespace video {
namespace {

constexpr double PI = 3.1415926;
constexpr double WIDEST_DRIFT = 0.78539815;  // a quarter of pi either side of straight down
constexpr float CROSSING_MS = 5000.0f;       // a speed of 1 crosses the area in 5 seconds
constexpr float SHADE_STEP = 0.03f;
constexpr float DRAWS_PER_STEP = 5.0f;

// A generator value as a fraction 0 to below 1.
double NextFraction() { return rng::Random() / 32768.0; }

// Back into 0 to below 1 after a move of at most one area. A tiny negative
// value plus 1 rounds to 1 itself, which belongs at 0.
float Wrap(float v) {
    if (v >= 1.0f) v -= 1.0f;
    if (v < 0.0f) v += 1.0f;
    return v >= 1.0f ? 0.0f : v;
}

int32_t Position(int32_t size, float fraction) {
    int32_t p = static_cast<int32_t>(static_cast<double>(size) * fraction);
    if (p >= size) p = size - 1;
    return p < 0 ? 0 : p;
}

}  // namespace

Snowflake snowflakes[SNOWFLAKE_COUNT];

void InitialiseSnowflakes() {
    for (Snowflake& flake : snowflakes) {
        flake = {};
        flake.x = static_cast<float>(NextFraction());
        flake.y = static_cast<float>(NextFraction());
        flake.shade = static_cast<float>(NextFraction());
        flake.direction = static_cast<float>(NextFraction() * 0.5 * PI - WIDEST_DRIFT);
        flake.speed = static_cast<float>(NextFraction() * 0.5 + 0.5);
    }
}

SnowflakeDot DrawSnowflake(Snowflake& flake, int32_t width, int32_t height, int bitsPerPixel,
                           uint32_t previousColour) {
    SnowflakeDot dot = {Position(width, flake.x), Position(height, flake.y), previousColour};
    // Red falls as blue rises: -1 is pure red, 1 pure blue. The value is kept
    // to 8 bits as it is computed, so the brief overshoot past 1 wraps.
    if (bitsPerPixel == 16) {
        uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(flake.shade * 16.0f + 16.0f)) & 0xFF;
        dot.colour = (v | ((v ^ 31) << 11)) & 0xFFFF;
    } else if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(flake.shade * 128.0f + 128.0f)) & 0xFF;
        dot.colour = v | ((v ^ 255) << 16);
    }
    flake.drawCount += 1.0f;
    if (flake.drawCount >= DRAWS_PER_STEP) {
        flake.drawCount = 0.0f;
        flake.shade = flake.shade < 1.0f ? flake.shade + SHADE_STEP : -1.0f;
    }
    return dot;
}

void MoveSnowflake(Snowflake& flake, uint32_t now) {
    // Unsigned difference: a clock that wraps after 49 days still gives the
    // time elapsed.
    float d = static_cast<float>(now - flake.lastUpdate) / CROSSING_MS * flake.speed;
    flake.lastUpdate = now;
    if (d < 0.0f) d = 0.0f;
    if (d > 1.0f) d = 1.0f;
    flake.x = Wrap(flake.x + std::sin(flake.direction) * d);
    flake.y = Wrap(flake.y + std::cos(flake.direction) * d);
}

}  // namespace video
