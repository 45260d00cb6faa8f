// The sound registers as the CPU sees them, the channel state they set and
// the quarter-frame clocks: lengths, envelopes, sweeps and linear counters.
#include "apu/registers.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apu/synthesis.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "sound/stream.h"
#include "support/machine_fixture.h"
#include "support/sound_fixture.h"

namespace {

using apu::soundStatus;

class SoundRegisters : public testing_support::SoundTest {};

void Write(uint32_t reg, uint8_t value) { testing_support::WriteSound(reg, value); }

// One frame of the sound unit: its four chunks (with the frame's segment
// locked when a sound output exists).
void RunSoundFrame() {
    sound::BeginSoundFrame(machine::NTSC);
    for (int chunk = 0; chunk < 4; ++chunk) apu::SynthesizeChunk();
    sound::EndSoundFrame();
}

// The four tone channels with the register writes that start a note on
// each (constant volume 15, length halt off) and the status bit they own.
struct ToneChannel {
    const char* name;
    uint8_t bit;
    uint32_t controlRegister;
    uint8_t control;
    uint32_t timerLowRegister;
    uint32_t lengthRegister;  // takes the length index in bits 7-3, timer bits 10-8 in bits 2-0
    uint8_t* lengthCounter;
};
std::vector<ToneChannel> ToneChannels() {
    return {
        {"square 1", 0x01, 0, 0x9F, 2, 3, &apu::square1.lengthCounter},
        {"square 2", 0x02, 4, 0x9F, 6, 7, &apu::square2.lengthCounter},
        // Linear counter counting from 127: it outlasts every length used here.
        {"triangle", 0x04, 8, 0x7F, 10, 11, &apu::triangle.lengthCounter},
        {"noise", 0x08, 12, 0x1F, 14, 15, &apu::noise.lengthCounter},
    };
}
void StartNote(const ToneChannel& c, uint8_t lengthIndex) {
    Write(c.controlRegister, c.control);
    Write(c.timerLowRegister, 0x80);
    Write(c.lengthRegister, static_cast<uint8_t>(lengthIndex << 3 | 1));
}

TEST_F(SoundRegisters, StatusReadsBackTheLastWriteThroughTheAddressSpace) {
    cpu::CpuWrite(0x4015, 0x0F);
    EXPECT_EQ(cpu::CpuRead(0x4015), 0x0F);
    // Bits 5 and 6 keep what was written; the other registers read as $40.
    cpu::CpuWrite(0x4015, 0x60);
    EXPECT_EQ(cpu::CpuRead(0x4015), 0x60);
    EXPECT_EQ(cpu::CpuRead(0x4000), 0x40);
    // A length load through $4003 shows in the status.
    cpu::CpuWrite(0x4015, 0x01);
    cpu::CpuWrite(0x4003, 0x08);
    EXPECT_EQ(cpu::CpuRead(0x4015), 0x01);
    EXPECT_EQ(apu::square1.lengthCounter, 127);
}

TEST_F(SoundRegisters, EnablingLoadsNothingAndNothingSoundsWithoutLengths) {
    sound::CreateSoundOutput();
    Write(0, 0x9F);
    Write(2, 0xFE);
    Write(8, 0xFF);
    Write(10, 0x80);
    Write(12, 0x1F);
    Write(21, 0x0F);
    EXPECT_EQ(apu::ReadSoundStatus(), 0x0F);
    for (const ToneChannel& c : ToneChannels()) EXPECT_EQ(*c.lengthCounter, 0) << c.name;
    sound::BeginSoundFrame(machine::NTSC);
    uint8_t* region = sound::output.frameRegion;
    ASSERT_NE(region, nullptr);
    std::memset(region, 0x5A, sound::output.segmentBytes);
    for (int chunk = 0; chunk < 4; ++chunk) apu::SynthesizeChunk();
    sound::EndSoundFrame();
    for (uint32_t i = 0; i < sound::output.segmentBytes; ++i) ASSERT_EQ(region[i], 0) << "byte " << i;
}

TEST_F(SoundRegisters, LengthLoadsNeedTheChannelEnabled) {
    for (const ToneChannel& c : ToneChannels()) {
        Write(21, 0x0F & ~c.bit);
        StartNote(c, 1);
        EXPECT_EQ(*c.lengthCounter, 0) << c.name;
        EXPECT_EQ(apu::ReadSoundStatus() & c.bit, 0) << c.name;
        Write(21, 0x0F);
        StartNote(c, 1);
        EXPECT_EQ(*c.lengthCounter, 127) << c.name;
        EXPECT_EQ(apu::ReadSoundStatus() & c.bit, c.bit) << c.name;
        // Clearing the bit silences the channel at once.
        Write(21, 0x0F & ~c.bit);
        EXPECT_EQ(*c.lengthCounter, 0) << c.name;
    }
}

TEST_F(SoundRegisters, LengthTableEntryFourIsNineteen) {
    Write(21, 0x01);
    for (uint8_t value = 0x20; value <= 0x27; ++value) {
        Write(3, value);
        EXPECT_EQ(apu::square1.lengthCounter, 19);
        EXPECT_EQ(apu::square1.timer >> 8, value & 7);
    }
}

// Lengths count frames: the status bit clears during the frame in which the
// count runs out, with sound on or off, with or without a sound output.
TEST_F(SoundRegisters, StatusBitsClearAsLengthsRunOut) {
    struct Mode {
        const char* name;
        bool output;
        int32_t soundEnabled;
    };
    const Mode modes[] = {{"sound on", true, 1}, {"sound off", true, 0}, {"no output", false, 1}};
    struct Length {
        uint8_t index;
        int frames;
    };
    const Length lengths[] = {{3, 1}, {4, 19}, {14, 13}};
    for (const Mode& mode : modes) {
        for (const ToneChannel& c : ToneChannels()) {
            for (const Length& length : lengths) {
                testing_support::ResetMachine();
                apu::soundSettings.soundEnabled = mode.soundEnabled;
                if (mode.output) {
                    sound::CreateSoundOutput();
                } else {
                    apu::ResetSound();
                }
                Write(21, 0x0F);
                StartNote(c, length.index);
                const std::string what = std::string(mode.name) + ", " + c.name + ", " + std::to_string(length.frames);
                for (int frame = 1; frame < length.frames; ++frame) RunSoundFrame();
                EXPECT_EQ(apu::ReadSoundStatus(), 0x0F) << what;
                RunSoundFrame();
                EXPECT_EQ(apu::ReadSoundStatus(), 0x0F & ~c.bit) << what;
                EXPECT_EQ(*c.lengthCounter, 0) << what;
            }
        }
    }
}

// Halt (or the triangle's control bit) keeps the length where it is.
TEST_F(SoundRegisters, HaltedLengthsDoNotCount) {
    Write(21, 0x0F);
    Write(0, 0x3F);
    Write(2, 0x80);
    Write(3, 0x18);  // one frame
    Write(8, 0x81);
    Write(10, 0x80);
    Write(11, 0x18);
    Write(12, 0x3F);
    Write(15, 0x18);
    for (int frame = 0; frame < 10; ++frame) RunSoundFrame();
    EXPECT_EQ(apu::ReadSoundStatus(), 0x0F);
    EXPECT_EQ(apu::square1.lengthCounter, 1);
    EXPECT_EQ(apu::triangle.lengthCounter, 1);
    EXPECT_EQ(apu::noise.lengthCounter, 1);
}

// A square's envelope falls by one every period + 1 clocks and, with halt
// set, loops from 0 back to 15; the noise envelope falls every
// max(period, 1) clocks and stops at 0.
TEST_F(SoundRegisters, EnvelopesFallThroughTheClocks) {
    struct Case {
        bool noise;
        uint8_t period;
        bool halt;
        int clocksPerStep;
    };
    const Case cases[] = {
        {false, 0, false, 1}, {false, 3, false, 4}, {false, 15, false, 16}, {false, 2, true, 3},
        {true, 0, false, 1},  {true, 1, false, 1},  {true, 4, false, 4},    {true, 15, true, 15},
    };
    for (const Case& c : cases) {
        testing_support::ResetMachine();
        apu::ResetSound();
        Write(21, 0x0F);
        const uint8_t control = static_cast<uint8_t>(c.period | (c.halt ? 0x20 : 0));
        Write(c.noise ? 12 : 0, control);
        Write(c.noise ? 15 : 3, 0x08);  // envelope volume 15, length 127 frames
        const uint8_t& volume = c.noise ? apu::noise.envelopeVolume : apu::square1.envelopeVolume;
        const std::string what = std::string(c.noise ? "noise" : "square") + " period " + std::to_string(c.period);
        int expected = 15;
        for (int clock = 1; clock <= 20 * c.clocksPerStep; ++clock) {
            if (c.noise) {
                apu::ClockNoise(0xF7);
            } else {
                apu::ClockSquare(apu::square1, 0xFE);
            }
            if (clock % c.clocksPerStep == 0) {
                if (expected > 0) {
                    --expected;
                } else if (c.halt && !c.noise) {
                    expected = 15;
                }
            }
            ASSERT_EQ(volume, expected) << what << ", clock " << clock;
        }
    }
}

TEST_F(SoundRegisters, ConstantVolumeHoldsTheEnvelope) {
    Write(21, 0x01);
    Write(0, 0x10);
    Write(3, 0x08);
    for (int clock = 0; clock < 40; ++clock) apu::ClockSquare(apu::square1, 0xFE);
    EXPECT_EQ(apu::square1.envelopeVolume, 15);
}

// Sweeps run on every other clock (half frames) once the divider passes the
// period; a result above 2047 or below 1 << shift mutes the channel.
TEST_F(SoundRegisters, SweepsMoveTheTimerAndMute) {
    struct Case {
        uint32_t lengthRegister;
        uint8_t sweep;        // $4001 / $4005
        uint16_t timer;
        uint16_t afterFirst;  // after the first sweep clock
        bool muted;
    };
    const Case cases[] = {
        {3, 0x81, 0x700, 0x0A80, true},  // up by half, past 2047: kept, and muted
        {3, 0x8B, 7, 7, true},           // down by 7 >> 3 = 0: 7 < 8 mutes
        {3, 0x89, 0x400, 0x200, false},  // down by half
        {7, 0x89, 0x400, 0x200, false},  // square 2 subtracts the same way
        {3, 0x82, 0x100, 0x140, false},  // up by a quarter
    };
    for (const Case& c : cases) {
        testing_support::ResetMachine();
        apu::ResetSound();
        apu::SquareChannel& square = c.lengthRegister == 3 ? apu::square1 : apu::square2;
        const uint8_t bit = c.lengthRegister == 3 ? 0x01 : 0x02;
        const uint8_t mask = static_cast<uint8_t>(~bit);
        Write(21, 0x03);
        Write(c.lengthRegister - 3, 0x1F);
        Write(c.lengthRegister - 2, c.sweep);
        Write(c.lengthRegister - 1, static_cast<uint8_t>(c.timer));
        Write(c.lengthRegister, static_cast<uint8_t>(0x08 | (c.timer >> 8)));
        // Sweep period 0: clock 1 (odd quarter count) passes the divider.
        apu::ClockSquare(square, mask);
        EXPECT_EQ(square.timer, c.timer) << c.timer;
        apu::ClockSquare(square, mask);
        EXPECT_EQ(square.timer, c.afterFirst) << c.timer;
        EXPECT_EQ((apu::ReadSoundStatus() & bit) == 0, c.muted) << c.timer;
    }
}

TEST_F(SoundRegisters, SweepPeriodAndShiftZero) {
    Write(21, 0x01);
    Write(0, 0x3F);  // halted: the length lasts
    Write(1, 0xA1);  // period 2, shift 1, up
    Write(2, 0x00);
    Write(3, 0x09);  // timer $100
    std::vector<uint16_t> timers;
    for (int clock = 0; clock < 12; ++clock) {
        apu::ClockSquare(apu::square1, 0xFE);
        timers.push_back(apu::square1.timer);
    }
    // Sweep clocks are clocks 2, 4, 6, ...; the divider passes 2 on every third.
    const std::vector<uint16_t> expected = {0x100, 0x100, 0x100, 0x100, 0x100, 0x180,
                                            0x180, 0x180, 0x180, 0x180, 0x180, 0x240};
    EXPECT_EQ(timers, expected);
    // With shift 0 nothing changes, however long the sweep runs.
    Write(1, 0x80);
    for (int clock = 0; clock < 600; ++clock) apu::ClockSquare(apu::square1, 0xFE);
    EXPECT_EQ(apu::square1.timer, 0x240);
    EXPECT_EQ(apu::ReadSoundStatus() & 1, 1);
}

// A silent square's clock stands still unless halt is set: then its
// envelope loops and its sweep runs though the length is 0.
TEST_F(SoundRegisters, HaltKeepsASilentSquareClocking) {
    for (bool halt : {false, true}) {
        testing_support::ResetMachine();
        apu::ResetSound();
        Write(21, 0x00);
        Write(0, halt ? 0x20 : 0x00);
        Write(1, 0x81);
        Write(2, 0x00);
        Write(3, 0x01);  // timer $100; channel disabled, so no length
        apu::square1.envelopeVolume = 3;
        for (int clock = 0; clock < 8; ++clock) apu::ClockSquare(apu::square1, 0xFE);
        EXPECT_EQ(apu::square1.envelopeVolume, halt ? 11 : 3) << halt;
        EXPECT_EQ(apu::square1.timer, halt ? 0x100 + 0x80 + 0xC0 + 0x120 + 0x1B0 : 0x100) << halt;
    }
}

TEST_F(SoundRegisters, LinearCounterCountsQuarterFrames) {
    Write(21, 0x04);
    Write(8, 0x05);  // counting, reload 5
    Write(10, 0x80);
    Write(11, 0x08);  // length 127, linear counter 5
    EXPECT_EQ(apu::triangle.linearCounter, 5);
    for (int expected : {4, 3, 2, 1, 0, 0, 0}) {
        apu::ClockTriangle(0xFB);
        EXPECT_EQ(apu::triangle.linearCounter, expected);
    }
    // Stopped by the linear counter, the length no longer counts either.
    const uint8_t length = apu::triangle.lengthCounter;
    for (int clock = 0; clock < 16; ++clock) apu::ClockTriangle(0xFB);
    EXPECT_EQ(apu::triangle.lengthCounter, length);
    // A reload needs a nonzero reload value and counting on.
    Write(11, 0x08);
    EXPECT_EQ(apu::triangle.linearCounter, 5);
    Write(8, 0x85);
    apu::triangle.linearCounter = 0;
    Write(11, 0x08);
    EXPECT_EQ(apu::triangle.linearCounter, 0);
}

TEST_F(SoundRegisters, TriangleControlAndReload) {
    // $4008 = $80: control set, reload 0: the clock never runs.
    Write(21, 0x04);
    Write(8, 0x80);
    Write(10, 0x80);
    Write(11, 0x18);
    for (int clock = 0; clock < 8; ++clock) apu::ClockTriangle(0xFB);
    EXPECT_EQ(apu::triangle.quarterCount, 0u);
    // $4008 = $81: plays without counting while its length lasts (halted).
    Write(8, 0x81);
    for (int clock = 0; clock < 8; ++clock) apu::ClockTriangle(0xFB);
    EXPECT_EQ(apu::triangle.linearCounter, 0);
    EXPECT_EQ(apu::triangle.lengthCounter, 1);
    EXPECT_EQ(apu::ReadSoundStatus() & 0x04, 0x04);
    // Disabling clears the linear counter and its counting.
    Write(8, 0x05);
    Write(11, 0x18);
    Write(21, 0x00);
    EXPECT_EQ(apu::triangle.linearCounter, 0);
    EXPECT_EQ(apu::triangle.linearCounting, 0u);
}

TEST_F(SoundRegisters, SampleChannelRegisters) {
    struct EndMode {
        uint8_t value;
        uint32_t mode;
        uint16_t rate;
    };
    const EndMode modes[] = {{0x00, apu::DMC_ONE_SHOT, 3424}, {0x4F, apu::DMC_LOOP, 432},
                             {0x80, apu::DMC_INTERRUPT, 3424}, {0xC0, apu::DMC_LOOP, 3424},
                             {0x87, apu::DMC_INTERRUPT, 1712}};
    for (const EndMode& m : modes) {
        Write(16, m.value);
        EXPECT_EQ(apu::dmc.endMode, m.mode) << int{m.value};
        EXPECT_EQ(apu::dmc.rate, m.rate) << int{m.value};
    }
    // $4012 fetches the first byte at once through the PRG mapping; the
    // address stays on it.
    cpu::PrgBankTable[0xD] = 0x10000;
    cpu::PrgMemory[0xD040 - 0x8000 + 0x10000] = 0xA5;
    apu::dmc.bitCount = 3;
    Write(18, 0x41);
    EXPECT_EQ(apu::dmc.start, 0x1040);
    EXPECT_EQ(apu::dmc.address, 0x1040);
    EXPECT_EQ(apu::dmc.shiftRegister, 0xA5);
    EXPECT_EQ(apu::dmc.bitCount, 3);
    Write(19, 0xFF);
    EXPECT_EQ(apu::dmc.length, 0xFF1);
    EXPECT_EQ(apu::dmc.remaining, 0xFF1);
}

TEST_F(SoundRegisters, UnusedIndexesChangeNothing) {
    Write(21, 0x1F);
    Write(0, 0x9F);
    Write(3, 0x08);
    auto snapshot = [] {
        std::vector<uint8_t> bytes;
        auto add = [&bytes](const void* record, size_t size) {
            const uint8_t* p = static_cast<const uint8_t*>(record);
            bytes.insert(bytes.end(), p, p + size);
        };
        add(&apu::square1, sizeof apu::square1);
        add(&apu::square2, sizeof apu::square2);
        add(&apu::triangle, sizeof apu::triangle);
        add(&apu::noise, sizeof apu::noise);
        add(&apu::dmc, sizeof apu::dmc);
        bytes.push_back(apu::soundStatus);
        return bytes;
    };
    const std::vector<uint8_t> before = snapshot();
    for (uint32_t reg : {9u, 13u, 17u, 20u, 22u, 23u, 31u, 0xFFFFFFFFu}) Write(reg, 0xFF);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SoundRegisters, ResetSoundReconfiguresAndKeepsTheRest) {
    Write(21, 0x1F);
    Write(2, 0x55);
    Write(3, 0x0A);
    Write(19, 0x10);
    apu::dmc.dac = 40;
    apu::triangle.stepDirection = 0xFF;
    apu::soundSettings.sampleRate = 22050;
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    for (const apu::SquareChannel* c : {&apu::square1, &apu::square2}) {
        EXPECT_EQ(c->sampleRate, 22050u);
        EXPECT_EQ(c->stereo, 0u);
    }
    EXPECT_EQ(apu::square1.mixMode, 0u);
    EXPECT_EQ(apu::square1.side, 0u);
    EXPECT_EQ(apu::square2.mixMode, 1u);
    EXPECT_EQ(apu::square2.side, 1u);
    EXPECT_EQ(apu::triangle.sampleRate, 22050u);
    EXPECT_EQ(apu::triangle.stepDirection, 1);
    EXPECT_EQ(apu::noise.sampleRate, 22050u);
    EXPECT_EQ(apu::dmc.sampleRate, 22050u);
    EXPECT_EQ(apu::dmc.length, 0);
    EXPECT_EQ(apu::dmc.remaining, 0);
    EXPECT_EQ(apu::dmc.dac, 0);
    // Timers, lengths and the status stay.
    EXPECT_EQ(apu::square1.timer, 0x255);
    EXPECT_EQ(apu::square1.lengthCounter, 127);
    EXPECT_EQ(apu::ReadSoundStatus(), 0x1F);
}

TEST_F(SoundRegisters, SilenceAndStop) {
    Write(21, 0x1F);
    Write(0, 0x3F);
    Write(4, 0x3F);
    Write(8, 0xFF);
    Write(12, 0x3F);
    for (uint32_t reg : {3u, 7u, 11u, 15u}) Write(reg, 0x08);
    Write(19, 0x10);
    apu::SilenceChannels();
    for (const ToneChannel& c : ToneChannels()) EXPECT_EQ(*c.lengthCounter, 0) << c.name;
    EXPECT_EQ(apu::square1.halt, 0u);
    EXPECT_EQ(apu::square2.halt, 0u);
    EXPECT_EQ(apu::noise.halt, 0u);
    EXPECT_EQ(apu::triangle.control, 0);
    EXPECT_EQ(apu::dmc.remaining, 0x101);
    apu::StopSampleChannel();
    EXPECT_EQ(apu::dmc.remaining, 0);
    EXPECT_EQ(apu::dmc.length, 0);
    // The status survives both.
    EXPECT_EQ(apu::ReadSoundStatus(), 0x1F);
}

}  // namespace
