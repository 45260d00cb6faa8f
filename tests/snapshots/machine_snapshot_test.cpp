// The machine's own snapshots: restored, the machine runs on exactly as it
// did from the moment it was captured (every instruction, every state
// byte), where a state file's load resets the sound as loading a slot does.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/rom_image.h"
#include "core/cpu.h"
#include "core/host.h"
#include "machine/frame.h"
#include "ppu/renderer.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> picture(static_cast<size_t>(ppu::FRAME_WIDTH) * ppu::FRAME_HEIGHT * 4);
int BeginPicture() {
    ppu::frameBuffer.linePointer = picture.data();
    ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
    return 0;
}
void EndPicture() { ppu::PaintLines(); }

// A digest of every instruction's registers.
uint64_t traceDigest = 0;
void DigestInstruction() {
    cpu::PackStatus();
    const cpu::CpuRegisters& r = cpu::regs;
    const uint64_t word = uint64_t{r.pc} | uint64_t{r.a} << 16 | uint64_t{r.x} << 24 | uint64_t{r.y} << 32 |
                          uint64_t{r.p} << 40 | uint64_t{r.s} << 48;
    traceDigest = (traceDigest ^ word) * 0x100000001B3ull;
}

std::vector<uint8_t> StateBytes() {
    std::vector<uint8_t> bytes(snapshots::STATE_BUFFER_SIZE);
    bytes.resize(static_cast<size_t>(snapshots::SaveState(bytes.data(), 0)));
    return bytes;
}

struct FrameRun {
    uint64_t trace;
    std::vector<uint8_t> state;
    std::vector<uint8_t> lastPicture;
};

FrameRun RunFrames(int frames) {
    traceDigest = 0;
    for (int f = 0; f < frames; ++f) {
        machine::RunFrame(machine::NTSC, true);
        const uint8_t* released = nullptr;
        sound::TakeReleasedSegment(&released);
    }
    return {traceDigest, StateBytes(), picture};
}

class MachineSnapshots : public testing_support::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ppu::SetUpRenderer(32);
        host::ops.BeginFrame = BeginPicture;
        host::ops.EndFrame = EndPicture;
        sound::CreateSoundOutput();
        cpu::traceHook = DigestInstruction;
    }
    void TearDown() override {
        cpu::traceHook = nullptr;
        machine::CloseGame();
        MachineTest::TearDown();
    }
};

// Programs that keep the sample channel playing, the CPU mid-instruction at
// the frame's end and a sprite-0 wait or a line interrupt going.
TEST_F(MachineSnapshots, ARestoredSnapshotRunsOnAsTheMachineDid) {
    for (const char* name : {"sound_busy", "sprite0_hit", "line_irq", "tone_vrc7", "tone_n163"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(machine::LoadGame((fs::path(QUIVELA_TEST_ROMS) / (std::string(name) + ".nes")).string()),
                  cart::LOAD_OK);
        RunFrames(37);
        std::vector<uint8_t> snapshot(snapshots::STATE_BUFFER_SIZE);
        const int32_t length = snapshots::CaptureMachine(snapshot.data());
        ASSERT_GT(length, 0);
        snapshot.resize(static_cast<size_t>(length));
        const FrameRun straight = RunFrames(23);
        ASSERT_TRUE(snapshots::RestoreMachine(snapshot.data(), snapshot.size()));
        const FrameRun again = RunFrames(23);
        EXPECT_EQ(straight.trace, again.trace);
        EXPECT_EQ(straight.state, again.state);
        EXPECT_EQ(straight.lastPicture, again.lastPicture);
        machine::CloseGame();
    }
}

TEST_F(MachineSnapshots, BytesThatAreNotASnapshotOfThisGameAreRefused) {
    ASSERT_EQ(machine::LoadGame((fs::path(QUIVELA_TEST_ROMS) / "sound_busy.nes").string()), cart::LOAD_OK);
    RunFrames(5);
    std::vector<uint8_t> snapshot(snapshots::STATE_BUFFER_SIZE);
    snapshot.resize(static_cast<size_t>(snapshots::CaptureMachine(snapshot.data())));
    const std::vector<uint8_t> before = StateBytes();
    // A state file's bytes alone, one byte more, a wrong magic.
    std::vector<uint8_t> cases[3] = {before, snapshot, snapshot};
    cases[1].push_back(0);
    cases[2][0] = 'X';
    for (const std::vector<uint8_t>& bytes : cases) {
        EXPECT_FALSE(snapshots::RestoreMachine(bytes.data(), bytes.size()));
        EXPECT_EQ(StateBytes(), before);
    }
}

}  // namespace
