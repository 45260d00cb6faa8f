// The renderer's line operations exist in a baseline form and, on processors
// with AVX2, in a form compiled for AVX2. Whole programs run once with each
// form must give the same picture in every frame, at both depths, and the
// same machine state (sprite-0 hits and the eight-sprite flag reach the
// program through it).
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "core/host.h"
#include "core/vector_width.h"
#include "ppu/registers.h"
#include "ppu/renderer.h"
#include "support/machine_fixture.h"
#include "support/tool_runner.h"
#include "video/palette.h"

namespace {

namespace fs = std::filesystem;

constexpr int FRAMES = 300;

// The picture storage, and a digest of each frame's picture as it ends.
std::vector<uint8_t> picture;
std::vector<uint64_t> frameDigests;

int BeginPicture() {
    ppu::frameBuffer.linePointer = picture.data();
    ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
    return 0;
}

void EndPicture() {
    ppu::PaintLines();
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t byte : picture) digest = (digest ^ byte) * 1099511628211ull;
    frameDigests.push_back(digest);
}

struct ProgramRun {
    std::vector<uint64_t> digests;
    std::vector<uint8_t> lastPicture;
    std::vector<uint8_t> workRam;
    uint8_t status;
};

class RendererForms : public testing_support::MachineTest {
protected:
    void TearDown() override {
        host::wideVectors = wideAtStart;
        ppu::SetUpRenderer(32);
        testing_support::MachineTest::TearDown();
    }

    ProgramRun RunProgram(const fs::path& rom, int bits, bool wide) {
        testing_support::ResetMachine();
        video::RefreshPaletteColours();  // the colours of the cleared palette RAM, whatever ran before
        host::wideVectors = wide;
        ppu::SetUpRenderer(bits);
        host::ops.BeginFrame = BeginPicture;
        host::ops.EndFrame = EndPicture;
        picture.assign(static_cast<size_t>(ppu::FRAME_WIDTH) * ppu::FRAME_HEIGHT * 4, 0);
        frameDigests.clear();
        EXPECT_EQ(machine::LoadGame(rom.string()), cart::LOAD_OK) << rom;
        for (int frame = 0; frame < FRAMES; ++frame) machine::RunFrame(machine::NTSC, true);
        ProgramRun run{frameDigests, picture, {cpu::workRam, cpu::workRam + sizeof cpu::workRam}, ppu::state.status};
        machine::CloseGame();
        return run;
    }

    void ExpectSameRuns(const fs::path& rom) {
        for (int bits : {16, 32}) {
            SCOPED_TRACE(rom.filename().string() + " at " + std::to_string(bits) + " bits");
            ProgramRun baseline = RunProgram(rom, bits, false);
            ProgramRun wide = RunProgram(rom, bits, true);
            ASSERT_EQ(baseline.digests.size(), static_cast<size_t>(FRAMES));
            for (int frame = 0; frame < FRAMES; ++frame)
                ASSERT_EQ(baseline.digests[frame], wide.digests[frame]) << "first differing frame: " << frame;
            EXPECT_EQ(baseline.lastPicture, wide.lastPicture);
            EXPECT_EQ(baseline.workRam, wide.workRam);
            EXPECT_EQ(baseline.status, wide.status);
        }
    }

    const bool wideAtStart = host::wideVectors;
};

TEST_F(RendererForms, OwnPictureProgramsLookTheSameInBothForms) {
    if (!host::processorHasWideVectors) GTEST_SKIP() << "this processor has no AVX2: only the baseline form exists here";
    for (const char* name : {"bg_scroll", "sprites", "sprite_overflow", "left_column", "sprite0_hit"})
        ExpectSameRuns(fs::path(QUIVELA_TEST_ROMS) / (std::string(name) + ".nes"));
}

TEST_F(RendererForms, PublicDemosLookTheSameInBothForms) {
    if (!host::processorHasWideVectors) GTEST_SKIP() << "this processor has no AVX2: only the baseline form exists here";
    SKIP_WITHOUT_SHARED_ROMS();
    for (const char* name : {"spritecans", "scroll", "flowing_palette", "full_palette"})
        ExpectSameRuns(testing_support::SharedRoms() / "demos" / (std::string(name) + ".nes"));
}

}  // namespace
