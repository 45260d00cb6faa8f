/*
 * Writes 16-bit PCM WAV audio through libsndfile. OpenSoundFile wraps the handle with its channel
 * count and a reused sample buffer. AppendSound writes whole frames from raw bytes. CloseSoundFile
 * finishes the file and frees the wrapper, which must not be used afterwards.
 */
#include "sound_file.h"

#include <sndfile.h>

#include <cstring>
#include <vector>

struct SoundFile {
    SNDFILE* handle;
    int channels;
    std::vector<short> frames;  // one frame's samples, reused
};

SoundFile* OpenSoundFile(const std::string& path, uint32_t sampleRate, int channels, std::string& problem) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
    if (handle == nullptr) {
        problem = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return nullptr;
    }
    return new SoundFile{handle, channels, {}};
}

std::string AppendSound(SoundFile* file, const uint8_t* data, uint32_t bytes) {
    // The ring holds the samples in the host's (little-endian) order, left
    // before right, which is how libsndfile takes interleaved shorts.
    const size_t samples = bytes / sizeof(short);
    file->frames.resize(samples);
    std::memcpy(file->frames.data(), data, samples * sizeof(short));
    // Integer division drops a trailing partial frame, and an odd byte count has already lost its
    // last byte above. For example, 10 bytes in stereo give 5 samples and 2 frames.
    const sf_count_t count = static_cast<sf_count_t>(samples) / file->channels;
    if (sf_writef_short(file->handle, file->frames.data(), count) != count)
        return std::string("cannot write the sound file: ") + sf_strerror(file->handle);
    return "";
}

std::string CloseSoundFile(SoundFile* file) {
    std::string problem;
    if (sf_close(file->handle) != 0) problem = "cannot finish the sound file";
    delete file;
    return problem;
}
