// Sample synthesis: each channel's waveform and levels, stereo placement and
// mixing, the fades, the sample channel's end modes, the noise table, and
// channel state read back from a save state that nothing may trust.
#include "apu/synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apu/registers.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "sound/stream.h"
#include "support/machine_fixture.h"
#include "support/sound_fixture.h"

namespace {

// A fresh machine with the original synthesis chosen.
void ResetOriginal() {
    testing_support::ResetMachine();
    apu::soundSettings.originalSynthesis = 1;
}

// These tests hold the original synthesis to its rules sample by sample.
class Synthesis : public testing_support::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        apu::soundSettings.originalSynthesis = 1;
    }
};

void Write(uint32_t reg, uint8_t value) { testing_support::WriteSound(reg, value); }

int16_t Mono(const std::vector<uint8_t>& buffer, size_t frame) {
    int16_t value;
    std::memcpy(&value, buffer.data() + 2 * frame, 2);
    return value;
}
uint32_t Word(const std::vector<uint8_t>& buffer, size_t frame) {
    uint32_t value;
    std::memcpy(&value, buffer.data() + 4 * frame, 4);
    return value;
}
int16_t Left(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
int16_t Right(uint32_t word) { return static_cast<int16_t>(word >> 16); }

// A note on each channel, started through its registers.
void StartSquare1() {
    Write(21, apu::soundStatus | 0x01);
    Write(0, 0xBF);  // duty 2, constant volume 15, halted
    Write(2, 0xFE);
    Write(3, 0x08);  // timer 254
}
void StartSquare2() {
    Write(21, apu::soundStatus | 0x02);
    Write(4, 0x7F);  // duty 1, constant volume 15
    Write(6, 0x52);
    Write(7, 0x09);  // timer $152
}
void StartTriangle() {
    Write(21, apu::soundStatus | 0x04);
    Write(8, 0x81);  // control set, reload 1: plays while its length lasts
    Write(10, 0x80);
    Write(11, 0x08);
}
void StartNoise() {
    Write(21, apu::soundStatus | 0x08);
    Write(12, 0x3F);
    Write(14, 0x04);
    Write(15, 0x08);
}
// A looping sample of $AA bytes: the DAC steps up and down by one.
void StartDmc() {
    std::memset(cpu::PrgMemory + 0x4000, 0xAA, 0x4000);
    Write(16, 0x4F);
    Write(18, 0x00);
    Write(19, 0x01);
    apu::dmc.dac = 32;
    Write(21, apu::soundStatus | 0x10);
}

// Runs one frame's four chunks into the ring and returns the frame's samples.
std::vector<uint8_t> SynthesizeFrame() {
    sound::BeginSoundFrame(machine::NTSC);
    for (int chunk = 0; chunk < 4; ++chunk) apu::SynthesizeChunk();
    sound::EndSoundFrame();
    const uint8_t* data = nullptr;
    uint32_t bytes = sound::TakeReleasedSegment(&data);
    return std::vector<uint8_t>(data, data + bytes);
}

TEST_F(Synthesis, SquareAtTimer254) {
    struct Case {
        uint32_t duty;
        float half0;
        float half1;
    };
    const Case cases[] = {{0, 12.517f, 87.620f}, {1, 25.034f, 75.103f}, {2, 50.0685f, 50.0685f}, {3, 75.103f, 25.034f}};
    for (const Case& c : cases) {
        apu::SquareWave wave = apu::SquareWaveOf(44100, 254, c.duty);
        EXPECT_NEAR(wave.frequency, 440.39667f, 1e-4f);
        EXPECT_NEAR(wave.cycle, 100.137f, 1e-3f);
        EXPECT_NEAR(wave.half[0], c.half0, 1e-3f) << c.duty;
        EXPECT_NEAR(wave.half[1], c.half1, 1e-3f) << c.duty;
    }
}

// Volume 15 plays +1920 and -1921 (the 16-bit complement), in half-cycles of
// 50 or 51 samples that average 50.0685.
TEST_F(Synthesis, SquareLevelsAndHalfCycles) {
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    StartSquare1();
    Write(0, 0xBF);
    const uint32_t frames = 50000;
    std::vector<uint8_t> buffer(2 * frames, 0x77);
    apu::GenerateSquare(apu::square1, buffer.data(), 2 * frames, 0x01);
    std::vector<int> runs;
    int run = 1;
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t value = Mono(buffer, i);
        ASSERT_TRUE(value == 1920 || value == -1921) << i << ": " << value;
        if (i > 0 && value == Mono(buffer, i - 1)) {
            ++run;
        } else if (i > 0) {
            runs.push_back(run);
            run = 1;
        }
    }
    // The first run is the one sample played before the phase (0) ran out.
    ASSERT_GT(runs.size(), 900u);
    EXPECT_EQ(runs[0], 1);
    double total = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_TRUE(runs[i] == 50 || runs[i] == 51) << i << ": " << runs[i];
        total += runs[i];
    }
    EXPECT_NEAR(total / static_cast<double>(runs.size() - 1), 50.0685, 0.01);
}

