// The idle screen's snow: 200 coloured points drifting down the window while
// no game runs. Here is its computation (where each flake is, its colour,
// its shade cycle and its time-based motion); the desktop program draws the
// dots.
#pragma once
#include <cstdint>

namespace video {

constexpr int SNOWFLAKE_COUNT = 200;

struct Snowflake {
    uint32_t lastUpdate;  // system time of the last move, milliseconds; 0 at start
    float x;              // fraction of the area's width, 0 to below 1
    float speed;          // areas per 5 seconds, 0.5 to below 1
    float y;              // fraction of the area's height, 0 to below 1
    float direction;      // radians from straight down, -pi/4 to below pi/4
    float shade;          // colour position, -1 red to 1 blue
    float drawCount;      // draws since the last shade step
};
static_assert(sizeof(Snowflake) == 28);

// Where a flake is drawn in an area, and with which pixel value.
struct SnowflakeDot {
    int32_t x;
    int32_t y;
    uint32_t colour;
};

extern Snowflake snowflakes[SNOWFLAKE_COUNT];

// Fills the 200 flakes in order from the next 1000 values of the shared
// generator (x, y, shade, direction, speed each). The program calls it first
// thing at start, while the generator is still unseeded, so the flakes start
// in the same pattern on every run.
void InitialiseSnowflakes();
// The dot `flake` shows in an area of `width` x `height` pixels at
// `bitsPerPixel` (16, 24 or 32; at other depths the colour is
// `previousColour`, that of the fill before), then one step of its shade
// cycle: every fifth draw the shade grows by 0.03, or goes back to -1 (red)
// once it has reached 1 (blue).
SnowflakeDot DrawSnowflake(Snowflake& flake, int32_t width, int32_t height, int bitsPerPixel,
                           uint32_t previousColour);
// Moves `flake` for the time from its last move to `now` (milliseconds, the
// system clock), at most one whole area, wrapping around the area's edges.
void MoveSnowflake(Snowflake& flake, uint32_t now);

}  // namespace video
