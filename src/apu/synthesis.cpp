// Until sample synthesis is built a chunk produces no sound.
#include "apu/synthesis.h"

namespace apu {

void SynthesizeChunk() {}

}  // namespace apu