TEST_F(Synthesis, SilentSquares) {
    struct Case {
        const char* name;
        void (*silence)();
    };
    const Case cases[] = {
        {"volume 0", [] { Write(0, 0xB0); Write(4, 0xB0); }},
        {"timer 0", [] { Write(2, 0); Write(3, 0x08); Write(6, 0); Write(7, 0x08); }},
        {"length 0", [] { Write(21, 0x00); Write(21, 0x03); }},
        {"status bit clear", [] { apu::soundStatus = 0; }},
        {"envelope at 0", [] { Write(0, 0xA0); Write(4, 0xA0); apu::square1.envelopeVolume = 0; apu::square2.envelopeVolume = 0; }},
    };
    for (const Case& c : cases) {
        ResetOriginal();
        apu::ResetSound();
        StartSquare1();
        StartSquare2();
        c.silence();
        apu::square1.phase = apu::square2.phase = 7.5f;
        std::vector<uint8_t> buffer(4 * 200, 0x77);
        apu::GenerateSquare(apu::square1, buffer.data(), static_cast<uint32_t>(buffer.size()), 0x01);
        for (uint8_t byte : buffer) ASSERT_EQ(byte, 0) << c.name << ": square 1 writes zeros";
        std::memset(buffer.data(), 0x77, buffer.size());
        apu::GenerateSquare(apu::square2, buffer.data(), static_cast<uint32_t>(buffer.size()), 0x02);
        for (uint8_t byte : buffer) ASSERT_EQ(byte, 0x77) << c.name << ": square 2 adds nothing";
        // Phase and level state stay frozen.
        EXPECT_EQ(apu::square1.phase, 7.5f) << c.name;
        EXPECT_EQ(apu::square2.phase, 7.5f) << c.name;
        EXPECT_EQ(apu::square1.levelState, 0u) << c.name;
    }
}

// In stereo, square 1 is heard on the left only, square 2 on the right
// only, triangle and DMC identically on both sides, the noise with different
// values on the two sides.
TEST_F(Synthesis, StereoPlacement) {
    enum Placement { LEFT, RIGHT, SAME, DIFFERENT };
    struct Case {
        const char* name;
        void (*start)();
        Placement placement;
    };
    const Case cases[] = {
        {"square 1", StartSquare1, LEFT}, {"square 2", StartSquare2, RIGHT}, {"triangle", StartTriangle, SAME},
        {"noise", StartNoise, DIFFERENT}, {"DMC", StartDmc, SAME},
    };
    for (const Case& c : cases) {
        ResetOriginal();
        sound::CreateSoundOutput();
        c.start();
        std::vector<uint8_t> frame = SynthesizeFrame();
        ASSERT_EQ(frame.size(), 735u * 4);
        bool leftHeard = false, rightHeard = false, differ = false;
        for (size_t i = 0; i < 735; ++i) {
            const uint32_t word = Word(frame, i);
            leftHeard |= Left(word) != 0;
            rightHeard |= Right(word) != 0;
            differ |= Left(word) != Right(word);
            if (c.placement == LEFT) {
                ASSERT_EQ(Right(word), 0) << c.name << " " << i;
            }
            if (c.placement == RIGHT) {
                ASSERT_EQ(Left(word), 0) << c.name << " " << i;
            }
            if (c.placement == SAME) {
                ASSERT_EQ(Left(word), Right(word)) << c.name << " " << i;
            }
        }
        EXPECT_EQ(leftHeard, c.placement != RIGHT) << c.name;
        EXPECT_EQ(rightHeard, c.placement != LEFT) << c.name;
        EXPECT_EQ(differ, c.placement != SAME) << c.name;
    }
}

