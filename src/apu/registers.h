// The sound unit's registers $4000-$4015 as the CPU sees them.
#pragma once
#include <cstdint>

namespace apu {

// A write of `value` to sound register `reg` ($4000 + reg, 0-21).
void WriteSoundRegister(uint32_t reg, uint8_t value);
// The byte a read of $4015 returns.
uint8_t ReadSoundStatus();
// Silences all five channels (loading a game).
void SilenceChannels();
// Re-derives the channels' configuration from the settings (reset, close).
void ResetSound();
// The sample channel's remaining and length counts become 0 (reset, close).
void StopSampleChannel();

}  // namespace apu
