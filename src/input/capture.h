// What a binding capture takes from the player's devices, and the text the
// controller dialog shows for a binding. Plain logic over the keyboard and
// joystick snapshots; the waiting and reading belong to the desktop program.
#pragma once
#include <string>

#include "input/binding.h"
#include "input/ports.h"

namespace input {

constexpr int SPACE_KEY = 0x39;

struct CapturedInput {
    bool found;       // something is pressed
    Binding binding;  // what it is; 20 zero bytes apart from the words its kind uses
    bool space;       // it was the Space key
};

// One look at the snapshots: the lowest held key code wins; else, with a
// joystick, the lowest held button, then the X and the Y axis beyond 5000
// from the centre (the Z axis never), then the hat's direction.
CapturedInput CaptureFromSnapshots(const KeyboardState& keyboard, const JoystickState* joystick);

// "Bouton clavier 45", "Bouton Joystick  3", "Axe X =-", "Joystick POV Haut";
// empty for a binding of no known kind. UTF-8.
std::string BindingLabel(const Binding& binding);

}  // namespace input