// Channels add whole words with wrap-around: in stereo a carry out of the
// left half adds 1 to the right half; in mono the 16-bit sum wraps.
TEST_F(Synthesis, MixingWrapsAround) {
    StartSquare1();
    StartTriangle();
    apu::square1.levelState = 1;  // -1921 on the left
    apu::square1.phase = 1000.0f;
    apu::triangle.stepValue = 16;  // 4096 on both sides
    apu::triangle.sample = 4096;
    apu::triangle.packed = 0x10001000;
    apu::triangle.phase = 1000.0f;
    std::vector<uint8_t> buffer(4 * 10);
    apu::GenerateSquare(apu::square1, buffer.data(), 40, 0x01);
    apu::GenerateTriangle(buffer.data(), 40);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(Left(Word(buffer, i)), 4096 - 1921);
        EXPECT_EQ(Right(Word(buffer, i)), 4096 + 1);
    }
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    apu::square2.phase = 1000.0f;
    StartSquare2();
    std::vector<uint8_t> mono(2 * 4);
    const int16_t start = 32000;
    for (size_t i = 0; i < 4; ++i) std::memcpy(mono.data() + 2 * i, &start, 2);
    apu::GenerateSquare(apu::square2, mono.data(), 8, 0x02);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Mono(mono, i), static_cast<int16_t>(32000 + 1920 - 65536));
}

// The triangle runs 0, 1, ..., 16, ..., 1, 0 (x 256): 32 steps per cycle,
// never negative.
TEST_F(Synthesis, TriangleShapeAndPitch) {
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    StartTriangle();  // timer $80: 44100 / (1789772 / 128) = 3.154 samples per step
    const uint32_t frames = 44100;
    std::vector<uint8_t> buffer(2 * frames, 0);
    apu::GenerateTriangle(buffer.data(), 2 * frames);
    int steps = 0;
    for (uint32_t i = 1; i < frames; ++i) {
        const int value = Mono(buffer, i);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 4096);
        ASSERT_EQ(value % 256, 0);
        const int change = value - Mono(buffer, i - 1);
        ASSERT_TRUE(change == 0 || change == 256 || change == -256) << i;
        steps += change != 0;
    }
    EXPECT_NEAR(steps, 44100 / 3.154, 2);
    EXPECT_EQ(apu::triangle.lastAudibleTimer, 0x80);
}

// Silenced mid-slope, the triangle finishes its way down to 0 at its last
// pitch and then adds nothing at all; a timer below 5 never plays.
TEST_F(Synthesis, TriangleFadesAtItsLastPitch) {
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    StartTriangle();
    std::vector<uint8_t> buffer(2 * 9);  // 9 samples: on its way up
    apu::GenerateTriangle(buffer.data(), static_cast<uint32_t>(buffer.size()));
    ASSERT_GT(apu::triangle.stepValue, 0);
    Write(21, 0x00);
    Write(10, 0x02);  // timer 2: too high to play; the fade keeps the last pitch
    const uint32_t frames = 400;
    std::vector<uint8_t> fade(2 * frames, 0);
    const int16_t marker = 5;
    for (uint32_t i = 0; i < frames; ++i) std::memcpy(fade.data() + 2 * i, &marker, 2);
    apu::GenerateTriangle(fade.data(), 2 * frames);
    int peak = 0;
    uint32_t restAt = frames;
    std::vector<uint32_t> stepAt;
    for (uint32_t i = 0; i < frames; ++i) {
        const int value = Mono(fade, i) - marker;
        if (i > 0 && value != Mono(fade, i - 1) - marker) stepAt.push_back(i);
        peak = std::max(peak, value);
        if (value == 0 && restAt == frames && peak > 0) restAt = i;
    }
    EXPECT_EQ(peak, 4096);  // up to the top, then all the way down
    ASSERT_LT(restAt, frames);
    for (uint32_t i = restAt; i < frames; ++i) ASSERT_EQ(Mono(fade, i), marker) << i;
    // Steps keep the old spacing of 3.154 samples.
    for (size_t k = 1; k + 1 < stepAt.size(); ++k) {
        const uint32_t gap = stepAt[k] - stepAt[k - 1];
        EXPECT_TRUE(gap == 3 || gap == 4) << k << ": " << gap;
    }
    EXPECT_EQ(apu::triangle.stepValue, 0);
    // At rest it adds nothing, chunk after chunk.
    std::vector<uint8_t> after(2 * 100, 0x33);
    apu::GenerateTriangle(after.data(), 200);
    for (uint8_t byte : after) ASSERT_EQ(byte, 0x33);
    // A timer below 5 does not play even with everything else on.
    Write(21, 0x04);
    Write(11, 0x08);
    apu::GenerateTriangle(after.data(), 200);
    for (uint8_t byte : after) ASSERT_EQ(byte, 0x33);
}

