// The frame routine: cycle totals, the order of its steps, the NMI and the
// vertical-blank and sprite-0 status timing.
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "core/host.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"

namespace {

using machine::NTSC;
using machine::PAL;

constexpr uint32_t RESET_ADDRESS = 0x8000;
constexpr uint32_t NMI_ADDRESS = 0xF100;

// Puts `code` at CPU address `address` (PRG with an identity bank table).
void Poke(uint32_t address, const std::vector<uint8_t>& code) {
    for (size_t i = 0; i < code.size(); ++i) cpu::PrgMemory[address - 0x8000 + i] = code[i];
}

// A machine that runs a slide of NOPs from $8000 with a JMP back at $F000.
// Its NMI handler at $F100 is `nmiHandler` followed by a JMP into the slide.
void LoadNopMachine(const std::vector<uint8_t>& nmiHandler = {}) {
    std::memset(cpu::PrgMemory, 0xEA, 0x8000);
    Poke(0xF000, {0x4C, 0x00, 0x80});  // JMP $8000
    Poke(NMI_ADDRESS, nmiHandler);
    Poke(NMI_ADDRESS + static_cast<uint32_t>(nmiHandler.size()), {0x4C, 0x00, 0x80});
    Poke(0xFFFA, {NMI_ADDRESS & 0xFF, NMI_ADDRESS >> 8, RESET_ADDRESS & 0xFF, RESET_ADDRESS >> 8, 0x00, 0xA0});
    cpu::ResetCpu();
}

// Counts the cycles the CPU spends, instruction by instruction, from the
// opcodes it executes (NOP 2, JMP 3; the tests run nothing else there).
long cyclesRun = 0;
void CountCycles() {
    uint8_t opcode = cpu::CpuRead(cpu::regs.pc);
    cyclesRun += opcode == 0x4C ? 3 : 2;
}

// Line numbers as the frame driver starts them, seen through the mapper's
// per-line hook.
int currentLine = -1;
std::vector<std::string> events;
void CountLine() {
    ++currentLine;
    events.push_back("line");
}
int BeginFrameOk() {
    events.push_back("begin");
    return 0;
}
int BeginFrameFails() {
    events.push_back("begin");
    return -1;
}
void EndFrameRecorded() { events.push_back("end"); }

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ResetMachine();
        cyclesRun = 0;
        currentLine = -1;
        events.clear();
        cart::currentMapper.OnScanline = CountLine;
        host::ops.BeginFrame = BeginFrameOk;
        host::ops.EndFrame = EndFrameRecorded;
    }
};

TEST_F(FrameTest, FrameGivesTheCpuItsCycleTotal) {
    struct Case {
        machine::Timing timing;
        long cyclesPerFrame;
    };
    for (const Case& c : {Case{NTSC, 29568}, Case{PAL, 36168}}) {
        SetUp();
        LoadNopMachine();
        cpu::traceHook = CountCycles;
        constexpr int FRAMES = 10;
        for (int i = 0; i < FRAMES; ++i) machine::RunFrame(c.timing, i % 2 == 0);
        // The overshoot carried in the budget is less than one instruction.
        EXPECT_NEAR(cyclesRun, FRAMES * c.cyclesPerFrame, 3) << "timing " << c.timing;
        EXPECT_GT(cpu::cycleBudget, -3);
        EXPECT_LT(cpu::cycleBudget, 0);
    }
}

TEST_F(FrameTest, DrawnFrameLocksRunsLinesThenPresents) {
    LoadNopMachine();
    machine::RunFrame(NTSC, true);
    ASSERT_EQ(events.size(), 242u);
    EXPECT_EQ(events.front(), "begin");
    EXPECT_EQ(events.back(), "end");
    EXPECT_EQ(currentLine, 239);

    events.clear();
    machine::RunFrame(NTSC, false);
    EXPECT_EQ(events, std::vector<std::string>(240, "line"));
}

TEST_F(FrameTest, FailedLockSkipsTheWholeFrame) {
    LoadNopMachine();
    host::ops.BeginFrame = BeginFrameFails;
    cpu::traceHook = CountCycles;
    ppu::state.status = 0;
    machine::RunFrame(NTSC, true);
    EXPECT_EQ(events, std::vector<std::string>{"begin"});
    EXPECT_EQ(cyclesRun, 0);
    EXPECT_EQ(ppu::state.status, 0);
}

// The NMI handler's first instruction reads $2002 into $10.
const std::vector<uint8_t> READ_STATUS_HANDLER = {0xAD, 0x02, 0x20, 0x85, 0x10};  // LDA $2002; STA $10

void EnableNmi() { ppu::WritePpuRegister(0, 0x80); }

