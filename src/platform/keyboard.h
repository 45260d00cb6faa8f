// The keyboard as the controllers read it: 256 bytes indexed by key code,
// the key's physical position (the PC scan code, 0x80 added for extended
// keys), nonzero while the key is held. Filled from the window's key events.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

constexpr int KEY_CODE_COUNT = 256;

extern uint8_t keyboardState[KEY_CODE_COUNT];

// The key code of an X11 key event's native scan code (the evdev code + 8);
// 0 for a key without one.
uint8_t KeyCodeFromX11ScanCode(uint32_t nativeScanCode);
// The name of the key at `code`'s place: the name its key cap has on every
// layout for keys such as Backspace, F1 or the arrows; "Touche N" for the
// keys whose character depends on the layout.
std::string KeyName(uint8_t code);
// Marks `code` held (0x80) or released (0); code 0 is ignored.
void SetKeyHeld(uint8_t code, bool held);
// Releases every key (the window lost the keyboard).
void ReleaseAllKeys();

}  // namespace platform
