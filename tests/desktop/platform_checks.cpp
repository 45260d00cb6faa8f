// The platform layer's own rules: key codes by physical key position and the
// joystick value ranges.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/joysticks.h"
#include "platform/keyboard.h"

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

}  // namespace
