// The per-frame segments of the sound ring.
#pragma once
#include "core/frame.h"

namespace sound {

// The frame's segment of the ring and its chunk sizes; locks the segment.
void BeginSoundFrame(machine::Timing timing);
// Releases what BeginSoundFrame locked.
void EndSoundFrame();

}  // namespace sound
