#include "input/ports.h"

#include <cstring>

namespace input {

namespace {

bool NoKeyboard(KeyboardState&) { return false; }
void NoAcquireKeyboard() {}
bool NoJoystick(int port) {
    controllers[port].joystickAcquired = 1;
    return false;
}
bool NoJoystickReading(int, JoystickState&) { return false; }

Binding Key(int32_t code) { return {SOURCE_KEYBOARD, 0, code, 0, 0}; }

bool SameBinding(const Binding& a, const Binding& b) { return std::memcmp(&a, &b, sizeof(Binding)) == 0; }

bool IsHat(const Binding& b) { return b.source == SOURCE_JOYSTICK && b.inputKind == KIND_HAT; }

bool AxisHeld(int32_t raw, int32_t direction) {
    int32_t v = raw - AXIS_CENTRE;
    return direction == 0 ? v < -AXIS_THRESHOLD : direction == 1 && v > AXIS_THRESHOLD;
}

// The hat's halves overlap, so a diagonal holds two directions.
bool HatHeld(uint32_t hat, int32_t direction) {
    if (hat == HAT_CENTRED) return false;
    switch (direction) {
        case 0: return hat > 0 && hat < 18000;       // Right
        case 1: return hat > 9000 && hat < 27000;    // Down
        case 2: return hat > 18000;                  // Left
        case 3: return hat < 9000 || hat > 27000;    // Up
        default: return false;
    }
}

}  // namespace

InputDevices devices = {NoKeyboard, NoAcquireKeyboard, NoJoystick, NoJoystickReading};

void InstallNoInputDevices() { devices = {NoKeyboard, NoAcquireKeyboard, NoJoystick, NoJoystickReading}; }

Controller DefaultController(int port) {
    Controller c{};
    c.turboEnabled = 1;
    c.turboPeriod = 3;
    if (port == 0) {
        c.plugged = 1;
        // X, Z, right Shift, Enter and the four arrows.
        const int32_t keys[BUTTON_COUNT] = {0x2D, 0x2C, 0x36, 0x1C, 0xC8, 0xD0, 0xCB, 0xCD};
        for (int i = 0; i < BUTTON_COUNT; ++i) c.bindings[i] = Key(keys[i]);
        c.turboBindings[BUTTON_A] = Key(0x1F);  // S
        c.turboBindings[BUTTON_B] = Key(0x1E);  // A
    }
    return c;
}

Controller controllers[2] = {DefaultController(0), DefaultController(1)};
KeyboardState keyboardState;
bool fastForward;
int32_t zapperEnabled;

uint32_t readPosition[2];
// Until the first poll both ports show a plugged-in pad with no button held.
uint8_t portBytes[2][8] = {{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
                           {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}};

bool EvaluateBinding(const Binding& b, const KeyboardState& keyboard, const JoystickState* joystick) {
    if (b.source == SOURCE_KEYBOARD) return b.code >= 0 && b.code < KEY_CODE_COUNT && keyboard.keys[b.code] != 0;
    if (b.source != SOURCE_JOYSTICK || joystick == nullptr) return false;
    switch (b.inputKind) {
        case KIND_BUTTON:
            return b.code >= 0 && b.code < JOYSTICK_BUTTON_COUNT && (joystick->buttons[b.code] & 0x80) != 0;
        case KIND_AXIS:
            switch (b.code) {
                case 0: return AxisHeld(joystick->x, b.direction);
                case 1: return AxisHeld(joystick->y, b.direction);
                case 2: return AxisHeld(joystick->z, b.direction);
                default: return false;
            }
        case KIND_HAT:
            return HatHeld(joystick->hats[0], b.code);
        default:
            return false;
    }
}

int32_t PollController(int port) {
    Controller& c = controllers[port];
    uint8_t* bytes = portBytes[port];
    if (!c.plugged) {
        std::memset(bytes, PORT_UNPLUGGED, 8);
        return 0;  // the turbo counters wait as they are
    }
    std::memset(bytes, PORT_RELEASED, 8);

    const JoystickState* joystick = nullptr;
    if (c.joystickAttached) {
        // A joystick that cannot be had releases every button for this
        // frame, keyboard bindings included; the next frame tries again.
        if (!c.joystickAcquired && !devices.AcquireJoystick(port)) return -1;
        if (!devices.ReadJoystick(port, c.joystickState)) {
            if (!devices.AcquireJoystick(port)) return -1;
            devices.ReadJoystick(port, c.joystickState);
        }
        joystick = &c.joystickState;
    }

    for (int i = 0; i < BUTTON_COUNT; ++i) {
        // The same binding for a button and its turbo: the turbo alone decides.
        if (c.turboEnabled && SameBinding(c.bindings[i], c.turboBindings[i])) continue;
        if (EvaluateBinding(c.bindings[i], keyboardState, joystick)) bytes[i] |= 1;
    }

    if (c.turboEnabled) {
        for (int i = 0; i < BUTTON_COUNT; ++i) {
            const Binding& b = c.turboBindings[i];
            if (EvaluateBinding(b, keyboardState, joystick)) {
                // Released for period - 1 frames, then pressed for period
                // frames, released for period frames, and so on.
                if (++c.turboCount[i] == c.turboPeriod) {
                    c.turboPhase[i] ^= 1;
                    if (c.turboPhase[i]) bytes[i] |= 1;
                    c.turboCount[i] = 0;
                } else if (c.turboPhase[i]) {
                    bytes[i] |= 1;
                }
            } else if (!(IsHat(b) && joystick != nullptr && joystick->hats[0] == HAT_CENTRED)) {
                // A hat back at the centre keeps the cycle where it was.
                c.turboCount[i] = 0;
                c.turboPhase[i] = 0;
            }
        }
    }

    // No pad can press opposite directions: Down wins over Up, Right over Left.
    if ((bytes[BUTTON_UP] & 1) && (bytes[BUTTON_DOWN] & 1)) bytes[BUTTON_UP] = PORT_RELEASED;
    if ((bytes[BUTTON_LEFT] & 1) && (bytes[BUTTON_RIGHT] & 1)) bytes[BUTTON_LEFT] = PORT_RELEASED;
    return 0;
}

PadState PortPadState(int port) {
    PadState pad = 0;
    for (int i = 0; i < BUTTON_COUNT; ++i) pad = static_cast<PadState>(pad | (portBytes[port][i] & 1) << i);
    return pad;
}

void SetPortPadState(int port, PadState pad) {
    for (int i = 0; i < BUTTON_COUNT; ++i) portBytes[port][i] = static_cast<uint8_t>(PORT_RELEASED | ((pad >> i) & 1));
}

void UnplugPort(int port) { std::memset(portBytes[port], PORT_UNPLUGGED, 8); }

void PollInput() {
    // A failed read keeps the previous snapshot for this frame.
    if (!devices.ReadKeyboard(keyboardState)) devices.AcquireKeyboard();
    fastForward = keyboardState.keys[FAST_FORWARD_KEY] != 0;
    PollController(0);
    if (!zapperEnabled) PollController(1);
}

}  // namespace input
