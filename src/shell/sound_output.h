// The sound output: the program's ring (sound/stream.h) played by the sound
// device, whose play position is the audio clock.
#pragma once
#include <cstdint>

#include "machine/frame.h"

namespace shell {

// The ring and the device for the settings' timing, rate, channels and
// lead. 0; or -1 when no device could be opened, in which case a clock
// without sound paces the frames at the same speed.
int32_t CreateSoundOutput();
void ReleaseSoundOutput();
void StartSound();
void StopSound();
void ClearSoundBuffer();
// The segment under the play cursor (sound/stream.h's AudioSegment).
int32_t AudioSegment(machine::Timing timing);
// Gives the device the segment the last frame released.
void PlayReleasedSegment();

}  // namespace shell
