// Screenshots: the picture as the game drew it, saved as a PNG file in
// "Screenshots" under the start directory.
#pragma once
#include <string>

namespace shell {

// Writes the current picture (256 x 240) to the first free
// "<base name>-NNN.png" (000, 001, ...; never over an existing file) and
// returns its path, or "" when it could not be written.
std::string TakeScreenshot();

}  // namespace shell
