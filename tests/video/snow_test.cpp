// The idle screen's snow: the starting pattern from the unseeded generator,
// the dots' positions and colours, the shade cycle and the time-based motion.
#include "video/snow.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/random.h"

namespace {

using video::Snowflake;

constexpr double PI = 3.1415926;

// The flakes take the generator's values in order: x, y, shade, direction,
// speed. The unseeded sequence begins 41, 18467, 6334, 26500, 19169, 15724,
// 11478, 29358, 26962, 24464.
TEST(Snow, FlakesStartInTheSamePatternOnEveryRun) {
    rng::SeedRandom(rng::UNSEEDED_STATE);
    video::InitialiseSnowflakes();
    struct Expected {
        int x, y, shade, direction, speed;
    };
    const Expected firstTwo[2] = {{41, 18467, 6334, 26500, 19169}, {15724, 11478, 29358, 26962, 24464}};
    for (int i = 0; i < 2; ++i) {
        const Snowflake& flake = video::snowflakes[i];
        const Expected& e = firstTwo[i];
        EXPECT_EQ(flake.lastUpdate, 0u);
        EXPECT_FLOAT_EQ(flake.x, static_cast<float>(e.x / 32768.0));
        EXPECT_FLOAT_EQ(flake.y, static_cast<float>(e.y / 32768.0));
        EXPECT_FLOAT_EQ(flake.shade, static_cast<float>(e.shade / 32768.0));
        EXPECT_FLOAT_EQ(flake.direction, static_cast<float>(e.direction / 32768.0 * 0.5 * PI - 0.78539815));
        EXPECT_FLOAT_EQ(flake.speed, static_cast<float>(e.speed / 32768.0 * 0.5 + 0.5));
        EXPECT_EQ(flake.drawCount, 0.0f);
    }
    for (const Snowflake& flake : video::snowflakes) {
        EXPECT_GE(flake.x, 0.0f);
        EXPECT_LT(flake.x, 1.0f);
        EXPECT_GE(flake.y, 0.0f);
        EXPECT_LT(flake.y, 1.0f);
        EXPECT_GE(flake.shade, 0.0f);
        EXPECT_LT(flake.shade, 1.0f);
        EXPECT_GE(flake.direction, -0.78539815f);
        EXPECT_LT(flake.direction, 0.78539815f);
        EXPECT_GE(flake.speed, 0.5f);
        EXPECT_LT(flake.speed, 1.0f);
    }

    // 1000 values taken: the generator goes on with the 1001st.
    std::vector<Snowflake> first(std::begin(video::snowflakes), std::end(video::snowflakes));
    int32_t next = rng::Random();
    rng::SeedRandom(rng::UNSEEDED_STATE);
    for (int i = 0; i < 1000; ++i) rng::Random();
    EXPECT_EQ(rng::Random(), next);

    rng::SeedRandom(rng::UNSEEDED_STATE);
    video::InitialiseSnowflakes();
    for (int i = 0; i < video::SNOWFLAKE_COUNT; ++i) {
        EXPECT_EQ(video::snowflakes[i].x, first[i].x) << i;
        EXPECT_EQ(video::snowflakes[i].direction, first[i].direction) << i;
    }
}

TEST(Snow, ColourFollowsTheShade) {
    struct Case {
        float shade;
        int depth;
        uint32_t colour;
    };
    const std::vector<Case> cases = {
        {-1.0f, 16, 0xF800},      // pure red
        {0.0f, 16, 0x7810},       // red 15, blue 16
        {0.5f, 16, 0x3818},       // red 7, blue 24
        {0.99f, 16, 0x001F},      // blue 31
        {1.02f, 16, 0xF820},      // 32: one past blue, kept to 8 bits and to the pixel
        {-1.0f, 32, 0xFF0000},
        {0.0f, 32, 0x7F0080},
        {0.99f, 32, 0x0100FE},    // blue 254, red 1
        {1.02f, 32, 0xFD0002},    // 258 kept to 8 bits is 2
        {0.0f, 24, 0x7F0080},
        {0.0f, 8, 0x123456},      // other depths: the previous fill's colour
        {0.0f, 15, 0x123456},
    };
    for (const Case& c : cases) {
        Snowflake flake = {};
        flake.shade = c.shade;
        video::SnowflakeDot dot = video::DrawSnowflake(flake, 640, 480, c.depth, 0x123456);
        EXPECT_EQ(dot.colour, c.colour) << "shade " << c.shade << " at " << c.depth;
    }
}

TEST(Snow, DotPositionIsTheFractionOfTheArea) {
    struct Case {
        float x, y;
        int32_t width, height;
        int32_t px, py;
    };
    const std::vector<Case> cases = {
        {0.0f, 0.0f, 640, 480, 0, 0},
        {0.5f, 0.25f, 640, 480, 320, 120},
        {0.999f, 0.999f, 640, 480, 639, 479},
        {0.99999994f, 0.99999994f, 1 << 24, 3, (1 << 24) - 1, 2},
        {1.0f, 1.0f, 640, 480, 639, 479},  // never one past the area
    };
    for (const Case& c : cases) {
        Snowflake flake = {};
        flake.x = c.x;
        flake.y = c.y;
        video::SnowflakeDot dot = video::DrawSnowflake(flake, c.width, c.height, 16, 0);
        EXPECT_EQ(dot.x, c.px) << c.x;
        EXPECT_EQ(dot.y, c.py) << c.y;
    }
}

// Shade 0.99: five draws at 0.99 (the fifth steps it to 1.02), five at 1.02
// (the fifth sends it back to -1), then red.
TEST(Snow, ShadeCycle) {
    Snowflake flake = {};
    flake.shade = 0.99f;
    for (int draw = 1; draw <= 16; ++draw) {
        float shown = draw <= 5 ? 0.99f : draw <= 10 ? 0.99f + 0.03f : draw <= 15 ? -1.0f : -1.0f + 0.03f;
        uint32_t colour = draw <= 5 ? 0x001F : draw <= 10 ? 0xF820 : draw <= 15 ? 0xF800 : 0xF800;
        EXPECT_FLOAT_EQ(flake.shade, shown) << "draw " << draw;
        EXPECT_EQ(video::DrawSnowflake(flake, 100, 100, 16, 0).colour, colour) << "draw " << draw;
        EXPECT_EQ(flake.drawCount, static_cast<float>(draw % 5)) << "draw " << draw;
    }
    EXPECT_FLOAT_EQ(flake.shade, -0.97f);
}

// Direction 0 and speed 1: straight down, one whole area in 5 seconds, and
// back at the top.
TEST(Snow, FiveSecondCrossing) {
    Snowflake flake = {};
    flake.x = 0.3f;
    flake.speed = 1.0f;
    const std::vector<std::pair<uint32_t, float>> steps = {
        {1250, 0.25f}, {2500, 0.5f}, {3750, 0.75f}, {5000, 0.0f}, {6250, 0.25f},
    };
    for (const auto& [now, y] : steps) {
        video::MoveSnowflake(flake, now);
        EXPECT_FLOAT_EQ(flake.y, y) << now;
        EXPECT_FLOAT_EQ(flake.x, 0.3f) << now;
        EXPECT_EQ(flake.lastUpdate, now);
    }
    // Just short of the crossing, the flake is at the bottom.
    flake = {};
    flake.speed = 1.0f;
    video::MoveSnowflake(flake, 4990);
    EXPECT_NEAR(flake.y, 0.998f, 1e-6);
}

TEST(Snow, MovesAreAtMostOneAreaAndWrap) {
    struct Case {
        const char* what;
        uint32_t lastUpdate, now;
        float x, y, direction, speed;
        float expectedX, expectedY;
    };
    const float side = static_cast<float>(std::sin(0.78539815));
    const std::vector<Case> cases = {
        // The first move after start is measured from time 0 and clamped.
        {"long pause", 0, 1000000, 0.2f, 0.4f, 0.0f, 0.7f, 0.2f, 0.4f},
        {"half speed", 0, 5000, 0.2f, 0.4f, 0.0f, 0.5f, 0.2f, 0.9f},
        {"drift left past the edge", 0, 2500, 0.1f, 0.0f, -0.78539815f, 1.0f, 0.1f - side * 0.5f + 1.0f,
         side * 0.5f},
        {"drift right past the edge", 0, 2500, 0.9f, 0.0f, 0.78539815f, 1.0f, 0.9f + side * 0.5f - 1.0f, side * 0.5f},
        {"clock wrapped", 0xFFFFFF00u, 0x100, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 512.0f / 5000.0f},
        // Left of 0 by less than a float step below 1: back to 0, not to 1.
        {"tiny step left of 0", 0, 1, 0.0f, 0.0f, -1e-6f, 0.5f, 0.0f, 0.0001f},
    };
    for (const Case& c : cases) {
        Snowflake flake = {};
        flake.lastUpdate = c.lastUpdate;
        flake.x = c.x;
        flake.y = c.y;
        flake.direction = c.direction;
        flake.speed = c.speed;
        video::MoveSnowflake(flake, c.now);
        EXPECT_NEAR(flake.x, c.expectedX, 1e-5) << c.what;
        EXPECT_NEAR(flake.y, c.expectedY, 1e-5) << c.what;
        EXPECT_GE(flake.x, 0.0f) << c.what;
        EXPECT_LT(flake.x, 1.0f) << c.what;
        EXPECT_GE(flake.y, 0.0f) << c.what;
        EXPECT_LT(flake.y, 1.0f) << c.what;
        EXPECT_EQ(flake.lastUpdate, c.now) << c.what;
    }
}

}  // namespace
