#include "sound/stream.h"

#include <cstring>

#include "apu/clean_synthesis.h"
#include "apu/registers.h"

namespace sound {

SoundOutput output;
alignas(4) uint8_t ring[MAX_RING_BYTES];

namespace {

// NTSC frames are 735 samples at 44100 Hz, PAL frames 882; the lower rates
// share a frame's half or quarter out over two or four segments.
constexpr RingLayout LAYOUTS[2][3] = {
    {
        // NTSC
        {44100, {735, 735, 735, 735}, {{184, 184, 184, 183}, {184, 184, 184, 183}, {184, 184, 184, 183}, {184, 184, 184, 183}}},
        {22050, {368, 367, 368, 367}, {{92, 92, 92, 92}, {92, 92, 92, 91}, {92, 92, 92, 92}, {92, 92, 92, 91}}},
        {11025, {184, 184, 184, 183}, {{46, 46, 46, 46}, {46, 46, 46, 46}, {46, 46, 46, 46}, {46, 46, 46, 45}}},
    },
    {
        // PAL
        {44100, {882, 882, 882, 882}, {{220, 221, 220, 221}, {220, 221, 220, 221}, {220, 221, 220, 221}, {220, 221, 220, 221}}},
        {22050, {441, 441, 441, 441}, {{111, 110, 110, 110}, {111, 110, 110, 110}, {111, 110, 110, 110}, {111, 110, 110, 110}}},
        {11025, {221, 220, 221, 220}, {{56, 55, 55, 55}, {55, 55, 55, 55}, {56, 55, 55, 55}, {55, 55, 55, 55}}},
    },
};

// Every segment's chunks fill it exactly, and no ring exceeds the memory.
constexpr bool LayoutsAreWhole() {
    for (const auto& timing : LAYOUTS) {
        for (const RingLayout& layout : timing) {
            uint32_t group = 0;
            for (int s = 0; s < 4; ++s) {
                const uint32_t* c = layout.chunks[s];
                if (c[0] + c[1] + c[2] + c[3] != layout.samples[s]) return false;
                group += layout.samples[s];
            }
            if (group * 4 * 4 > MAX_RING_BYTES) return false;
        }
    }
    return true;
}
static_assert(LayoutsAreWhole());

uint32_t GroupSamples(const RingLayout& layout) {
    return layout.samples[0] + layout.samples[1] + layout.samples[2] + layout.samples[3];
}

}  // namespace

const RingLayout* FindRingLayout(machine::Timing timing, uint32_t sampleRate) {
    for (const RingLayout& layout : LAYOUTS[timing == machine::PAL])
        if (layout.sampleRate == sampleRate) return &layout;
    return nullptr;
}

uint32_t SegmentSamples(const RingLayout& layout, uint32_t segment) { return layout.samples[segment & 3]; }

uint32_t SegmentStart(const RingLayout& layout, uint32_t segment) {
    uint32_t start = ((segment & 15) >> 2) * GroupSamples(layout);
    for (uint32_t s = 0; s < (segment & 3); ++s) start += layout.samples[s];
    return start;
}

uint32_t RingSamples(const RingLayout& layout) { return 4 * GroupSamples(layout); }

uint32_t SegmentAt(const RingLayout& layout, uint32_t sampleFrameBytes, uint32_t position) {
    const uint32_t groupBytes = GroupSamples(layout) * sampleFrameBytes;
    position %= 4 * groupBytes;
    uint32_t within = position % groupBytes;
    uint32_t segment = 0;
    while (segment < 3 && within >= layout.samples[segment] * sampleFrameBytes) {
        within -= layout.samples[segment] * sampleFrameBytes;
        ++segment;
    }
    return position / groupBytes * 4 + segment;
}

int32_t CreateSoundOutput() {
    ReleaseSoundOutput();
    const apu::SoundSettings& settings = apu::soundSettings;
    machine::Timing timing = settings.timing == 1 ? machine::PAL : machine::NTSC;
    const RingLayout* layout = FindRingLayout(timing, static_cast<uint32_t>(settings.sampleRate));
    if (layout == nullptr) return -1;
    output.ringExists = 1;
    output.soundReady = 1;
    output.sampleRate = layout->sampleRate;
    output.sampleFrameBytes = settings.stereo ? 4 : 2;
    output.ringBytes = RingSamples(*layout) * output.sampleFrameBytes;
    output.writeSegment = static_cast<uint32_t>(settings.soundLead);
    std::memset(ring, 0, sizeof ring);
    apu::ForgetCleanSynthesis();
    apu::ResetSound();
    return 0;
}

void ReleaseSoundOutput() { output = {}; }

void ClearSoundBuffer() {
    if (output.ringExists) std::memset(ring, 0, output.ringBytes);
}

namespace {

uint32_t frameSegment = NO_SEGMENT;
bool scratchFrame = false;
alignas(4) uint8_t scratch[MAX_RING_BYTES / 4];

}  // namespace

uint32_t FrameSegment() { return frameSegment; }

void BeginScratchFrame(machine::Timing timing, uint32_t segment) {
    output.frameRegion = nullptr;
    scratchFrame = true;
    const RingLayout* layout = FindRingLayout(timing, output.sampleRate);
    if (!output.ringExists || layout == nullptr || segment == NO_SEGMENT) return;
    output.segmentBytes = SegmentSamples(*layout, segment) * output.sampleFrameBytes;
    std::memcpy(output.chunkSamples, layout->chunks[segment & 3], sizeof output.chunkSamples);
    if (output.segmentBytes <= sizeof scratch) output.frameRegion = scratch;
}

void BeginSoundFrame(machine::Timing timing) {
    output.frameRegion = nullptr;
    scratchFrame = false;
    frameSegment = NO_SEGMENT;
    if (!output.ringExists) return;
    const uint32_t s = output.writeSegment & 15;
    output.writeSegment = s;
    const RingLayout* layout = FindRingLayout(timing, output.sampleRate);
    if (layout == nullptr) return;
    const uint32_t b = output.sampleFrameBytes;
    output.segmentOffset = SegmentStart(*layout, s) * b;
    output.segmentBytes = SegmentSamples(*layout, s) * b;
    std::memcpy(output.chunkSamples, layout->chunks[s & 3], sizeof output.chunkSamples);
    if (!output.soundReady) return;
    // A segment of the other timing's layout may not fit a ring made for
    // this one: such a lock fails, and the frame goes without sound rather
    // than waiting for it.
    if (output.segmentOffset + output.segmentBytes > output.ringBytes) return;
    output.frameRegion = ring + output.segmentOffset;
    frameSegment = s;
    output.writeSegment += 1;
}

void EndSoundFrame() {
    if (output.frameRegion == nullptr || scratchFrame) {
        output.frameRegion = nullptr;
        return;
    }
    output.releasedOffset = output.segmentOffset;
    output.releasedBytes = output.segmentBytes;
    output.frameRegion = nullptr;
}

void ReleaseFadingSegment(machine::Timing timing) {
    BeginSoundFrame(timing);
    if (output.frameRegion != nullptr) {
        const uint32_t frameBytes = output.sampleFrameBytes;
        const uint32_t channels = frameBytes / 2;
        const uint32_t samples = output.segmentBytes / frameBytes;
        const uint32_t before = (output.segmentOffset + output.ringBytes - frameBytes) % output.ringBytes;
        int16_t last[2] = {0, 0};
        std::memcpy(last, ring + before, frameBytes);
        for (uint32_t i = 0; i < samples; ++i)
            for (uint32_t c = 0; c < channels; ++c) {
                const auto level = static_cast<int16_t>(last[c] * static_cast<int32_t>(samples - 1 - i) /
                                                        static_cast<int32_t>(samples));
                std::memcpy(output.frameRegion + i * frameBytes + 2 * c, &level, 2);
            }
    }
    EndSoundFrame();
}

int32_t AudioSegment(machine::Timing timing) {
    if (!output.ringExists) return -1;
    const RingLayout* layout = FindRingLayout(timing, output.sampleRate);
    if (layout == nullptr) return 0;
    return static_cast<int32_t>(SegmentAt(*layout, output.sampleFrameBytes, output.playPosition));
}

uint32_t TakeReleasedSegment(const uint8_t** data) {
    uint32_t bytes = output.releasedBytes;
    *data = ring + output.releasedOffset;
    output.releasedBytes = 0;
    return bytes;
}

}  // namespace sound
