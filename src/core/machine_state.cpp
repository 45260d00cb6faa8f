#include "core/machine_state.h"

namespace machine {

bool gameLoaded = false;
bool paused = false;
std::string startDirectory = ".";

}  // namespace machine
