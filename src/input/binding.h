// What ties a controller button to a key, a joystick button, one side of an
// axis or a hat direction. The same 20 bytes are stored in the settings
// record, and two bindings count as the same when all 20 bytes are equal.
#pragma once
#include <cstddef>
#include <cstdint>

namespace input {

enum BindingSource : int32_t { SOURCE_KEYBOARD = 0, SOURCE_JOYSTICK = 1 };  // any other never holds
enum InputKind : int32_t { KIND_BUTTON = 1, KIND_AXIS = 2, KIND_HAT = 3 };  // joystick only

constexpr int BUTTON_COUNT = 8;     // A, B, Select, Start, Up, Down, Left, Right
constexpr int KEY_CODE_COUNT = 256;  // keyboard codes index a 256-byte key table
constexpr int JOYSTICK_BUTTON_COUNT = 32;

struct Binding {
    int32_t source;     // BindingSource
    int32_t inputKind;  // InputKind for a joystick, 0 for the keyboard
    int32_t code;       // key code, joystick button, axis (0 X, 1 Y, 2 Z) or hat direction (0 Right, 1 Down, 2 Left, 3 Up)
    int32_t direction;  // axis only: 0 negative side, 1 positive side
    int32_t reserved;   // always 0
};
static_assert(sizeof(Binding) == 20);
static_assert(offsetof(Binding, code) == 8 && offsetof(Binding, reserved) == 16);

}  // namespace input
