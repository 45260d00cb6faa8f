// Until the code list is built it is empty, so applying it changes nothing.
#include "cheats/game_genie.h"

namespace cheats {

bool HasCodes() { return false; }

void ApplyCodes() {}

}  // namespace cheats
