#include "platform/keyboard.h"

#include <cstring>

namespace platform {

uint8_t keyboardState[KEY_CODE_COUNT];

namespace {

// Evdev codes 1-88 are the PC scan codes themselves (Esc 1 ... F12 88); the
// keys that a PC keyboard sends with an 0xE0 prefix have evdev codes of their
// own and take their scan code + 0x80.
struct ExtendedKey {
    uint16_t evdev;
    uint8_t code;
};
constexpr ExtendedKey EXTENDED_KEYS[] = {
    {96, 0x9C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad /
    {99, 0xB7},   // Print Screen
    {100, 0xB8},  // right Alt (AltGr)
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // Page Up
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // Page Down
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {119, 0xC5},  // Pause
    {125, 0xDB},  // left Windows key
    {126, 0xDC},  // right Windows key
    {127, 0xDD},  // Menu key
};

constexpr uint32_t X11_OFFSET = 8;
constexpr uint32_t LAST_DIRECT_EVDEV = 88;

}  // namespace

uint8_t KeyCodeFromX11ScanCode(uint32_t nativeScanCode) {
    if (nativeScanCode <= X11_OFFSET) return 0;
    const uint32_t evdev = nativeScanCode - X11_OFFSET;
    if (evdev <= LAST_DIRECT_EVDEV) return static_cast<uint8_t>(evdev);
    for (const ExtendedKey& key : EXTENDED_KEYS)
        if (key.evdev == evdev) return key.code;
    return 0;
}

void SetKeyHeld(uint8_t code, bool held) {
    if (code != 0) keyboardState[code] = held ? 0x80 : 0;
}

void ReleaseAllKeys() { std::memset(keyboardState, 0, sizeof keyboardState); }

}  // namespace platform
