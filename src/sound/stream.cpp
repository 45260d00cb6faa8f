// Until the sound ring is built a frame has no sound region.
#include "sound/stream.h"

namespace sound {

void BeginSoundFrame(machine::Timing) {}
void EndSoundFrame() {}

}  // namespace sound
