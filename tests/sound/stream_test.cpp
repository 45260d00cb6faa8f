// The sound ring: the segment layout of each timing and rate, the chunk
// counts, the per-frame lock and the audio clock.
#include "sound/stream.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "support/machine_fixture.h"

namespace {

using machine::NTSC;
using machine::PAL;

class SoundStream : public ::testing::Test {
protected:
    void SetUp() override { testing_support::ResetMachine(); }
};

// Creates the ring for a timing, rate and format.
void Create(machine::Timing timing, int32_t rate, bool stereo, int32_t lead = 4) {
    apu::soundSettings.timing = timing;
    apu::soundSettings.sampleRate = rate;
    apu::soundSettings.stereo = stereo ? 1 : 0;
    apu::soundSettings.soundLead = lead;
    ASSERT_EQ(sound::CreateSoundOutput(), 0);
}

struct Layout {
    machine::Timing timing;
    uint32_t rate;
    uint32_t ringSamples;
    uint32_t samples[2];       // even and odd segments (11025 NTSC: s AND 3 < 3, = 3)
    uint32_t chunks[2][4];
};
const Layout LAYOUTS[] = {
    {NTSC, 44100, 11760, {735, 735}, {{184, 184, 184, 183}, {184, 184, 184, 183}}},
    {NTSC, 22050, 5880, {368, 367}, {{92, 92, 92, 92}, {92, 92, 92, 91}}},
    {NTSC, 11025, 2940, {184, 183}, {{46, 46, 46, 46}, {46, 46, 46, 45}}},
    {PAL, 44100, 14112, {882, 882}, {{220, 221, 220, 221}, {220, 221, 220, 221}}},
    {PAL, 22050, 7056, {441, 441}, {{111, 110, 110, 110}, {111, 110, 110, 110}}},
    {PAL, 11025, 3528, {221, 220}, {{56, 55, 55, 55}, {55, 55, 55, 55}}},
};
// Which of the two kinds segment s is.
int Kind(const Layout& l, uint32_t s) { return l.timing == NTSC && l.rate == 11025 ? (s & 3) == 3 : s & 1; }

TEST_F(SoundStream, SegmentLayouts) {
    for (const Layout& l : LAYOUTS) {
        const sound::RingLayout* layout = sound::FindRingLayout(l.timing, l.rate);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(sound::RingSamples(*layout), l.ringSamples);
        uint32_t start = 0;
        for (uint32_t s = 0; s < 16; ++s) {
            const std::string what = std::to_string(l.timing) + "/" + std::to_string(l.rate) + " segment " + std::to_string(s);
            EXPECT_EQ(sound::SegmentStart(*layout, s), start) << what;
            EXPECT_EQ(sound::SegmentSamples(*layout, s), l.samples[Kind(l, s)]) << what;
            for (int c = 0; c < 4; ++c) EXPECT_EQ(layout->chunks[s & 3][c], l.chunks[Kind(l, s)][c]) << what;
            start += l.samples[Kind(l, s)];
        }
        EXPECT_EQ(start, l.ringSamples);
    }
    EXPECT_EQ(sound::FindRingLayout(NTSC, 48000), nullptr);
    EXPECT_EQ(sound::FindRingLayout(PAL, 0), nullptr);
}

TEST_F(SoundStream, SegmentExamples) {
    // NTSC, 22050 Hz, mono: segment 3 starts at byte 2 x (735 + 368) = 2206
    // and holds 367 samples; its chunks are 92, 92, 92, 91.
    Create(NTSC, 22050, false, 3);
    sound::BeginSoundFrame(NTSC);
    EXPECT_EQ(sound::output.segmentOffset, 2206u);
    EXPECT_EQ(sound::output.segmentBytes, 734u);
    const uint32_t chunks[4] = {92, 92, 92, 91};
    EXPECT_EQ(std::memcmp(sound::output.chunkSamples, chunks, sizeof chunks), 0);
    EXPECT_EQ(sound::output.frameRegion, sound::ring + 2206);
    sound::EndSoundFrame();
    // PAL, 11025 Hz, stereo: a ring of 14112 bytes; segment 1 at byte 884 holds 220 samples.
    Create(PAL, 11025, true, 1);
    EXPECT_EQ(sound::output.ringBytes, 14112u);
    sound::BeginSoundFrame(PAL);
    EXPECT_EQ(sound::output.segmentOffset, 884u);
    EXPECT_EQ(sound::output.segmentBytes, 220u * 4);
}

// The play cursor's byte gives the segment holding it: 0 at byte 0, 15 at
// the ring's last byte, and the ring's own formulas everywhere.
TEST_F(SoundStream, AudioSegmentFollowsThePlayCursor) {
    for (const Layout& l : LAYOUTS) {
        for (uint32_t b : {2u, 4u}) {
            testing_support::ResetMachine();
            Create(l.timing, static_cast<int32_t>(l.rate), b == 4);
            const uint32_t ringBytes = l.ringSamples * b;
            ASSERT_EQ(sound::output.ringBytes, ringBytes);
            sound::output.playPosition = 0;
            EXPECT_EQ(sound::AudioSegment(l.timing), 0);
            sound::output.playPosition = ringBytes - 1;
            EXPECT_EQ(sound::AudioSegment(l.timing), 15);
            const uint32_t frame = (l.timing == NTSC ? 735 : 882) * b;
            for (uint32_t p = 0; p < ringBytes; ++p) {
                uint32_t expected = 0;
                if (l.timing == NTSC && l.rate == 44100) expected = p / frame;
                if (l.timing == NTSC && l.rate == 22050) expected = 2 * (p / frame) + (p % frame) / (368 * b);
                if (l.timing == NTSC && l.rate == 11025) expected = 4 * (p / frame) + (p % frame) / (184 * b);
                if (l.timing == PAL && l.rate == 44100) expected = p / frame;
                if (l.timing == PAL && l.rate == 22050) expected = p / (441 * b);
                if (l.timing == PAL && l.rate == 11025) expected = 2 * (p / (441 * b)) + (p % (441 * b)) / (221 * b);
                sound::output.playPosition = p;
                ASSERT_EQ(sound::AudioSegment(l.timing), static_cast<int32_t>(expected)) << l.rate << " byte " << p;
            }
        }
    }
}

// With soundLead 4 the first frame fills segment 4 while segment 0 plays;
// each locked frame moves the writer on by one, round the ring.
TEST_F(SoundStream, WriterRunsAheadOfThePlayer) {
    Create(NTSC, 44100, true, 4);
    EXPECT_EQ(sound::output.writeSegment, 4u);
    EXPECT_EQ(sound::AudioSegment(NTSC), 0);
    for (uint32_t frame = 0; frame < 20; ++frame) {
        sound::BeginSoundFrame(NTSC);
        const uint32_t segment = (4 + frame) & 15;
        EXPECT_EQ(sound::output.segmentOffset, segment * 735 * 4) << frame;
        EXPECT_EQ(sound::output.writeSegment, segment + 1) << frame;
        sound::EndSoundFrame();
        EXPECT_EQ(sound::output.frameRegion, nullptr);
        const uint8_t* data = nullptr;
        EXPECT_EQ(sound::TakeReleasedSegment(&data), 735u * 4);
        EXPECT_EQ(data, sound::ring + segment * 735 * 4);
        EXPECT_EQ(sound::TakeReleasedSegment(&data), 0u);
    }
}

// Switching stereo re-creates the ring with the other frame size and starts
// the writer at soundLead again.
TEST_F(SoundStream, RecreatingRestartsTheWriter) {
    Create(NTSC, 44100, true, 6);
    for (int frame = 0; frame < 5; ++frame) sound::BeginSoundFrame(NTSC);
    EXPECT_EQ(sound::output.writeSegment, 11u);
    Create(NTSC, 44100, false, 6);
    EXPECT_EQ(sound::output.writeSegment, 6u);
    EXPECT_EQ(sound::output.ringBytes, 11760u * 2);
    EXPECT_EQ(apu::square1.stereo, 0u);
}

// Without a ring the clock answers -1 and frames lock nothing; while the
// output is not ready frames lock nothing and the writer stays.
TEST_F(SoundStream, NoRingOrNotReady) {
    EXPECT_EQ(sound::AudioSegment(NTSC), -1);
    sound::BeginSoundFrame(NTSC);
    EXPECT_EQ(sound::output.frameRegion, nullptr);
    apu::soundSettings.sampleRate = 48000;
    EXPECT_EQ(sound::CreateSoundOutput(), -1);
    EXPECT_EQ(sound::AudioSegment(NTSC), -1);
    Create(NTSC, 44100, true, 4);
    sound::output.soundReady = 0;
    sound::BeginSoundFrame(NTSC);
    EXPECT_EQ(sound::output.frameRegion, nullptr);
    EXPECT_EQ(sound::output.writeSegment, 4u);
    EXPECT_EQ(sound::output.chunkSamples[3], 183u);
    sound::EndSoundFrame();
    const uint8_t* data = nullptr;
    EXPECT_EQ(sound::TakeReleasedSegment(&data), 0u);
    sound::ReleaseSoundOutput();
    EXPECT_EQ(sound::AudioSegment(NTSC), -1);
}

// A segment of the other timing's layout that does not fit the ring is not
// handed out.
TEST_F(SoundStream, ForeignTimingNeverLeavesTheRing) {
    Create(NTSC, 44100, true, 15);
    sound::BeginSoundFrame(PAL);
    EXPECT_EQ(sound::output.frameRegion, nullptr);
    for (int frame = 0; frame < 32; ++frame) {
        sound::BeginSoundFrame(PAL);
        if (sound::output.frameRegion != nullptr) {
            EXPECT_LE(sound::output.segmentOffset + sound::output.segmentBytes, sound::output.ringBytes);
        }
        sound::EndSoundFrame();
    }
}

TEST_F(SoundStream, ClearSoundBuffer) {
    Create(PAL, 44100, true, 4);
    std::memset(sound::ring, 0x5A, sizeof sound::ring);
    sound::ClearSoundBuffer();
    for (uint32_t i = 0; i < sizeof sound::ring; ++i) ASSERT_EQ(sound::ring[i], 0) << i;
}

// The frame routine locks, fills and releases one segment per frame.
TEST_F(SoundStream, FramesFillTheirSegments) {
    Create(PAL, 22050, false, 2);
    apu::soundSettings.originalSynthesis = 1;  // whose square has exactly two levels
    std::memset(cpu::PrgMemory, 0xEA, 0x8000);  // a slide of NOPs
    cpu::PrgMemory[0x7FFC] = 0x00;
    cpu::PrgMemory[0x7FFD] = 0x80;
    cpu::ResetCpu();
    apu::WriteSoundRegister(21, 0x01);
    apu::WriteSoundRegister(0, 0xBF);
    apu::WriteSoundRegister(2, 0x80);
    apu::WriteSoundRegister(3, 0x08);
    uint32_t total = 0;
    for (int frame = 0; frame < 16; ++frame) {
        machine::RunFrame(PAL, false);
        const uint8_t* data = nullptr;
        const uint32_t bytes = sound::TakeReleasedSegment(&data);
        EXPECT_EQ(bytes, 441u * 2);
        EXPECT_EQ(data, sound::ring + ((2 + frame) & 15) * 441 * 2);
        total += bytes;
    }
    EXPECT_EQ(total, 7056u * 2);
    for (uint32_t i = 0; i < total; i += 2) {
        int16_t value;
        std::memcpy(&value, sound::ring + i, 2);
        ASSERT_TRUE(value == 1920 || value == -1921) << i;
    }
}

// Going back in a game: the segments without frames fade from the sample
// before them to silence, then stay silent, each released as a frame's.
TEST_F(SoundStream, FadingSegmentsLeadToSilence) {
    for (const bool stereo : {false, true}) {
        Create(NTSC, 44100, stereo, 4);
        const uint32_t frameBytes = stereo ? 4 : 2;
        // The last sample frame before segment 4, where the writer is.
        const int16_t last[2] = {-12000, 9000};
        std::memcpy(sound::ring + 4 * 735 * frameBytes - frameBytes, last, frameBytes);
        std::memset(sound::ring + 4 * 735 * frameBytes, 0x5A, 2 * 735 * frameBytes);
        sound::ReleaseFadingSegment(NTSC);
        const uint8_t* data = nullptr;
        ASSERT_EQ(sound::TakeReleasedSegment(&data), 735 * frameBytes);
        ASSERT_EQ(data, sound::ring + 4 * 735 * frameBytes);
        for (uint32_t c = 0; c < frameBytes / 2; ++c) {
            int16_t previous = last[c];
            for (uint32_t i = 0; i < 735; ++i) {
                int16_t value;
                std::memcpy(&value, data + i * frameBytes + 2 * c, 2);
                // Towards zero a step at a time, never past it, and zero at the end.
                ASSERT_LE(std::abs(value), std::abs(previous)) << stereo << " " << c << " " << i;
                ASSERT_LE(std::abs(value - previous), std::abs(last[c]) / 735 + 1) << stereo << " " << c << " " << i;
                ASSERT_GE(value * last[c], 0);
                previous = value;
            }
            EXPECT_EQ(previous, 0);
        }
        sound::ReleaseFadingSegment(NTSC);
        ASSERT_EQ(sound::TakeReleasedSegment(&data), 735 * frameBytes);
        ASSERT_EQ(data, sound::ring + 5 * 735 * frameBytes);
        for (uint32_t i = 0; i < 735 * frameBytes; ++i) ASSERT_EQ(data[i], 0) << i;
    }
}

}  // namespace
