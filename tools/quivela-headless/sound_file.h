// WAV files of the sound the runner plays: 16-bit PCM at the rate and
// channel count in use.
#pragma once
#include <cstdint>
#include <string>

struct SoundFile;

// Creates `path` for `channels` (1 or 2) channels at `sampleRate` Hz; nullptr
// when it cannot be written (`problem` then says why).
SoundFile* OpenSoundFile(const std::string& path, uint32_t sampleRate, int channels, std::string& problem);
// Appends `bytes` bytes of little-endian 16-bit sample frames, in order.
// Returns "" or what went wrong.
std::string AppendSound(SoundFile* file, const uint8_t* data, uint32_t bytes);
// Finishes the header and closes the file. Returns "" or what went wrong.
std::string CloseSoundFile(SoundFile* file);
