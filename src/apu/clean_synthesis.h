// Clean synthesis, the default: the five channels with every level change at
// its exact time within the chunk, rendered band-limited, then a DC-blocking
// high-pass, so that the unipolar channels do not push the output to one
// side.
//
// Each change of a channel's level is a step. A step at a fractional time is
// written into a buffer of level differences as a short row of a table (the
// differences of a windowed-sinc step sampled at that fraction); the output
// sums the differences through a leaky integrator, which is the integration
// and the one-pole high-pass in one. The squares and the triangle run at the
// console's pitch, the clock over 16 x (timer + 1) and 32 x (timer + 1), with
// the clock of the timing in use; the noise and the sample channel keep
// their period tables. Levels, stereo sides and silencing rules are those of
// the original synthesis (synthesis.h).
//
// Only the channel records are machine state: the pending differences, the
// filter memory and the levels the mixer last heard belong to this process
// and are never stored. They start from silence with a new sound output, a
// change of format or after a stretch made otherwise (original synthesis,
// sound switched off, no output). When the records change all at once (a
// reset, a state loaded), the output glides to the new levels instead of
// stepping, so it never moves further from one sample to the next than the
// notes themselves make it.
#pragma once
#include <cstdint>

#include "apu/chip_sound.h"

namespace apu {

// The PAL console's CPU clock; the squares and the triangle count in it in
// PAL timing.
constexpr uint32_t PAL_CPU_CLOCK_HZ = 1662607;
// The DC-blocking high-pass's cutoff.
constexpr double DC_BLOCK_HZ = 20.0;
// After ResetSound (a reset, a state loaded) the channels' levels may jump:
// the output glides from where it was to where the new levels put it, over
// this time constant, instead of stepping.
constexpr double REJOIN_SECONDS = 0.1;
// The band-limited step: taps per step and fractional positions per sample.
constexpr int STEP_WIDTH = 16;
constexpr int STEP_PHASES = 256;
// The largest chunk, in sample frames (PAL at 44100 Hz has 221).
constexpr uint32_t MAX_CHUNK_FRAMES = 224;

// Fills `frames` sample frames at `destination` (stereo or mono by the
// settings) with the five channels, advancing their records as the original
// generators do (phases, level states, steps, table position, sample bytes,
// status bits and the sample channel's interrupt), and with the board's
// `chip` if it has one, run for `chipCycles`.
void SynthesizeCleanChunk(uint8_t* destination, uint32_t frames, const SoundChip& chip = {},
                          uint32_t chipCycles = 0);
// The mixer's pending differences, filter memory and heard levels back to
// silence.
void ForgetCleanSynthesis();
// The channel records changed all at once (ResetSound): the next chunk takes
// their levels as they are and glides the output there.
void RejoinCleanSynthesis();
// The output was silenced from outside (going back in a game): the next
// chunk starts from silence and glides to the channels' levels as they are.
void RejoinCleanSynthesisFromSilence();
// Running ahead: the mixer as it stands is kept, then put back, so that the
// frames run ahead and taken back leave the sound as they found it.
void HoldCleanSynthesis();
void ResumeHeldCleanSynthesis();

// The chunk is built twice: for the baseline x86-64 instruction set and for
// AVX2 with fused multiply-add, used while host::UseWideVectors(). The two
// differ only in the last bit of some sums.

// Row `phase` (0 to STEP_PHASES - 1) of the band-limited step: the
// differences that a unit step at `phase` / STEP_PHASES of a sample writes
// into the STEP_WIDTH samples after its own. Each row sums to 1.
const float* StepRow(int phase);

}  // namespace apu
