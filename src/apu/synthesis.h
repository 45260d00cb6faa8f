// Turns the channel state into each frame's samples, a quarter frame at a time.
#pragma once

namespace apu {

// Fills the next quarter of the frame's sound region (chunks 0-3 in turn).
void SynthesizeChunk();

}  // namespace apu