TEST_F(FrameTest, NmiHandlerSeesVerticalBlankAsThePreviousFrameLeftIt) {
    struct Case {
        machine::Timing timing;
        uint8_t secondFrameRead;  // NTSC keeps bit 7 until a read; PAL clears it
    };
    for (const Case& c : {Case{NTSC, 0x80}, Case{PAL, 0x00}}) {
        SetUp();
        LoadNopMachine(READ_STATUS_HANDLER);
        EnableNmi();
        machine::RunFrame(c.timing, false);
        EXPECT_EQ(cpu::workRam[0x10], 0x00) << "first frame, timing " << c.timing;
        machine::RunFrame(c.timing, false);
        EXPECT_EQ(cpu::workRam[0x10], c.secondFrameRead) << "second frame, timing " << c.timing;
    }
}

// Records how many cycles after the NMI entry the vertical-blank flag rises.
long nmiAt = -1;
long vblankAt = -1;
void WatchVerticalBlank() {
    if (cpu::regs.pc == NMI_ADDRESS && nmiAt < 0) nmiAt = cyclesRun;
    if (nmiAt >= 0 && vblankAt < 0 && (ppu::state.status & 0x80)) vblankAt = cyclesRun;
    CountCycles();
}

TEST_F(FrameTest, VerticalBlankRisesTwoLinesAfterTheNmi) {
    struct Case {
        machine::Timing timing;
        long leadCycles;
    };
    for (const Case& c : {Case{NTSC, 224}, Case{PAL, 274}}) {
        SetUp();
        nmiAt = vblankAt = -1;
        LoadNopMachine();
        EnableNmi();
        cpu::traceHook = WatchVerticalBlank;
        machine::RunFrame(c.timing, false);
        ASSERT_GE(nmiAt, 0);
        ASSERT_GE(vblankAt, 0);
        // Give or take the overshoot carried into and out of the lead slice.
        EXPECT_NEAR(vblankAt - nmiAt, c.leadCycles, 2) << "timing " << c.timing;
    }
}

TEST_F(FrameTest, VerticalBlankFlagIsSetEvenWithoutNmi) {
    LoadNopMachine();
    machine::RunFrame(NTSC, false);
    EXPECT_EQ(cpu::regs.s, 0xFF);  // no interrupt entry pushed anything
    EXPECT_NE(ppu::state.status & 0x80, 0);
}

// Status bit 7 as each line's CPU time sees it, in a game that never reads $2002.
std::vector<int> vblankByLine;
void SampleVerticalBlank() {
    if (currentLine >= 0 && currentLine < 240 && vblankByLine[currentLine] < 0)
        vblankByLine[currentLine] = ppu::state.status >> 7;
}

TEST_F(FrameTest, UnreadVerticalBlankStaysSetInNtscAndIsClearedInPal) {
    struct Case {
        machine::Timing timing;
        int seenDuringLines;
    };
    for (const Case& c : {Case{NTSC, 1}, Case{PAL, 0}}) {
        SetUp();
        LoadNopMachine();
        machine::RunFrame(c.timing, false);
        currentLine = -1;
        vblankByLine.assign(240, -1);
        cpu::traceHook = SampleVerticalBlank;
        machine::RunFrame(c.timing, false);
        EXPECT_EQ(vblankByLine, std::vector<int>(240, c.seenDuringLines)) << "timing " << c.timing;
    }
}

// Sprite-0 hits: pending after line 30's evaluation, visible from line 31 on.
int hitLine = 30;
void LineWithSpriteZero() {
    CountLine();
    if (currentLine == hitLine) ppu::state.spriteZeroPending = 1;
}
std::vector<int> hitByLine;
void SampleSpriteZero() {
    if (currentLine >= 0 && currentLine < 240 && hitByLine[currentLine] < 0)
        hitByLine[currentLine] = (ppu::state.status >> 6) & 1;
}

TEST_F(FrameTest, SpriteZeroHitShowsFromTheNextLineUntilTheFrameEnds) {
    LoadNopMachine();
    cart::currentMapper.OnScanline = LineWithSpriteZero;
    hitByLine.assign(240, -1);
    cpu::traceHook = SampleSpriteZero;
    machine::RunFrame(NTSC, false);
    for (int line = 0; line < 240; ++line) EXPECT_EQ(hitByLine[line], line > hitLine ? 1 : 0) << "line " << line;
    EXPECT_EQ(ppu::state.spriteZeroPending, 0);

    // The next frame starts with the bit clear.
    hitLine = -1;
    currentLine = -1;
    hitByLine.assign(240, -1);
    machine::RunFrame(NTSC, false);
    EXPECT_EQ(hitByLine[0], 0);
    hitLine = 30;
}

}  // namespace
