// The platform layer's own rules: key codes by physical key position, the
// joystick value ranges and the sound device's output across pauses.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/joysticks.h"
#include "platform/keyboard.h"
#include "platform/sound_device.h"

namespace {

struct KeyCase {
    uint32_t x11;  // evdev + 8
    uint8_t code;
};

TEST(Keyboard, X11ScanCodesGiveKeyPositions) {
    const KeyCase cases[] = {
        {9, 0x01},    // Esc
        {49, 0x29},   // the key left of 1 (fast forward)
        {53, 0x2D},   // X (Q-row layouts and AZERTY alike: the position)
        {52, 0x2C},   // Z
        {36, 0x1C},   // Enter
        {62, 0x36},   // right Shift
        {65, 0x39},   // Space
        {111, 0xC8},  // Up
        {116, 0xD0},  // Down
        {113, 0xCB},  // Left
        {114, 0xCD},  // Right
        {104, 0x9C},  // keypad Enter
        {105, 0x9D},  // right Ctrl
        {106, 0xB5},  // keypad /
        {108, 0xB8},  // right Alt
        {118, 0xD2},  // Insert
        {119, 0xD3},  // Delete
        {0, 0},       // no native code (offscreen)
    };
    for (const KeyCase& c : cases) EXPECT_EQ(platform::KeyCodeFromX11ScanCode(c.x11), c.code) << c.x11;
}

TEST(Joysticks, ValuesInTheBindingsRanges) {
    EXPECT_EQ(platform::AxisValue(-32768), 0);
    EXPECT_EQ(platform::AxisValue(0), 32768);
    EXPECT_EQ(platform::AxisValue(32767), 65535);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_CENTERED), platform::HAT_CENTRED);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_UP), 0u);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_RIGHTUP), 4500u);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_RIGHT), 9000u);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_DOWN), 18000u);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_LEFT), 27000u);
    EXPECT_EQ(platform::HatAngle(SDL_HAT_LEFTUP), 31500u);
}

// A pause and the resume after it step no further from one sample to the
// next than the sound itself, give or take what the falling away adds (at
// most a 2000 offset's share per sample, about 2.3); a long pause ends in
// exact silence, and once resumed the ring is heard exactly again.
TEST(SoundDevice, PausesDoNotClick) {
    constexpr uint32_t BLOCK = 256;
    const float decay = platform::DeviceFadeDecay(44100);
    for (int channels : {1, 2}) {
        // The ring: a triangle on the left (or alone), a square on the right,
        // both away from 0 most of the time.
        uint32_t position = 0;
        auto ringSample = [&](uint32_t frame, int channel) {
            const int32_t phase = static_cast<int32_t>(frame % 200);
            if (channel == 0) return static_cast<int16_t>(phase < 100 ? -2000 + 40 * phase : 6000 - 40 * phase);
            return static_cast<int16_t>(phase < 37 ? 1500 : -1500);
        };
        platform::DeviceFade fade;
        std::vector<int16_t> heard;
        int largestOwn = 0;
        auto play = [&](bool playing, bool resuming) {
            std::vector<uint8_t> block(BLOCK * 2 * channels);
            for (uint32_t i = 0; i < BLOCK; ++i)
                for (int c = 0; c < channels; ++c) {
                    const int16_t value = ringSample(position + i, c);
                    std::memcpy(block.data() + 2 * (i * channels + c), &value, 2);
                }
            platform::FadeDeviceOutput(fade, block.data(), BLOCK, channels, playing, resuming, decay);
            if (playing) position += BLOCK;
            for (uint32_t i = 0; i < BLOCK * channels; ++i) {
                int16_t value;
                std::memcpy(&value, block.data() + 2 * i, 2);
                heard.push_back(value);
            }
        };
        for (uint32_t f = 1; f < 400; ++f)
            for (int c = 0; c < channels; ++c)
                largestOwn = std::max(largestOwn, std::abs(ringSample(f, c) - ringSample(f - 1, c)));
        play(true, true);  // the first start, from silence
        for (int b = 0; b < 9; ++b) play(true, false);
        const uint32_t pausedAt = position;
        for (int b = 0; b < 60; ++b) play(false, false);
        EXPECT_EQ(position, pausedAt);
        for (int c = 0; c < channels; ++c) EXPECT_EQ(heard[heard.size() - channels + c], 0) << channels;
        play(true, true);
        for (int b = 0; b < 30; ++b) play(true, false);
        for (size_t i = channels; i < heard.size(); ++i)
            ASSERT_LE(std::abs(heard[i] - heard[i - channels]), largestOwn + 3) << channels << " channels, " << i;
        // Settled: the ring itself.
        for (uint32_t i = 0; i < BLOCK; ++i)
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(heard[heard.size() - (BLOCK - i) * channels + c], ringSample(position - BLOCK + i, c));
    }
}

}  // namespace
