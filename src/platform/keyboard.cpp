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

namespace {

struct NamedKey {
    uint8_t code;
    const char* name;
};
// As the menus name the keys of their shortcuts.
constexpr NamedKey KEY_NAMES[] = {
    {0x01, "Esc"},      {0x0E, "Backspace"}, {0x0F, "Tab"},     {0x1C, "Return"},   {0x1D, "Ctrl"},
    {0x2A, "Shift"},    {0x36, "Shift"},     {0x38, "Alt"},     {0x39, "Space"},    {0x3A, "CapsLock"},
    {0x3B, "F1"},       {0x3C, "F2"},        {0x3D, "F3"},      {0x3E, "F4"},       {0x3F, "F5"},
    {0x40, "F6"},       {0x41, "F7"},        {0x42, "F8"},      {0x43, "F9"},       {0x44, "F10"},
    {0x45, "NumLock"},  {0x46, "ScrollLock"}, {0x57, "F11"},    {0x58, "F12"},      {0x9C, "Enter"},
    {0x9D, "Ctrl"},     {0xB8, "AltGr"},     {0xC5, "Pause"},   {0xC7, "Home"},     {0xC8, "Up"},
    {0xC9, "PgUp"},     {0xCB, "Left"},      {0xCD, "Right"},   {0xCF, "End"},      {0xD0, "Down"},
    {0xD1, "PgDown"},   {0xD2, "Ins"},       {0xD3, "Del"},     {0xDD, "Menu"},
};

}  // namespace

std::string KeyName(uint8_t code) {
    for (const NamedKey& key : KEY_NAMES)
        if (key.code == code) return key.name;
    return "Touche " + std::to_string(code);
}

void SetKeyHeld(uint8_t code, bool held) {
    if (code != 0) keyboardState[code] = held ? 0x80 : 0;
}

void ReleaseAllKeys() { std::memset(keyboardState, 0, sizeof keyboardState); }

}  // namespace platform
