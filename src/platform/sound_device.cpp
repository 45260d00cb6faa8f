#include "platform/sound_device.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The device asks for this many sample frames at a time: about 6 ms at
// 44100 Hz, so the play position moves in steps well below a frame.
constexpr uint16_t DEVICE_BUFFER_SAMPLES = 256;

struct SoundDevice {
    SoundDeviceKind kind = DEVICE_NONE;
    SDL_AudioDeviceID audio = 0;
    std::vector<uint8_t> ring;  // the device's copy, read by its thread
    uint32_t ringBytes = 0;
    uint32_t bytesPerSecond = 0;
    std::atomic<uint32_t> position{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> resuming{false};  // set before playing, taken by the device's thread
    int channels = 2;
    float fadeDecay = 1.0f;
    DeviceFade fade;  // the device's thread's
    // The clock: its thread, and what it counts from.
    std::thread clockThread;
    std::mutex clockMutex;
    std::condition_variable clockChanged;
    bool clockStop = false;
};

SoundDevice device;
std::atomic<void (*)()> wakeMainThread{nullptr};

void Wake() {
    void (*wake)() = wakeMainThread.load();
    if (wake != nullptr) wake();
}

// SDL's thread: the ring from the play position on, wrapping at its end;
// while paused, the last sample falling away and the position standing.
void FillAudio(void*, Uint8* stream, int length) {
    const uint32_t frameBytes = 2 * static_cast<uint32_t>(device.channels);
    if (!device.playing.load()) {
        FadeDeviceOutput(device.fade, stream, static_cast<uint32_t>(length) / frameBytes, device.channels, false, false,
                         device.fadeDecay);
        return;
    }
    const bool resuming = device.resuming.exchange(false);
    Uint8* const start = stream;
    uint32_t position = device.position.load(std::memory_order_relaxed);
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        uint32_t part = device.ringBytes - position;
        if (part > left) part = left;
        std::memcpy(stream, device.ring.data() + position, part);
        stream += part;
        left -= part;
        position += part;
        if (position >= device.ringBytes) position = 0;
    }
    FadeDeviceOutput(device.fade, start, static_cast<uint32_t>(length) / frameBytes, device.channels, true, resuming,
                     device.fadeDecay);
    device.position.store(position, std::memory_order_release);
    Wake();
}

// The clock's thread: while playing, moves the position at the output's
// byte rate, measured from the steady clock so no rounding accumulates.
void RunClock() {
    using Clock = std::chrono::steady_clock;
    constexpr auto TICK = std::chrono::milliseconds(4);
    std::unique_lock<std::mutex> lock(device.clockMutex);
    Clock::time_point since = Clock::now();
    uint32_t startPosition = device.position.load();
    bool wasPlaying = false;
    while (!device.clockStop) {
        bool isPlaying = device.playing.load();
        Clock::time_point now = Clock::now();
        if (isPlaying && !wasPlaying) {
            since = now;
            startPosition = device.position.load();
        }
        if (isPlaying) {
            uint64_t micros = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(now - since).count());
            uint64_t moved = micros * device.bytesPerSecond / 1000000;
            moved -= moved % 2;  // whole samples
            uint32_t position = static_cast<uint32_t>((startPosition + moved) % device.ringBytes);
            if (position != device.position.load()) {
                device.position.store(position, std::memory_order_release);
                Wake();
            }
        }
        wasPlaying = isPlaying;
        device.clockChanged.wait_for(lock, TICK);
    }
}

bool SdlAudioReady() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

float DeviceFadeDecay(uint32_t sampleRate) {
    return static_cast<float>(std::exp(-1.0 / (0.02 * static_cast<double>(sampleRate))));
}

