#include "platform/sound_device.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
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

// SDL's thread: the ring from the play position on, wrapping at its end.
void FillAudio(void*, Uint8* stream, int length) {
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

bool OpenSoundDevice(uint32_t sampleRate, int channels, uint32_t ringBytes) {
    CloseSoundDevice();
    if (!SdlAudioReady()) return false;
    device.ring.assign(ringBytes, 0);
    device.ringBytes = ringBytes;
    device.bytesPerSecond = sampleRate * 2 * static_cast<uint32_t>(channels);
    device.position.store(0);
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
    device.playing.store(true);
    if (device.kind == DEVICE_AUDIO) SDL_PauseAudioDevice(device.audio, 0);
    else device.clockChanged.notify_all();
}

void PauseSoundDevice() {
    if (device.kind == DEVICE_NONE) return;
    device.playing.store(false);
    if (device.kind == DEVICE_AUDIO) SDL_PauseAudioDevice(device.audio, 1);
    else device.clockChanged.notify_all();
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
