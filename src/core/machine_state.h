// What every unit may know of the machine as a whole: the timing it runs in,
// whether a game is loaded or paused, and where the program keeps its files.
#pragma once
#include <cstdint>
#include <string>

namespace machine {

enum Timing : uint32_t { NTSC = 0, PAL = 1 };
// Whole frames a second, as the shell and the rewind history count time.
constexpr int FramesPerSecond(Timing timing) { return timing == PAL ? 50 : 60; }

// Set by the machine driver, read by the units and the application shell.
extern bool gameLoaded;
extern bool paused;
// The directory the program was started in; "Battery" and "Savestate" live
// under it.
extern std::string startDirectory;

}  // namespace machine
