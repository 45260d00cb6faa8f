// Game Genie codes patched into the PRG bytes the CPU sees.
#pragma once

namespace cheats {

// Undoes the previous patches and applies the code list to the bytes mapped now.
void ApplyCodes();

}  // namespace cheats
