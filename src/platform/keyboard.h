// The keyboard as the controllers read it: 256 bytes indexed by key code,
// the key's physical position (the PC scan code, 0x80 added for extended
// keys), nonzero while the key is held. Filled from the window's key events.
#pragma once
#include <cstdint>

namespace platform {

constexpr int KEY_CODE_COUNT = 256;

extern uint8_t keyboardState[KEY_CODE_COUNT];

// The key code of an X11 key event's native scan code (the evdev code + 8);
// 0 for a key without one.
uint8_t KeyCodeFromX11ScanCode(uint32_t nativeScanCode);
// Marks `code` held (0x80) or released (0); code 0 is ignored.
void SetKeyHeld(uint8_t code, bool held);
// Releases every key (the window lost the keyboard).
void ReleaseAllKeys();

}  // namespace platform