void FadeDeviceOutput(DeviceFade& fade, uint8_t* samples, uint32_t frames, int channels, bool playing, bool resuming,
                      float decay) {
    const uint32_t count = static_cast<uint32_t>(channels);
    auto read = [&](uint32_t index) {
        int16_t value;
        std::memcpy(&value, samples + 2 * index, 2);
        return static_cast<float>(value);
    };
    auto write = [&](uint32_t index, float value) {
        value = value < -32768.0f ? -32768.0f : (value > 32767.0f ? 32767.0f : value);
        const int16_t sample = static_cast<int16_t>(std::lround(value));
        std::memcpy(samples + 2 * index, &sample, 2);
    };
    if (resuming && frames > 0) {
        for (uint32_t c = 0; c < count; ++c) fade.offset[c] = fade.held[c] - read(c);
    }
    for (uint32_t c = 0; c < count; ++c) {
        float& offset = fade.offset[c];
        float& held = fade.held[c];
        for (uint32_t i = 0; i < frames; ++i) {
            if (playing) {
                held = read(i * count + c) + offset;
                offset *= decay;
            } else {
                held *= decay;
            }
            write(i * count + c, held);
        }
        // Settled: exactly the ring, or exactly silence.
        if (std::fabs(offset) < 0.01f) offset = 0.0f;
        if (!playing && std::fabs(held) < 0.01f) held = 0.0f;
    }
}

bool OpenSoundDevice(uint32_t sampleRate, int channels, uint32_t ringBytes) {
    CloseSoundDevice();
    if (!SdlAudioReady()) return false;
    device.ring.assign(ringBytes, 0);
    device.ringBytes = ringBytes;
    device.bytesPerSecond = sampleRate * 2 * static_cast<uint32_t>(channels);
    device.position.store(0);
    device.channels = channels;
    device.fadeDecay = DeviceFadeDecay(sampleRate);
    device.fade = {};
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = DEVICE_BUFFER_SAMPLES;
    wanted.callback = FillAudio;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    device.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device.audio == 0) {
        device.ring.clear();
        device.ringBytes = 0;
        return false;
    }
    device.kind = DEVICE_AUDIO;
    return true;
}

void OpenSoundClock(uint32_t sampleRate, int channels, uint32_t ringBytes) {
    CloseSoundDevice();
    device.ring.clear();
    device.ringBytes = ringBytes;
    device.bytesPerSecond = sampleRate * 2 * static_cast<uint32_t>(channels);
    device.position.store(0);
    device.playing.store(false);
    device.clockStop = false;
    device.kind = DEVICE_CLOCK;
    device.clockThread = std::thread(RunClock);
}

void CloseSoundDevice() {
    if (device.kind == DEVICE_AUDIO) {
        SDL_CloseAudioDevice(device.audio);  // waits for the callback to end
        device.audio = 0;
    } else if (device.kind == DEVICE_CLOCK) {
        {
            std::lock_guard<std::mutex> lock(device.clockMutex);
            device.clockStop = true;
        }
        device.clockChanged.notify_all();
        device.clockThread.join();
    }
    device.kind = DEVICE_NONE;
    device.playing.store(false);
    device.position.store(0);
    device.ring.clear();
    device.ringBytes = 0;
}

SoundDeviceKind SoundDeviceOpen() { return device.kind; }

void PlaySoundDevice() {
    if (device.kind == DEVICE_NONE) return;
    if (!device.playing.load()) device.resuming.store(true);
    device.playing.store(true);
    if (device.kind == DEVICE_AUDIO) SDL_PauseAudioDevice(device.audio, 0);
    else device.clockChanged.notify_all();
}

void PauseSoundDevice() {
    if (device.kind == DEVICE_NONE) return;
    device.playing.store(false);
    // The output keeps running, letting the last sample fall away.
    if (device.kind == DEVICE_CLOCK) device.clockChanged.notify_all();
}

bool SoundDevicePlaying() { return device.playing.load(); }

uint32_t SoundDevicePosition() { return device.position.load(std::memory_order_acquire); }

void WriteSoundDevice(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    if (device.kind != DEVICE_AUDIO || offset >= device.ringBytes) return;
    if (bytes > device.ringBytes - offset) bytes = device.ringBytes - offset;
    SDL_LockAudioDevice(device.audio);
    std::memcpy(device.ring.data() + offset, data, bytes);
    SDL_UnlockAudioDevice(device.audio);
}

void ClearSoundDevice() {
    if (device.kind != DEVICE_AUDIO) return;
    SDL_LockAudioDevice(device.audio);
    std::memset(device.ring.data(), 0, device.ring.size());
    SDL_UnlockAudioDevice(device.audio);
}

void SetSoundDeviceWake(void (*wake)()) { wakeMainThread.store(wake); }

}  // namespace platform
