// What the fuzz targets share: a machine set up as the headless runner sets
// it up, a scratch start directory, the games they run and a way to hold
// controller buttons through the ordinary poll.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace fuzzing {

// The mappers the machine runs, in the order a selector byte picks them.
constexpr uint8_t MAPPERS[] = {0, 1, 2, 3, 4, 7, 10};
constexpr size_t MAPPER_COUNT = sizeof MAPPERS;

// Before each input: the default host, the program's options back to their
// defaults (sound, palette, slots, Game Genie list, controllers), the
// scratch start directory emptied, no CPU cycles or picture read buffer
// carried over. The machine
// itself is left to LoadGame, which powers it on the same way whatever ran
// before.
void BeginRun();
// After each input: the game closed (battery written) and the files it
// left behind removed.
void EndRun();

// Writes `bytes` to `name` under the scratch start directory; its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
// The demo (NROM, 16 KB PRG, 8 KB CHR) with another mapper number, and its
// CHR ROM dropped for a CHR RAM cartridge.
std::vector<uint8_t> DemoImage(uint8_t mapper, bool chrRam, bool battery);
// Writes `image` as game.nes and loads it; LoadGame's result.
int32_t LoadImage(const std::vector<uint8_t>& image);

// Controller port 1 holds pads[i] during the i-th poll from now on (the
// last entry after that), pressed on its keyboard keys as a player would.
void HoldPads(const uint8_t* pads, size_t count);
// Runs `count` frames, every other one undrawn, in the timing setting.
void RunFrames(int count);

}  // namespace fuzzing
