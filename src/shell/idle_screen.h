// The idle screen: snow drifting over dark blue (or over the paused game's
// picture) while no game runs and the window has the focus.
#pragma once

namespace shell {

// A pass of the idle screen; draws once per refresh of the window's display
// (at the rate the display reports, 60 times a second when it reports none).
void DrawIdleScreen();
// 2 without doing anything when the animation is off; else a new idle
// surface of the window's size, 0.
int CreateIdleSurface();
void ReleaseIdleSurface();
// Milliseconds until the next pass would draw.
int IdleScreenWait();

}  // namespace shell
