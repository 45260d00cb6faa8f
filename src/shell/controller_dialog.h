// The controller properties dialog: the joystick attached to a controller,
// its plugged and turbo options, and its twelve bindings, each captured from
// whatever the player presses next. Also the stack of windows whose key
// events feed the keyboard snapshot.
#pragma once
#include "input/binding.h"

class QWidget;

namespace shell {

// Makes `window`'s key events the keyboard's (the current window is
// remembered, up to 8 deep); PopInputWindow goes back to the remembered one.
// A push on a full stack and a pop on an empty one do nothing. Joysticks
// are read whichever window is in front.
void PushInputWindow(QWidget* window);
void PopInputWindow();
// The window whose key events the keyboard snapshot follows now (null: the
// main window).
QWidget* InputWindow();

// Waits, with the windows still handled, for the first key or joystick input
// on controller `port` (0 or 1) and gives its binding; `space` is set when it
// was the Space key. False when a device cannot be read or the input window
// is closed while waiting: the binding is then not changed.
bool CaptureBinding(int port, input::Binding& binding, bool& space);

// The dialog for controller `port` (0 or 1). OK stores the joystick choice,
// the check boxes and the turbo speed; captured bindings are stored as they
// are captured, and stay whichever way the dialog closes. The caller pops the
// input window afterwards.
void ControllerDialog(int port);

}  // namespace shell
