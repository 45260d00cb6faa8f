// The player's devices behind the controllers: the keyboard filled from the
// window's key events, and SDL joysticks attached to the two controllers.
// Also moves the input configuration between the settings record and the
// controllers.
#pragma once
#include <cstdint>

#include "platform/joysticks.h"

namespace shell {

// The joysticks attached, in the order the platform lists them; the list
// follows joysticks plugged in and unplugged (HandleJoystickChanges).
constexpr int MAX_JOYSTICKS = 20;
extern platform::JoystickDescription joystickList[MAX_JOYSTICKS];
extern int joystickCount;

// Installs the device operations the controllers read through and lists
// the joysticks (EnumerateJoysticks).
void CreateInput();
void EnumerateJoysticks();
// Attaches the joystick with `identity` to controller `port` (0 or 1); false
// when it cannot be opened.
bool AttachJoystick(int port, const uint8_t identity[16]);
void ReleaseJoystick(int port);
// Settings record -> controllers (start-up), and back (shut-down).
void CopyInputSettingsIn();
void CopyInputSettingsOut();
// Start-up: the joysticks the settings attach; a failure clears that
// setting and is reported.
void AttachStoredJoysticks();
void ReleaseInput();
// Joysticks plugged in or unplugged since the last call. A controller whose
// joystick is unplugged lets go of all its buttons and axes at once; one
// whose stored joystick (same identity) is plugged in again takes it back.
// Nothing is reported. The list is brought up to date once no dialog shows
// it.
void HandleJoystickChanges();

}  // namespace shell
