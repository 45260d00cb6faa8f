// A CPU waiting in a loop that changes nothing has the rest of its slice
// taken at once. That must leave the machine exactly where running every
// turn would: the same registers, memory, pc and cycle budget after every
// frame. A trace hook turns the shortcut off, which gives the reference run.
#include <cstring>
#include <string>
#include <vector>

#include "core/address_space.h"
#include "core/cpu.h"
#include "core/frame.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"

namespace {

struct Program {
    std::string name;
    std::vector<uint8_t> main;        // at $8000, the reset entry
    std::vector<uint8_t> interrupt;   // at $9000, the NMI handler
    uint32_t frames;
};

// Each program enables the NMI first: LDA #$80; STA $2000.
const std::vector<uint8_t> ENABLE_NMI = {0xA9, 0x80, 0x8D, 0x00, 0x20};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Program> PROGRAMS = {
    // Waits for the NMI to set $10: LDA $10; BEQ back; then clears it and counts.
    {"load and branch",
     Concat(ENABLE_NMI, {0xA5, 0x10, 0xF0, 0xFC, 0xA9, 0x00, 0x85, 0x10, 0xE6, 0x11, 0x4C, 0x05, 0x80}),
     {0xE6, 0x10, 0xE6, 0x12, 0x40},  // INC $10; INC $12; RTI
     6},
    // Waits for $13 to move away from A: LDA $13; CMP $13; BEQ back.
    {"compare and branch",
     Concat(ENABLE_NMI, {0xA5, 0x13, 0xC5, 0x13, 0xF0, 0xFC, 0xE6, 0x11, 0x4C, 0x05, 0x80}),
     {0xE6, 0x13, 0x40},  // INC $13; RTI
     6},
    // Waits on a bit of an absolute RAM address: BIT $0300; BPL back.
    {"bit test on absolute RAM",
     Concat(ENABLE_NMI, {0x2C, 0x00, 0x03, 0x10, 0xFB, 0xA9, 0x00, 0x8D, 0x00, 0x03, 0x4C, 0x05, 0x80}),
     {0xA9, 0x80, 0x8D, 0x00, 0x03, 0x40},  // LDA #$80; STA $0300; RTI
     6},
    // Spins on itself until the NMI, which counts in $12.
    {"jump onto itself", Concat(ENABLE_NMI, {0x4C, 0x05, 0x80}), {0xE6, 0x12, 0x40}, 6},
    // AND with a changing A: not a fixed point on the first turn.
    {"and that converges",
     Concat(ENABLE_NMI, {0xA9, 0xFF, 0x25, 0x14, 0xD0, 0xFC, 0xE6, 0x11, 0x4C, 0x05, 0x80}),
     {0xA9, 0x0F, 0x85, 0x14, 0x40},  // LDA #$0F; STA $14; RTI
     6},
    // The waiting read is of a register: never shortened, still the same.
    {"status polling", Concat(ENABLE_NMI, {0xAD, 0x02, 0x20, 0x10, 0xFB, 0xE6, 0x11, 0x4C, 0x05, 0x80}),
     {0x40}, 6},
};

struct Snapshot {
    cpu::CpuRegisters regs;
    int32_t budget;
    std::vector<uint8_t> ram;
    uint8_t status;
    bool operator==(const Snapshot& other) const {
        const cpu::CpuRegisters& o = other.regs;
        return regs.a == o.a && regs.x == o.x && regs.y == o.y && regs.s == o.s && regs.pc == o.pc &&
               regs.p == o.p && regs.dataLatch == o.dataLatch && budget == other.budget && ram == other.ram &&
               status == other.status;
    }
};

Snapshot Take() {
    cpu::PackStatus();
    return {cpu::regs, cpu::cycleBudget, std::vector<uint8_t>(cpu::workRam, cpu::workRam + cpu::WORK_RAM_SIZE),
            ppu::state.status};
}

long instructionsTraced = 0;
void CountInstruction() { ++instructionsTraced; }

std::vector<Snapshot> RunProgram(const Program& program, bool traced) {
    testing_support::ResetMachine();
    std::memcpy(cpu::PrgMemory, program.main.data(), program.main.size());
    std::memcpy(cpu::PrgMemory + 0x1000, program.interrupt.data(), program.interrupt.size());
    const uint8_t vectors[6] = {0x00, 0x90, 0x00, 0x80, 0x00, 0x90};
    std::memcpy(cpu::PrgMemory + 0x7FFA, vectors, sizeof vectors);
    cpu::ResetCpu();
    cpu::traceHook = traced ? CountInstruction : nullptr;
    std::vector<Snapshot> frames;
    for (uint32_t frame = 0; frame < program.frames; ++frame) {
        machine::RunFrame(frame % 2 ? machine::PAL : machine::NTSC, false);
        frames.push_back(Take());
    }
    return frames;
}

TEST(IdleLoop, ShortenedWaitsEndWhereFullRunsEnd) {
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::vector<Snapshot> reference = RunProgram(program, true);
        std::vector<Snapshot> shortened = RunProgram(program, false);
        ASSERT_EQ(reference.size(), shortened.size());
        for (size_t frame = 0; frame < reference.size(); ++frame) {
            EXPECT_TRUE(reference[frame] == shortened[frame]) << "frame " << frame << ": pc " << std::hex
                                                             << reference[frame].regs.pc << " vs "
                                                             << shortened[frame].regs.pc << ", budget " << std::dec
                                                             << reference[frame].budget << " vs "
                                                             << shortened[frame].budget;
        }
        // The programs do reach their waits and leave them.
        EXPECT_NE(reference.back().ram, std::vector<uint8_t>(cpu::WORK_RAM_SIZE, 0));
    }
}

}  // namespace
