#include "snapshots/movie.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "apu/registers.h"
#include "cartridge/rom_image.h"
#include "core/files.h"
#include "core/machine_state.h"
#include "core/host.h"
#include "snapshots/save_state.h"
#include "video/palette.h"

namespace snapshots {

Movie movie;
bool movieActive = false;

namespace {

// The timing setting: NTSC 0, PAL 1.
int32_t& Timing() { return apu::soundSettings.timing; }

void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
uint32_t GetWord(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The buffers are large; only the fields are cleared.
void EmptyMovie() {
    movie.cursor = 0;
    std::memset(movie.moviePath, 0, sizeof movie.moviePath);
    movie.stateLength = 0;
    movie.inputLength = 0;
    movie.playedCount = 0;
    movie.port2Used = 0;
    movie.port1Used = 0;
    movie.movieMode = MOVIE_IDLE;
}

// Writes a recording's file and empties the movie; a playback just ends.
void FinishMovie() {
    if (movie.movieMode == MOVIE_RECORDING) {
        if (!movie.port2Used) {
            // One byte a frame: byte j becomes frame j's port-1 byte.
            int32_t frames = movie.inputLength / 2;
            for (int32_t j = 0; j < frames; ++j) movie.inputBuffer[j] = movie.inputBuffer[2 * j];
            movie.inputLength = frames;
        }
        uint8_t head[MOVIE_HEADER_SIZE];
        PutWord(head, static_cast<uint32_t>(cart::prgChecksum));
        head[4] = static_cast<uint8_t>(movie.port1Used);
        head[5] = static_cast<uint8_t>(movie.port2Used);
        PutWord(head + 6, static_cast<uint32_t>(Timing()));
        PutWord(head + 10, static_cast<uint32_t>(movie.stateLength));
        uint8_t inputLength[4];
        PutWord(inputLength, static_cast<uint32_t>(movie.inputLength));
        // A file that cannot be written loses the recording silently.
        machine::ReplaceFile(movie.moviePath,
                             {std::span<const uint8_t>(head), std::span<const uint8_t>(movie.stateBuffer, static_cast<size_t>(movie.stateLength)),
                              std::span<const uint8_t>(inputLength),
                              std::span<const uint8_t>(movie.inputBuffer, static_cast<size_t>(movie.inputLength))});
    }
    EmptyMovie();
}

}  // namespace

int32_t StartRecording(const std::string& path) {
    if (!machine::gameLoaded || path.size() >= MOVIE_PATH_SIZE || path.find('\0') != std::string::npos)
        return MOVIE_OPEN_FAILED;
    StopMovie();
    int32_t length = SaveState(movie.stateBuffer, 0);
    if (length < 0) return MOVIE_OPEN_FAILED;
    EmptyMovie();
    std::memcpy(movie.moviePath, path.data(), path.size());
    movie.stateLength = length;
    movie.movieMode = MOVIE_RECORDING;
    movieActive = true;
    return 0;
}

int32_t StartPlayback(const std::string& path) {
    if (!machine::gameLoaded) return MOVIE_OPEN_FAILED;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return MOVIE_OPEN_FAILED;
    // The sizes in the file are checked against the buffers before anything
    // is read into them, and against what the file holds.
    std::vector<uint8_t> state;
    std::vector<uint8_t> input;
    uint8_t head[MOVIE_HEADER_SIZE];
    uint8_t lengthBytes[4];
    int32_t result = 0;
    uint32_t timing = 0;
    size_t headRead = std::fread(head, 1, sizeof head, file);
    if (headRead < 4) {
        result = MOVIE_OPEN_FAILED;
    } else if (static_cast<int32_t>(GetWord(head)) != cart::prgChecksum) {
        result = MOVIE_OTHER_IMAGE;
    } else if (headRead < sizeof head) {
        result = MOVIE_OPEN_FAILED;
    } else {
        timing = GetWord(head + 6);
        uint32_t stateLength = GetWord(head + 10);
        if (timing > 1 || stateLength > MOVIE_STATE_CAPACITY) {
            result = MOVIE_OPEN_FAILED;
        } else {
            state.resize(stateLength);
            if (std::fread(state.data(), 1, stateLength, file) != stateLength ||
                std::fread(lengthBytes, 1, 4, file) != 4) {
                result = MOVIE_OPEN_FAILED;
            } else {
                uint32_t inputLength = GetWord(lengthBytes);
                if (inputLength > MOVIE_INPUT_CAPACITY) {
                    result = MOVIE_OPEN_FAILED;
                } else {
                    input.resize(inputLength);
                    if (std::fread(input.data(), 1, inputLength, file) != inputLength) result = MOVIE_OPEN_FAILED;
                }
            }
        }
    }
    std::fclose(file);
    if (result != 0) return result;

    // The snapshot is restored before anything else changes, so a refused
    // one leaves the machine, the timing and any running movie alone.
    if (state.empty() || LoadState(state.data(), state.size(), 0) < 0) return MOVIE_OPEN_FAILED;
    StopMovie();
    EmptyMovie();
    std::memcpy(movie.stateBuffer, state.data(), state.size());
    if (!input.empty()) std::memcpy(movie.inputBuffer, input.data(), input.size());
    movie.stateLength = static_cast<int32_t>(state.size());
    movie.inputLength = static_cast<int32_t>(input.size());
    movie.port1Used = head[4] != 0;
    movie.port2Used = head[5] != 0;
    Timing() = static_cast<int32_t>(timing);
    movie.movieMode = MOVIE_PLAYING;
    movieActive = true;
    return 0;
}

void RecordFrame(input::PadState port1, input::PadState port2) {
    movie.inputBuffer[movie.cursor++] = port1;
    movie.inputBuffer[movie.cursor++] = port2;
    movie.inputLength += 2;
    if (port1 != 0) movie.port1Used = 1;
    if (port2 != 0) movie.port2Used = 1;
    if (static_cast<size_t>(movie.inputLength) >= MOVIE_INPUT_CAPACITY) FinishMovie();
}

bool PlayFrame(input::PadState pads[2]) {
    // Never beyond the input: a movie without input (or a last frame without
    // its port-2 byte) gives no button held.
    auto next = [] {
        if (movie.playedCount >= movie.inputLength) return input::PadState{0};
        ++movie.playedCount;
        return movie.inputBuffer[movie.cursor++];
    };
    bool port2 = movie.port2Used != 0;
    pads[0] = next();
    pads[1] = port2 ? next() : 0;
    // The last frame is played; the next one comes from the players.
    if (movie.playedCount >= movie.inputLength) StopMovie();
    return port2;
}

void StopMovie() {
    if (movie.movieMode != MOVIE_IDLE) FinishMovie();
    movieActive = false;
}

int32_t PlayMovieCommand(const std::string& path) {
    int32_t result = StartPlayback(path);
    if (result == MOVIE_OTHER_IMAGE) host::ops.ShowMessage(OTHER_IMAGE_TEXT, MOVIE_ERROR_CAPTION);
    if (result == MOVIE_OPEN_FAILED) host::ops.ShowMessage(BAD_STATE_TEXT, BAD_STATE_CAPTION);
    // The colours as they stand either way: a started playback's restore
    // made them already.
    if (result != 0) video::RefreshPaletteColours();
    return result;
}

}  // namespace snapshots
