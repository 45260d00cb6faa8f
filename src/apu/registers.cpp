// Until the sound unit is built the registers accept and ignore every write,
// and the status reads as all channels silent.
#include "apu/registers.h"

namespace apu {

void WriteSoundRegister(uint32_t, uint8_t) {}
uint8_t ReadSoundStatus() { return 0; }
void SilenceChannels() {}
void ResetSound() {}
void StopSampleChannel() {}

}  // namespace apu