TEST_F(Synthesis, NoiseTableComesFromTheSharedGenerator) {
    // Seed 12345: the generator's first results are $1DA0, ... (top four bits 3, 9, 12, ...).
    const std::vector<uint8_t> expected = {3, 9, 12, 10, 2, 11, 13, 2};
    EXPECT_EQ(std::vector<uint8_t>(apu::noiseTable, apu::noiseTable + 8), expected);
    for (uint8_t value : apu::noiseTable) ASSERT_LE(value, 15);
    // A new seed, a new table; the same seed, the same table.
    std::vector<uint8_t> first(apu::noiseTable, apu::noiseTable + apu::NOISE_TABLE_SIZE);
    apu::NoiseSeed = [] { return 1u; };
    apu::BuildNoiseTable();
    EXPECT_NE(std::vector<uint8_t>(apu::noiseTable, apu::noiseTable + apu::NOISE_TABLE_SIZE), first);
    apu::NoiseSeed = FixedSeed;
    apu::BuildNoiseTable();
    EXPECT_EQ(std::vector<uint8_t>(apu::noiseTable, apu::noiseTable + apu::NOISE_TABLE_SIZE), first);
}

TEST_F(Synthesis, NoiseLevels) {
    StartNoise();
    Write(12, 0x37);  // constant volume 7
    std::vector<uint8_t> buffer(4 * 2000, 0);
    apu::GenerateNoise(buffer.data(), static_cast<uint32_t>(buffer.size()));
    for (size_t i = 0; i < 2000; ++i) {
        const uint32_t word = Word(buffer, i);
        ASSERT_EQ(Left(word) % (7 * 16), 0);
        ASSERT_EQ(Right(word) % (7 * 16), 0);
        ASSERT_LE(Left(word), 15 * 7 * 16);
        ASSERT_GE(Left(word), 0);
    }
    // Right is the table at the position, left the next entry.
    const uint32_t position = apu::noise.tablePosition;
    EXPECT_EQ(Right(apu::noise.packed), apu::noiseTable[position] * 7 * 16);
    EXPECT_EQ(Left(apu::noise.packed), apu::noiseTable[position + 1] * 7 * 16);
}

