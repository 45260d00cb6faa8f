#include "input/capture.h"

namespace input {
namespace {

enum HatDirection : int32_t { HAT_RIGHT = 0, HAT_DOWN = 1, HAT_LEFT = 2, HAT_UP = 3 };

Binding JoystickBinding(InputKind kind, int32_t code, int32_t direction) {
    Binding binding{};
    binding.source = SOURCE_JOYSTICK;
    binding.inputKind = kind;
    binding.code = code;
    binding.direction = direction;
    return binding;
}

// Right covers 45 to 134.99 degrees, Down 135 to 224.99, Left 225 to 314.99;
// Up the rest, on both sides of zero.
int32_t HatDirectionOf(uint32_t angle) {
    if (angle >= 4500 && angle < 13500) return HAT_RIGHT;
    if (angle >= 13500 && angle < 22500) return HAT_DOWN;
    if (angle >= 22500 && angle < 31500) return HAT_LEFT;
    return HAT_UP;
}

}  // namespace

CapturedInput CaptureFromSnapshots(const KeyboardState& keyboard, const JoystickState* joystick) {
    CapturedInput result{};
    for (int code = 0; code < KEY_CODE_COUNT; ++code) {
        if (keyboard.keys[code] == 0) continue;
        result.found = true;
        result.binding.source = SOURCE_KEYBOARD;
        result.binding.code = code;
        result.space = code == SPACE_KEY;
        return result;
    }
    if (joystick == nullptr) return result;
    for (int button = 0; button < JOYSTICK_BUTTON_COUNT; ++button) {
        if ((joystick->buttons[button] & 0x80) == 0) continue;
        result.found = true;
        result.binding = JoystickBinding(KIND_BUTTON, button, 0);
        return result;
    }
    const int32_t axes[2] = {joystick->x, joystick->y};
    for (int32_t axis = 0; axis < 2; ++axis) {
        const int64_t offset = static_cast<int64_t>(axes[axis]) - AXIS_CENTRE;
        if (offset >= -AXIS_THRESHOLD && offset <= AXIS_THRESHOLD) continue;
        result.found = true;
        result.binding = JoystickBinding(KIND_AXIS, axis, offset > 0 ? 1 : 0);
        return result;
    }
    if (joystick->hats[0] != HAT_CENTRED) {
        result.found = true;
        result.binding = JoystickBinding(KIND_HAT, HatDirectionOf(joystick->hats[0]), 0);
    }
    return result;
}

std::string BindingLabel(const Binding& binding) {
    if (binding.source == SOURCE_KEYBOARD) return "Bouton clavier " + std::to_string(binding.code);
    if (binding.source != SOURCE_JOYSTICK) return std::string();
    static constexpr const char* AXES[3] = {"Axe X =", "Axe Y =", "Axe Z ="};
    static constexpr const char* HATS[4] = {"Joystick POV Droite", "Joystick POV Bas", "Joystick POV Gauche",
                                            "Joystick POV Haut"};
    switch (binding.inputKind) {
        case KIND_BUTTON:
            return "Bouton Joystick  " + std::to_string(binding.code);
        case KIND_AXIS:
            if (binding.code < 0 || binding.code > 2 || binding.direction < 0 || binding.direction > 1)
                return std::string();
            return std::string(AXES[binding.code]) + (binding.direction == 1 ? "+" : "-");
        case KIND_HAT:
            if (binding.code < 0 || binding.code > 3) return std::string();
            return HATS[binding.code];
        default:
            return std::string();
    }
}

}  // namespace input
