// What the fuzz targets share: a machine set up as the headless runner sets
// it up, a scratch start directory, the games they run and a way to hold
// controller buttons through the ordinary poll.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/mapper.h"
#include "machine/frame.h"

namespace fuzzing {

// The boards the machine runs, in the order a selector byte picks them: the
// rows of the board table.
inline size_t BoardCount() { return cart::Boards().size(); }
inline const cart::BoardKind& PickBoard(size_t selector) { return cart::Boards()[selector % BoardCount()]; }
// Puts a board's number into header bytes 6-7 (keeping their low flag bits)
// and, for a row of one submapper, makes the header an NES 2.0 one naming it
// (bytes 8-15 must be zero).
void SetBoardNumber(uint8_t* header, const cart::BoardKind& board);
// A seed file's name for a board: its number, and its submapper for a row of one.
std::string BoardName(const cart::BoardKind& board);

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
std::vector<uint8_t> DemoImage(const cart::BoardKind& board, bool chrRam, bool battery);
// Writes `image` as game.nes and loads it; LoadGame's result.
int32_t LoadImage(const std::vector<uint8_t>& image);

// Controller port 1 holds pads[i] during the i-th poll from now on (the
// last entry after that), pressed on its keyboard keys as a player would.
void HoldPads(const uint8_t* pads, size_t count);
// Runs `count` frames, every other one undrawn, in the timing setting.
void RunFrames(int count);

}  // namespace fuzzing
