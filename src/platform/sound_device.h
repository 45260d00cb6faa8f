// The sound device that plays the program's sound ring: an SDL2 audio output
// reading a copy of the ring in a loop, or, when no output can be opened, a
// clock alone that moves through the ring at the same real-time speed. Its
// play position, a byte offset in the ring, is the clock that paces
// emulation.
//
// The device's thread reads only its own copy of the ring; the main thread
// writes that copy, segment by segment, under the device's lock. So the
// writer and the reader never touch the same bytes at the same time.
#pragma once
#include <cstdint>

namespace platform {

enum SoundDeviceKind { DEVICE_NONE = 0, DEVICE_AUDIO = 1, DEVICE_CLOCK = 2 };

// Opens the default audio output for 16-bit signed samples at `sampleRate`
// with `channels` (1 or 2), playing a ring of `ringBytes` bytes, paused at
// position 0. False when no output can be opened.
bool OpenSoundDevice(uint32_t sampleRate, int channels, uint32_t ringBytes);
// A clock without sound, for when no output could be opened: the position
// moves through a ring of `ringBytes` at sampleRate x (2 x channels) bytes a
// second, paused at position 0.
void OpenSoundClock(uint32_t sampleRate, int channels, uint32_t ringBytes);
// Closes the output or the clock.
void CloseSoundDevice();
SoundDeviceKind SoundDeviceOpen();
// Starts or resumes playback from the current position; pausing keeps it.
// Neither clicks: a pause lets the last sample fall away smoothly, and the
// ring, when it plays again, is reached from there through an offset that
// falls away the same way (FadeDeviceOutput).
void PlaySoundDevice();
void PauseSoundDevice();
bool SoundDevicePlaying();
// The play position, a byte offset in the ring (0 when nothing is open).
uint32_t SoundDevicePosition();
// Copies `bytes` bytes of the ring at `offset` into the device's copy.
void WriteSoundDevice(uint32_t offset, const uint8_t* data, uint32_t bytes);
// Silences the device's copy of the ring.
void ClearSoundDevice();
// The device's output across pauses: the last sample frame sent and the
// offset still added to the ring's samples.
struct DeviceFade {
    float held[2] = {0.0f, 0.0f};
    float offset[2] = {0.0f, 0.0f};
};
// The fall-away per sample: about 20 ms to 1/e at `sampleRate`.
float DeviceFadeDecay(uint32_t sampleRate);
// Turns `frames` sample frames of `channels` (1 or 2) 16-bit samples at
// `samples`, the ring's, into what the device sends. While not `playing`
// they become the last frame sent, falling away by `decay` per sample (the
// ring's are not used); `resuming` (the first call playing again) makes the
// offset the step from the last frame sent to the ring's first. The offset
// is added to the ring's samples and falls away by `decay` per sample.
void FadeDeviceOutput(DeviceFade& fade, uint8_t* samples, uint32_t frames, int channels, bool playing, bool resuming,
                      float decay);
// `wake` is called from the device's thread each time the play position
// moves (several times a frame); it must be safe to call from any thread.
void SetSoundDeviceWake(void (*wake)());

}  // namespace platform
