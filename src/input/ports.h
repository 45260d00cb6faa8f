// The two controller ports as the game reads them through $4016 and $4017,
// and the once-per-frame poll that turns the player's keyboard and joystick
// snapshots into the bytes those reads return, with the turbo layer and the
// rule against opposite directions. The devices themselves are reached only
// through the operations in `devices`, so all of this runs without any.
#pragma once
#include <cstdint>

#include "input/binding.h"

namespace input {

// Eight buttons, bit i set while button i is held, in the order the game
// reads them: A, B, Select, Start, Up, Down, Left, Right.
using PadState = uint8_t;
enum Button : int { BUTTON_A, BUTTON_B, BUTTON_SELECT, BUTTON_START, BUTTON_UP, BUTTON_DOWN, BUTTON_LEFT, BUTTON_RIGHT };

// A plugged-in controller's byte: bit 6 is open bus, bit 0 the button.
constexpr uint8_t PORT_RELEASED = 0x40;
constexpr uint8_t PORT_PRESSED = 0x41;
// Every byte of a port with nothing plugged in.
constexpr uint8_t PORT_UNPLUGGED = 0x00;

constexpr int32_t AXIS_CENTRE = 32768;
constexpr int32_t AXIS_THRESHOLD = 5000;  // |raw - centre| beyond this holds a side
constexpr uint32_t HAT_CENTRED = 0xFFFFFFFF;
constexpr int FAST_FORWARD_KEY = 0x29;  // the grave-accent key

// The keyboard's last reading, indexed by key code; nonzero while held.
struct KeyboardState {
    uint8_t keys[KEY_CODE_COUNT];
};

// One reading of a joystick, in the layout of the standard joystick state:
// axes 0-65535 with the centre at 32768, hats in hundredths of a degree
// clockwise from Up (HAT_CENTRED when not pressed), buttons with bit 7 set
// while held. Only x, y, z, hats[0] and buttons are used.
struct JoystickState {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t rx;
    int32_t ry;
    int32_t rz;
    int32_t sliders[2];
    uint32_t hats[4];
    uint8_t buttons[JOYSTICK_BUTTON_COUNT];
};
static_assert(sizeof(JoystickState) == 80);

struct Controller {
    int32_t plugged;
    int32_t turboEnabled;
    int32_t turboPeriod;  // frames per turbo half-cycle: 1, 2 or 3 (0 never fires)
    Binding bindings[BUTTON_COUNT];
    Binding turboBindings[BUTTON_COUNT];
    int32_t turboCount[BUTTON_COUNT];  // frames counted in the current half-cycle
    int32_t turboPhase[BUTTON_COUNT];  // 1 while the turbo button is in its pressed half
    int32_t joystickAttached;
    int32_t joystickAcquired;
    uint8_t joystickInstance[16];  // the attached joystick's identity, zero when none
    JoystickState joystickState;   // its last reading
};

// The operations that reach the real devices; the program installs its own.
// Without them (the defaults) every read fails, so nothing is ever held.
struct InputDevices {
    // Fills the keyboard snapshot; false when the keyboard cannot be read.
    bool (*ReadKeyboard)(KeyboardState& state);
    void (*AcquireKeyboard)();
    // Acquires port's joystick (0 or 1) and sets its joystickAcquired to 1,
    // whatever the result; false when it failed.
    bool (*AcquireJoystick)(int port);
    // Polls port's joystick and fills the snapshot; false when it failed.
    bool (*ReadJoystick)(int port, JoystickState& state);
};
extern InputDevices devices;
void InstallNoInputDevices();

// Port 1's controller, then port 2's. They start as the default settings
// have them: port 1 plugged in on the keyboard (X, Z, right Shift, Enter,
// the arrows; turbo A on S and turbo B on A, period 3), port 2 unplugged.
extern Controller controllers[2];
// The default form of each port's controller (index 0 or 1).
Controller DefaultController(int port);
extern KeyboardState keyboardState;
// Set while the fast-forward key is held: frames run without pacing.
extern bool fastForward;
// The Zapper in port 2: while set, port 2 is never polled and keeps its bytes.
extern int32_t zapperEnabled;

// The byte index (0-7) each port's next read returns; ports 1 and 2 at 0, 1.
extern uint32_t readPosition[2];
// The eight bytes successive reads of each port return.
extern uint8_t portBytes[2][8];

// Once per frame, before its first instruction: reads the keyboard and polls
// both controllers (port 2 not while the Zapper is on) into the ports' bytes.
void PollInput();
// Fills port's bytes (0 or 1) from its controller's bindings and turbo.
// 0, or -1 when its joystick cannot be acquired (every button released).
int32_t PollController(int port);
// Whether `binding` is held in these snapshots; `joystick` is null when no
// joystick is attached, and joystick bindings are then never held.
bool EvaluateBinding(const Binding& binding, const KeyboardState& keyboard, const JoystickState* joystick);
// The buttons port's bytes (0 or 1) hold: bit i = bit 0 of byte i.
PadState PortPadState(int port);
// Sets port's bytes (0 or 1) to show `pad` on a plugged-in controller.
void SetPortPadState(int port, PadState pad);
// Sets port's bytes (0 or 1) to show nothing plugged in.
void UnplugPort(int port);

// The port's byte at its read position (port 1 or 2); advances the position.
// Inline: games poll the port all frame long.
inline uint8_t ReadPort(int port) {
    uint32_t& position = readPosition[port - 1];
    const uint8_t value = portBytes[port - 1][position & 7];
    position = (position + 1) & 7;
    return value;
}
// A write of 0 rewinds the port's read position; other values do nothing.
// Inline: games strobe the first port before every poll.
inline void WritePortRewind(int port, uint8_t value) {
    if (value == 0) readPosition[port - 1] = 0;
}

}  // namespace input
