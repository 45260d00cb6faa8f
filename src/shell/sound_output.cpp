/*
 * Connects the sound ring to the platform's sound device. CreateSoundOutput first frees any
 * earlier output, builds the ring for the current settings and then opens the device with the
 * ring's rate, channels and byte size. If the device fails, a silent clock is opened instead so
 * frames stay paced. Each frame, AudioSegment reads the device position before asking the ring for
 * its segment, and PlayReleasedSegment hands the finished segment back to the device.
 */
#include "shell/sound_output.h"

#include "apu/registers.h"
#include "platform/sound_device.h"
#include "shell/settings.h"
#include "sound/stream.h"

namespace shell {

int32_t CreateSoundOutput() {
    ReleaseSoundOutput();
    if (sound::CreateSoundOutput() != 0) return -1;
    // A sample frame of 4 bytes means two channels; any other size is treated as one.
    const int channels = sound::output.sampleFrameBytes == 4 ? 2 : 1;
    if (platform::OpenSoundDevice(sound::output.sampleRate, channels, sound::output.ringBytes)) return 0;
    // No output: the frames still run, paced by a clock without sound.
    platform::OpenSoundClock(sound::output.sampleRate, channels, sound::output.ringBytes);
    return -1;
}

void ReleaseSoundOutput() {
    platform::CloseSoundDevice();
    sound::ReleaseSoundOutput();
}

void StartSound() {
    if (sound::output.soundReady) platform::PlaySoundDevice();
}

void StopSound() {
    if (sound::output.soundReady) platform::PauseSoundDevice();
}

void ClearSoundBuffer() {
    sound::ClearSoundBuffer();
    platform::ClearSoundDevice();
}

int32_t AudioSegment(machine::Timing timing) {
    sound::output.playPosition = platform::SoundDevicePosition();
    return sound::AudioSegment(timing);
}

void PlayReleasedSegment() {
    const uint8_t* data = nullptr;
    uint32_t bytes = sound::TakeReleasedSegment(&data);
    if (bytes == 0) return;
    // The segment's byte offset in the ring tells the device where in its buffer the data goes.
    platform::WriteSoundDevice(static_cast<uint32_t>(data - sound::ring), data, bytes);
}

}  // namespace shell