// The sample channel's three end modes. A one-byte sample of $AA moves the
// DAC up and down by one, for 8 bits of 1.33 samples each.
TEST_F(Synthesis, SampleChannelEndModes) {
    struct Case {
        uint8_t control;  // $4010
        bool ends;
        uint8_t statusAfter;
    };
    const Case cases[] = {{0x0F, true, 0x00}, {0x4F, false, 0x10}, {0x8F, true, 0x90}, {0xCF, false, 0x10}};
    for (const Case& c : cases) {
        ResetOriginal();
        apu::soundSettings.stereo = 0;
        apu::ResetSound();
        std::memset(cpu::PrgMemory + 0x4000, 0xAA, 0x4000);
        Write(16, c.control);
        Write(18, 0x00);
        Write(19, 0x00);  // one byte
        apu::dmc.dac = 32;
        Write(21, 0x10);
        std::vector<uint8_t> buffer(2 * 4000, 0);
        EXPECT_EQ(apu::GenerateDmc(buffer.data(), static_cast<uint32_t>(buffer.size())), apu::DMC_DONE);
        EXPECT_EQ(apu::ReadSoundStatus(), c.statusAfter) << int{c.control};
        // Sample 0 still adds the output word from before the first bit.
        for (size_t i = 1; i < 11; ++i) {
            const int value = Mono(buffer, i);
            ASSERT_TRUE(value == 32 * 300 || value == 33 * 300) << i << ": " << value;
        }
        if (c.ends) {
            // Then the fade: the DAC falls by one 200 times per second,
            // 220 or 221 samples apart, and is still falling at the end.
            EXPECT_EQ(apu::dmc.remaining, 0);
            uint32_t lastChange = 0;
            for (uint32_t i = 20; i < 4000; ++i) {
                const int change = Mono(buffer, i) - Mono(buffer, i - 1);
                if (change == 0) continue;
                ASSERT_EQ(change, -300) << i;
                if (lastChange != 0) {
                    ASSERT_TRUE(i - lastChange == 220 || i - lastChange == 221) << i - lastChange;
                }
                lastChange = i;
            }
            EXPECT_GT(lastChange, 3700u);
            EXPECT_GT(Mono(buffer, 3999), 0);
            EXPECT_EQ(apu::GenerateDmc(buffer.data(), 8), apu::DMC_IDLE);
        } else {
            // Looping: no gap, the DAC keeps alternating to the end.
            EXPECT_GT(apu::dmc.remaining, 0);
            for (size_t i = 3990; i < 4000; ++i) {
                const int value = Mono(buffer, i);
                ASSERT_TRUE(value == 32 * 300 || value == 33 * 300) << i << ": " << value;
            }
        }
        // The next $4015 write replaces the interrupt bit.
        Write(21, 0x10);
        EXPECT_EQ(apu::ReadSoundStatus(), 0x10);
    }
}

// Interrupt mode raises the CPU's interrupt when the sample ends; with I set
// it is lost.
TEST_F(Synthesis, SampleChannelInterrupt) {
    sound::CreateSoundOutput();
    cpu::PrgMemory[0x7FFE] = 0x34;  // IRQ vector $1234
    cpu::PrgMemory[0x7FFF] = 0x12;
    for (bool masked : {false, true}) {
        cpu::regs.pc = 0x8000;
        cpu::regs.s = 0xFF;
        cpu::regs.irqDisable = masked ? 1 : 0;
        Write(16, 0x8F);
        Write(18, 0x00);
        Write(19, 0x00);
        Write(21, 0x10);
        SynthesizeFrame();
        EXPECT_EQ(apu::ReadSoundStatus(), 0x90) << masked;
        EXPECT_EQ(cpu::regs.pc, masked ? 0x8000u : 0x1234u) << masked;
    }
}

