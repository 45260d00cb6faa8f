// The sound ring: 16 segments, each one emulated frame's samples. A frame
// locks the segment the writer has reached, the synthesis fills it in four
// chunks, the frame releases it; the sound device plays the ring meanwhile,
// and the segment under its play cursor is the clock that paces emulation.
//
// Here the ring is plain memory and the lock hands out the segment's place in
// it. The device that plays the ring belongs to the program: it moves
// output.playPosition as it plays (the desktop program) or takes every
// released segment in turn (TakeReleasedSegment, the headless runner).
#pragma once
#include <cstdint>

#include "core/machine_state.h"

namespace sound {

constexpr uint32_t SEGMENT_COUNT = 16;
// The largest ring: PAL at 44100 Hz in stereo.
constexpr uint32_t MAX_RING_BYTES = 14112 * 4;

// The ring's layout for one timing and rate. Where a frame's share is not a
// whole number of samples, segment lengths alternate so that every group of
// four adds up exactly: segment s holds samples[s AND 3] sample frames, in
// four chunks of chunks[s AND 3][0..3].
struct RingLayout {
    uint32_t sampleRate;
    uint32_t samples[4];
    uint32_t chunks[4][4];
};

// The layout of `timing` at `sampleRate`; nullptr for a rate other than
// 11025, 22050 and 44100 Hz.
const RingLayout* FindRingLayout(machine::Timing timing, uint32_t sampleRate);
// Sample frames in segment `segment` (0-15).
uint32_t SegmentSamples(const RingLayout& layout, uint32_t segment);
// Sample frames before segment `segment` (0-15).
uint32_t SegmentStart(const RingLayout& layout, uint32_t segment);
// Sample frames in the whole ring.
uint32_t RingSamples(const RingLayout& layout);
// The segment (0-15) holding byte `position` of a ring of `sampleFrameBytes`
// bytes per sample frame; positions past the ring's end wrap around it.
uint32_t SegmentAt(const RingLayout& layout, uint32_t sampleFrameBytes, uint32_t position);

struct SoundOutput {
    uint32_t ringExists;        // 1 after a successful CreateSoundOutput
    uint32_t soundReady;        // 0: frames lock nothing
    uint32_t sampleRate;        // the ring's format, fixed at creation
    uint32_t sampleFrameBytes;  // 4 in stereo, 2 in mono
    uint32_t ringBytes;
    // The next segment to fill: soundLead at creation, +1 per locked frame,
    // reduced to 0-15 by the next BeginSoundFrame. The main loop reads it.
    uint32_t writeSegment;
    // The running frame's segment, and the sample frames of its four chunks.
    uint32_t segmentOffset;
    uint32_t segmentBytes;
    uint32_t chunkSamples[4];
    uint8_t* frameRegion;       // the locked segment, null when none is locked
    uint32_t playPosition;      // the device's play cursor, a byte offset in the ring
    // The segment the last frame released, until a device takes it.
    uint32_t releasedOffset;
    uint32_t releasedBytes;
};

extern SoundOutput output;
extern uint8_t ring[MAX_RING_BYTES];

// Makes a silent ring for the settings' timing, sampleRate and stereo, puts
// the writer soundLead segments ahead of the player at 0, and runs
// ResetSound. 0, or -1 for a rate without a layout (no ring then).
int32_t CreateSoundOutput();
// Drops the ring: frames lock nothing and AudioSegment answers -1.
void ReleaseSoundOutput();
// Fills the whole ring with silence (sound switched off).
void ClearSoundBuffer();
// The frame's segment, its chunk sizes and its lock. Without a ring, or
// while the output is not ready, no region is locked and writeSegment stays.
void BeginSoundFrame(machine::Timing timing);
// Releases what BeginSoundFrame locked.
void EndSoundFrame();
// The segment (0-15) the running or last frame fills or filled, or
// NO_SEGMENT when it locked none (its synthesis then wrote nothing).
constexpr uint32_t NO_SEGMENT = 0xFF;
uint32_t FrameSegment();
// A frame run again or ahead: its chunks are sized as in `segment` of the
// ring's layout (NO_SEGMENT: none locked) and written to a scratch region
// that nothing plays; EndSoundFrame then releases nothing.
void BeginScratchFrame(machine::Timing timing, uint32_t segment);
// The next segment of the ring without a frame (going back in a game): it
// fades from the sample before it to silence, so that the sound stops
// without a click; after the first such segment it is silent. Locked and
// released as a frame's would be.
void ReleaseFadingSegment(machine::Timing timing);
// The segment (0-15) under the play cursor; -1 without a ring, 0 for a rate
// without a layout.
int32_t AudioSegment(machine::Timing timing);
// For an output that plays everything in order: the segment the last frame
// released (its bytes in the ring at *data), once; 0 when none is new.
uint32_t TakeReleasedSegment(const uint8_t** data);

}  // namespace sound
