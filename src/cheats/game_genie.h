// Game Genie codes patched into the PRG bytes the CPU sees.
#pragma once

namespace cheats {

// True when the code list holds at least one code; the bank-switching
// mappers re-apply the codes after a PRG switch only then.
bool HasCodes();
// Undoes the previous patches and applies the code list to the bytes mapped now.
void ApplyCodes();

}  // namespace cheats