// A sample that passes $FFFF continues at $8000, through the PRG mapping.
TEST_F(Synthesis, SampleAddressWraps) {
    EXPECT_EQ(apu::ReadSampleByte(0x3FFF), cpu::PrgMemory[0x7FFF]);
    cpu::PrgMemory[0x7FC0] = 0x11;
    cpu::PrgMemory[0x0000] = 0x22;
    cpu::PrgBankTable[8] = 0x4000;
    cpu::PrgMemory[0x4000] = 0x33;
    EXPECT_EQ(apu::ReadSampleByte(0x3FC0), 0x11);
    EXPECT_EQ(apu::ReadSampleByte(0x4000), 0x33);
    // Bytes $00 at $FFC0-$FFFF take the DAC down to 0; bytes $FF from $8000
    // on bring it back up.
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    cpu::PrgBankTable[8] = 0;
    std::memset(cpu::PrgMemory + 0x7FC0, 0x00, 0x40);
    std::memset(cpu::PrgMemory, 0xFF, 0x1000);
    Write(16, 0x0F);
    Write(18, 0xFF);  // $FFC0
    Write(19, 0x10);  // 257 bytes
    apu::dmc.dac = 20;
    Write(21, 0x10);
    std::vector<uint8_t> buffer(2 * 1200, 0);
    apu::GenerateDmc(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_GT(apu::dmc.address, 0x4000);
    EXPECT_LT(apu::dmc.address, 0x4100);
    EXPECT_GT(apu::dmc.dac, 20);
    int lowest = 63;
    for (size_t i = 0; i < 1200; ++i) lowest = std::min(lowest, Mono(buffer, i) / 300);
    EXPECT_EQ(lowest, 0);
}

// Both fades run out to 0 and stay there without adding anything.
TEST_F(Synthesis, SampleChannelFade) {
    apu::soundSettings.stereo = 0;
    apu::ResetSound();
    apu::dmc.dac = 3;
    apu::dmc.sample = 900;
    std::vector<uint8_t> buffer(2 * 1000, 0);
    apu::FadeDmc(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // 900 until the phase (0) runs out, then 600 and 300 for 220 or 221
    // samples each, then nothing.
    std::vector<int> values;
    for (size_t i = 0; i < 1000; ++i) values.push_back(Mono(buffer, i));
    EXPECT_EQ(values[0], 900);
    EXPECT_EQ(values[1], 600);
    const auto count = [&values](int v) { return std::count(values.begin(), values.end(), v); };
    EXPECT_TRUE(count(600) == 220 || count(600) == 221) << count(600);
    EXPECT_TRUE(count(300) == 220 || count(300) == 221) << count(300);
    EXPECT_EQ(count(0), 1000 - 1 - count(600) - count(300));
    EXPECT_EQ(apu::dmc.dac, 0);
}

// Sound off writes nothing; a channel switched off in the menu adds nothing
// (square 1 writes zeros) and its phase stands still.
TEST_F(Synthesis, SwitchesLeaveTheRegion) {
    sound::CreateSoundOutput();
    StartSquare1();
    StartSquare2();
    std::memset(sound::ring, 0x5A, sizeof sound::ring);
    apu::soundSettings.soundEnabled = 0;
    std::vector<uint8_t> frame = SynthesizeFrame();
    for (uint8_t byte : frame) ASSERT_EQ(byte, 0x5A);
    apu::soundSettings.soundEnabled = 1;
    apu::soundSettings.square1Enabled = 0;
    apu::soundSettings.square2Enabled = 0;
    const float phase = apu::square2.phase;
    frame = SynthesizeFrame();
    for (uint8_t byte : frame) ASSERT_EQ(byte, 0);
    EXPECT_EQ(apu::square2.phase, phase);
}

// Four chunks fill each frame's segment exactly, for every timing, rate and
// format, and nothing outside it is touched.
TEST_F(Synthesis, ChunksFillTheSegment) {
    for (int32_t timing : {0, 1}) {
        for (int32_t rate : {11025, 22050, 44100}) {
            for (int32_t stereo : {0, 1}) {
                ResetOriginal();
                apu::soundSettings.timing = timing;
                apu::soundSettings.sampleRate = rate;
                apu::soundSettings.stereo = stereo;
                ASSERT_EQ(sound::CreateSoundOutput(), 0);
                StartSquare1();
                const uint32_t b = stereo ? 4 : 2;
                for (int frame = 0; frame < 16; ++frame) {
                    std::memset(sound::ring, 0x5A, sizeof sound::ring);
                    sound::BeginSoundFrame(static_cast<machine::Timing>(timing));
                    const uint32_t start = sound::output.segmentOffset;
                    const uint32_t end = start + sound::output.segmentBytes;
                    for (int chunk = 0; chunk < 4; ++chunk) apu::SynthesizeChunk();
                    sound::EndSoundFrame();
                    for (uint32_t i = 0; i < sizeof sound::ring; i += b) {
                        uint16_t left;
                        std::memcpy(&left, sound::ring + i, 2);
                        const bool inside = i >= start && i < end;
                        ASSERT_EQ(left != 0x5A5A, inside) << timing << " " << rate << " " << stereo << " byte " << i;
                    }
                }
            }
        }
    }
}

// Without a sound output the synthesis writes nothing, and the clocks run.
TEST_F(Synthesis, NoOutputNoSamples) {
    StartSquare1();
    Write(0, 0x9F);
    Write(3, 0x18);  // one frame
    std::memset(sound::ring, 0x5A, sizeof sound::ring);
    SynthesizeFrame();
    for (uint8_t byte : sound::ring) ASSERT_EQ(byte, 0x5A);
    EXPECT_EQ(apu::ReadSoundStatus() & 1, 0);
}

// ---- The generators against the rules applied one sample at a time -------

struct Config {
    uint32_t sampleRate;
    bool stereo;
    uint32_t timer;
    uint32_t duty;
    float phase;
    uint32_t frames;
};

std::vector<Config> RandomConfigs(uint32_t minimumTimer) {
    std::mt19937 random(2024);
    const uint32_t rates[] = {11025, 22050, 44100};
    std::vector<Config> configs;
    for (int i = 0; i < 300; ++i) {
        Config c;
        c.sampleRate = rates[random() % 3];
        c.stereo = random() % 2;
        // Mostly ordinary pitches, some at the extremes.
        c.timer = i % 5 == 0 ? minimumTimer + random() % 8 : minimumTimer + random() % (2048 - minimumTimer);
        c.duty = random() % 4;
        c.phase = std::uniform_real_distribution<float>(-1.5f, 120.0f)(random);
        c.frames = 100 + random() % 800;
        configs.push_back(c);
    }
    return configs;
}

template <typename Word>
void AddAt(std::vector<uint8_t>& buffer, size_t frame, Word w, bool stores) {
    Word current = 0;
    if (!stores) std::memcpy(&current, buffer.data() + frame * sizeof(Word), sizeof(Word));
    current = static_cast<Word>(current + w);
    std::memcpy(buffer.data() + frame * sizeof(Word), &current, sizeof(Word));
}
void AddWord(std::vector<uint8_t>& buffer, size_t frame, uint32_t w, bool stereo, bool stores) {
    if (stereo) {
        AddAt<uint32_t>(buffer, frame, w, stores);
    } else {
        AddAt<uint16_t>(buffer, frame, static_cast<uint16_t>(w), stores);
    }
}

TEST_F(Synthesis, SquareMatchesTheRulesSampleBySample) {
    for (const Config& c : RandomConfigs(1)) {
        for (apu::SquareChannel* square : {&apu::square1, &apu::square2}) {
            apu::soundSettings.sampleRate = static_cast<int32_t>(c.sampleRate);
            apu::soundSettings.stereo = c.stereo;
            apu::ResetSound();
            apu::soundStatus = 0x03;
            square->constantVolume = 0x10;
            square->envelopePeriod = 9;
            square->lengthCounter = 10;
            square->timer = static_cast<uint16_t>(c.timer);
            square->duty = static_cast<uint8_t>(c.duty);
            square->phase = c.phase;
            square->levelState = c.frames & 1;
            const bool stores = square == &apu::square1;
            const uint32_t b = c.stereo ? 4 : 2;
            std::vector<uint8_t> expected(c.frames * b, 0x11);
            std::vector<uint8_t> actual = expected;
            // The rules: one toggle at most per sample.
            const apu::SquareWave wave = apu::SquareWaveOf(c.sampleRate, c.timer, c.duty);
            float phase = c.phase;
            uint32_t state = square->levelState;
            uint16_t s = static_cast<uint16_t>(state ? ~(9 * 128) : 9 * 128);
            for (uint32_t i = 0; i < c.frames; ++i) {
                const uint32_t w = c.stereo && !stores ? static_cast<uint32_t>(s) << 16 : s;
                AddWord(expected, i, w, c.stereo, stores);
                phase = phase - 1.0f;
                if (!(phase > 0.0f)) {
                    state ^= 1;
                    phase = phase + wave.half[state];
                    s = static_cast<uint16_t>(~s);
                }
            }
            apu::GenerateSquare(*square, actual.data(), c.frames * b, stores ? 0x01 : 0x02);
            ASSERT_EQ(actual, expected) << "timer " << c.timer << " rate " << c.sampleRate;
            ASSERT_EQ(square->phase, phase) << "timer " << c.timer;
            ASSERT_EQ(square->levelState, state);
        }
    }
}

TEST_F(Synthesis, TriangleMatchesTheRulesSampleBySample) {
    for (const Config& c : RandomConfigs(5)) {
        for (bool fading : {false, true}) {
            apu::soundSettings.sampleRate = static_cast<int32_t>(c.sampleRate);
            apu::soundSettings.stereo = c.stereo;
            apu::ResetSound();
            apu::soundStatus = fading ? 0x00 : 0x04;
            apu::TriangleChannel& t = apu::triangle;
            t.lengthCounter = 10;
            t.control = 0x80;
            t.linearReload = 1;
            t.timer = static_cast<uint16_t>(c.timer);
            t.lastAudibleTimer = static_cast<uint16_t>(c.timer);
            t.phase = c.phase;
            t.stepValue = static_cast<uint8_t>(1 + c.duty * 4);
            t.stepDirection = c.frames & 1 ? 1 : 0xFF;
            t.sample = static_cast<uint16_t>(t.stepValue * 256);
            t.packed = t.sample * 0x10001u;
            const uint32_t b = c.stereo ? 4 : 2;
            std::vector<uint8_t> expected(c.frames * b, 0x11);
            std::vector<uint8_t> actual = expected;
            // The rules: as many steps after a sample as the phase needs, or
            // one at most when fading, stopping at 0.
            const float step = static_cast<float>(static_cast<double>(c.sampleRate) /
                                                  static_cast<float>(1789772.0 / c.timer));
            float phase = c.phase;
            uint8_t value = t.stepValue, direction = t.stepDirection;
            uint32_t word = c.stereo ? t.packed : t.sample;
            for (uint32_t i = 0; i < c.frames; ++i) {
                AddWord(expected, i, word, c.stereo, false);
                phase = phase - 1.0f;
                bool stopped = false;
                while (!(phase > 0.0f)) {
                    value = static_cast<uint8_t>(value + direction);
                    if (value == 16) direction = 0xFF;
                    if (value == 0) direction = 1;
                    if (fading && value == 0) {
                        stopped = true;
                        break;
                    }
                    word = c.stereo ? value * 256 * 0x10001u : value * 256u;
                    phase = step + phase;
                    if (fading) break;
                }
                if (stopped) break;
            }
            apu::GenerateTriangle(actual.data(), c.frames * b);
            ASSERT_EQ(actual, expected) << "timer " << c.timer << " rate " << c.sampleRate << " fading " << fading;
            ASSERT_EQ(t.phase, phase);
            ASSERT_EQ(t.stepValue, value);
        }
    }
}

// Phases and steps read back from a save state are not trusted: whatever
// they hold, every chunk finishes and the channels stay in range.
TEST_F(Synthesis, UntrustedStateStaysBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float phases[] = {nan, inf, -inf, -1e30f, 1e30f, -5.0f, 3e6f, -3e6f, 1e-30f};
    for (float phase : phases) {
        for (int32_t rate : {11025, 44100}) {
            ResetOriginal();
            apu::soundSettings.sampleRate = rate;
            sound::CreateSoundOutput();
            StartSquare1();
            StartSquare2();
            StartTriangle();
            StartNoise();
            StartDmc();
            apu::square1.phase = apu::square2.phase = apu::triangle.phase = apu::noise.phase = apu::dmc.phase = phase;
            // Out-of-range fields besides the phases.
            apu::square1.levelState = 7;
            apu::square2.duty = 200;
            apu::noise.tablePosition = 0xFFFFFFFF;
            apu::dmc.rate = 1;  // a step of 1/300 of a sample
            apu::dmc.bitCount = 200;
            apu::triangle.stepDirection = 5;
            for (int frame = 0; frame < 3; ++frame) SynthesizeFrame();
            for (float p : {apu::square1.phase, apu::square2.phase, apu::triangle.phase, apu::noise.phase,
                            apu::dmc.phase}) {
                EXPECT_TRUE(std::isfinite(p)) << phase;
                EXPECT_LT(std::fabs(p), 2e6f) << phase;
            }
            EXPECT_LE(apu::noise.tablePosition, 0x7FFFu);
        }
    }
    // A fading triangle whose last audible timer says 0, and a sample rate of 0.
    ResetOriginal();
    sound::CreateSoundOutput();
    apu::triangle.stepValue = 5;
    apu::triangle.stepDirection = 1;
    apu::triangle.lastAudibleTimer = 0;
    apu::triangle.timer = 0;
    StartDmc();
    apu::dmc.sampleRate = 0;
    apu::triangle.sampleRate = 0;
    for (int frame = 0; frame < 3; ++frame) SynthesizeFrame();
    EXPECT_TRUE(std::isfinite(apu::triangle.phase));
    EXPECT_TRUE(std::isfinite(apu::dmc.phase));
}

}  // namespace
