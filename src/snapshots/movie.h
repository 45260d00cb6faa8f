// Input movies: the two controllers' buttons frame by frame from a snapshot
// of the machine, recorded to a file and played back from one.
//
// The file, little-endian, without magic or version:
//      0  4  prgChecksum of the image it was recorded on (signed)
//      4  1  port1Used;  5: port2Used (0 or 1)
//      6  4  timing when written: 0 NTSC, 1 PAL
//     10  4  S, the snapshot's length
//     14  S  the snapshot, a save state
//   14+S  4  L, the input's length
//   18+S  L  the input: two bytes a frame (port 1, port 2) when port2Used is
//            1, otherwise one byte a frame (port 1)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "input/ports.h"
#include "snapshots/save_state.h"

namespace snapshots {

// Any state the machine saves fits (a board with 32 KB each of CHR RAM and
// PRG RAM has one of about 72 KB).
constexpr size_t MOVIE_STATE_CAPACITY = STATE_BUFFER_SIZE;
constexpr size_t MOVIE_INPUT_CAPACITY = 4194304;
constexpr size_t MOVIE_PATH_SIZE = 200;  // 199 characters and the terminator
constexpr size_t MOVIE_HEADER_SIZE = 14;

enum MovieMode : int32_t { MOVIE_IDLE = 0, MOVIE_PLAYING = 1, MOVIE_RECORDING = 2 };

constexpr int32_t MOVIE_OPEN_FAILED = -1;  // cannot be opened or read, or its contents are refused
constexpr int32_t MOVIE_OTHER_IMAGE = -2;  // recorded on another image

constexpr char OTHER_IMAGE_TEXT[] =
    "Ce film a \u00e9t\u00e9 enregistr\u00e9 avec une ROM diff\u00e9rente de celle que vous avez utilisez auparavant.";
constexpr char MOVIE_ERROR_CAPTION[] = "Erreur";

struct Movie {
    uint8_t stateBuffer[MOVIE_STATE_CAPACITY];
    uint8_t inputBuffer[MOVIE_INPUT_CAPACITY];
    uint32_t cursor;  // the next input byte to write or read
    char moviePath[MOVIE_PATH_SIZE];
    int32_t stateLength;
    int32_t inputLength;
    int32_t playedCount;
    int32_t port2Used;
    int32_t port1Used;
    int32_t movieMode;  // a MovieMode
};

// The one movie; idle when no movie exists.
extern Movie movie;
// Set while a movie records or plays, and after a recording filled its
// buffer until it is stopped; many commands are refused meanwhile.
extern bool movieActive;

// Begins recording from the machine as it is now (nothing is reset), to be
// written to `path` when it stops. 0, or -1 without a game or with a path of
// 200 characters or more.
int32_t StartRecording(const std::string& path);
// Reads and checks the file, takes its timing into the timing setting (the
// machine runs with it from then on) and restores its snapshot.
// 0 when playback has started; -2 when it was recorded on another image;
// -1 when it cannot be read, is shorter than its sizes say, its sizes exceed
// the buffers, its timing is not 0 or 1, or its snapshot is refused. Nothing
// changes unless it returns 0.
int32_t StartPlayback(const std::string& path);
// A movie is written with the timing setting as it is when it stops.
// A recorded frame: the two ports' buttons. A full buffer writes the file
// and ends the recording; movieActive stays set until StopMovie.
void RecordFrame(input::PadState port1, input::PadState port2);
// A played frame: pads[0] for port 1 and, when the movie carries port 2 (the
// result), pads[1]. After the last frame playback stops. A movie without
// input plays one frame with no button held.
bool PlayFrame(input::PadState pads[2]);
// Ends whatever movie exists (writing a recording's file).
void StopMovie();

// The commands: start playback and report a refusal in a message box; the
// palette colours are rebuilt either way, as after a state load.
int32_t PlayMovieCommand(const std::string& path);

}  // namespace snapshots
