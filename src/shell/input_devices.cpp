/*
 * Connects the input module's device hooks to the platform layer. Keyboard reads copy
 * platform::keyboardState, and up to two joysticks are opened by their 16-byte identity, one per
 * controller port. joystickIds holds each port's open platform id, and AttachJoystick,
 * ReleaseJoystick and HandleJoystickChanges keep it in step with the controllers' joystickAttached
 * and joystickAcquired flags. joystickList is the enumerated catalogue; it is refreshed only when
 * no dialog is open. The two settings copies mirror each other field for field.
 */
#include "shell/input_devices.h"

#include <algorithm>
#include <cstring>

#include "input/ports.h"
#include "platform/desktop.h"
#include "platform/joysticks.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/settings.h"

namespace shell {

platform::JoystickDescription joystickList[MAX_JOYSTICKS];
int joystickCount = 0;

namespace {

// Indexed by port, which must be 0 or 1.
int joystickIds[2];  // platform joystick ids, 0 when none is open
// Set when a plug change arrives while a dialog is open, so the refresh waits.
bool joystickListStale = false;

// A joystick at rest: axes centred, hats centred, no button held.
void CentreJoystickState(input::JoystickState& state) {
    // The static_assert checks only the sizes. The memcpy copies byte for byte, so the snapshot's
    // field layout has to match the controller state's.
    platform::JoystickSnapshot rest{};
    rest.x = rest.y = rest.z = rest.rx = rest.ry = rest.rz = 32768;
    rest.sliders[0] = rest.sliders[1] = 32768;
    for (uint32_t& hat : rest.hats) hat = platform::HAT_CENTRED;
    static_assert(sizeof rest == sizeof state);
    std::memcpy(&state, &rest, sizeof state);
}

// Copies the whole key array on every read and never reports failure.
bool ReadKeyboard(input::KeyboardState& state) {
    std::memcpy(state.keys, platform::keyboardState, sizeof state.keys);
    return true;
}

void AcquireKeyboard() {}

// The port is marked acquired even when no joystick is open; the return value tells whether one
// is.
bool AcquireJoystick(int port) {
    input::controllers[port].joystickAcquired = 1;
    return joystickIds[port] != 0;
}

bool ReadJoystick(int port, input::JoystickState& state) {
    platform::JoystickSnapshot snapshot;
    if (joystickIds[port] == 0 || !platform::ReadJoystick(joystickIds[port], snapshot)) {
        // Nothing held stays held when the joystick cannot be read.
        CentreJoystickState(state);
        return false;
    }
    static_assert(sizeof snapshot == sizeof state);
    std::memcpy(&state, &snapshot, sizeof state);
    return true;
}

}  // namespace

// Releasing every key first keeps a key held before start-up from reading as held.
void CreateInput() {
    platform::ReleaseAllKeys();
    input::devices.ReadKeyboard = ReadKeyboard;
    input::devices.AcquireKeyboard = AcquireKeyboard;
    input::devices.AcquireJoystick = AcquireJoystick;
    input::devices.ReadJoystick = ReadJoystick;
    EnumerateJoysticks();
}

void EnumerateJoysticks() {
    // The clamp maps a negative return to 0 and caps a larger count at the array size.
    joystickCount = std::clamp(platform::ListJoysticks(joystickList, MAX_JOYSTICKS), 0, MAX_JOYSTICKS);
    // Ends every name with a terminator, whatever the platform wrote.
    for (int k = 0; k < joystickCount; ++k) joystickList[k].name[platform::JOYSTICK_NAME_SIZE - 1] = '\0';
}

// Closes the port's current joystick first. On failure the port is left with id 0.
bool AttachJoystick(int port, const uint8_t identity[16]) {
    ReleaseJoystick(port);
    joystickIds[port] = platform::OpenJoystick(identity);
    return joystickIds[port] != 0;
}

void ReleaseJoystick(int port) {
    if (joystickIds[port] != 0) platform::CloseJoystick(joystickIds[port]);
    joystickIds[port] = 0;
    input::controllers[port].joystickAcquired = 0;
}

void CopyInputSettingsIn() {
    input::Controller* c = input::controllers;
    c[0].plugged = settings.player1Plugged;
    c[1].plugged = settings.player2Plugged;
    c[0].turboEnabled = settings.player1TurboEnabled;
    c[1].turboEnabled = settings.player2TurboEnabled;
    c[0].joystickAttached = settings.player1JoystickAttached;
    c[1].joystickAttached = settings.player2JoystickAttached;
    std::memcpy(c[0].joystickInstance, settings.player1JoystickInstance, 16);
    std::memcpy(c[1].joystickInstance, settings.player2JoystickInstance, 16);
    std::memcpy(c[0].bindings, settings.player1Bindings, sizeof c[0].bindings);
    std::memcpy(c[1].bindings, settings.player2Bindings, sizeof c[1].bindings);
    std::memcpy(c[0].turboBindings, settings.player1TurboBindings, sizeof c[0].turboBindings);
    std::memcpy(c[1].turboBindings, settings.player2TurboBindings, sizeof c[1].turboBindings);
    input::zapperEnabled = settings.zapperEnabled;
    c[0].turboPeriod = settings.player1TurboPeriod;
    c[1].turboPeriod = settings.player2TurboPeriod;
}

void CopyInputSettingsOut() {
    const input::Controller* c = input::controllers;
    settings.player1Plugged = c[0].plugged;
    settings.player2Plugged = c[1].plugged;
    settings.player1TurboEnabled = c[0].turboEnabled;
    settings.player2TurboEnabled = c[1].turboEnabled;
    settings.player1JoystickAttached = c[0].joystickAttached;
    settings.player2JoystickAttached = c[1].joystickAttached;
    std::memcpy(settings.player1JoystickInstance, c[0].joystickInstance, 16);
    std::memcpy(settings.player2JoystickInstance, c[1].joystickInstance, 16);
    std::memcpy(settings.player1Bindings, c[0].bindings, sizeof c[0].bindings);
    std::memcpy(settings.player2Bindings, c[1].bindings, sizeof c[1].bindings);
    std::memcpy(settings.player1TurboBindings, c[0].turboBindings, sizeof c[0].turboBindings);
    std::memcpy(settings.player2TurboBindings, c[1].turboBindings, sizeof c[1].turboBindings);
    settings.zapperEnabled = input::zapperEnabled;
    settings.player1TurboPeriod = c[0].turboPeriod;
    settings.player2TurboPeriod = c[1].turboPeriod;
}

// A stored joystick that no longer opens has its attachment and identity cleared, so
// CopyInputSettingsOut later writes it back cleared.
void AttachStoredJoysticks() {
    static constexpr const char* FAILED[2] = {TEXT_JOYSTICK1_FAILED, TEXT_JOYSTICK2_FAILED};
    for (int port = 0; port < 2; ++port) {
        input::Controller& c = input::controllers[port];
        if (!c.joystickAttached) continue;
        if (AttachJoystick(port, c.joystickInstance)) continue;
        c.joystickAttached = 0;
        std::memset(c.joystickInstance, 0, sizeof c.joystickInstance);
        platform::ShowMessageBox(mainWindow, FAILED[port], TEXT_ERROR);
    }
}

void HandleJoystickChanges() {
    const platform::JoystickChanges changes = platform::TakeJoystickChanges();
    // A removed id is cleared from whichever port holds it. joystickAttached and the identity stay
    // as they were.
    for (int id : changes.removedIds) {
        for (int port = 0; port < 2; ++port) {
            if (joystickIds[port] != id) continue;
            // The binding stays: the same joystick plugged in again is taken back.
            joystickIds[port] = 0;
            input::controllers[port].joystickAcquired = 0;
            // Centring the stored state lets go of the buttons and axes at once, without waiting
            // for another read.
            CentreJoystickState(input::controllers[port].joystickState);
        }
    }
    if (changes.added) {
        // Any addition retries every attached port that has no open joystick. An identity that
        // still isn't present just leaves the id at 0.
        for (int port = 0; port < 2; ++port) {
            input::Controller& c = input::controllers[port];
            if (c.joystickAttached && joystickIds[port] == 0)
                joystickIds[port] = platform::OpenJoystick(c.joystickInstance);
        }
    }
    if (changes.added || changes.removed) joystickListStale = true;
    // The controller dialog's list indexes this one: it changes only once the
    // dialog is closed.
    if (joystickListStale && !dialogOpen) {
        EnumerateJoysticks();
        joystickListStale = false;
    }
}

void ReleaseInput() {
    ReleaseJoystick(0);
    ReleaseJoystick(1);
    // After the joysticks close, the controllers read through the no-input devices.
    input::InstallNoInputDevices();
}

}  // namespace shell
