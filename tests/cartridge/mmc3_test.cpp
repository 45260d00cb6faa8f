// MMC3 (mapper 4): 8 KB PRG banks, 2 KB and 1 KB CHR banks decoded through
// address AND $E001, and the scanline counter clocked at the start of each
// visible line.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/mapper_test_support.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "ppu/registers.h"

namespace {

using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class Mmc3Mapper : public mapper_test::MapperTest {};

// State block offsets: the common board block, registers from offset 8.
constexpr size_t REGISTERS = 8;
constexpr size_t IRQ_RELOAD = REGISTERS + 11;
constexpr size_t IRQ_COUNTER = REGISTERS + 12;
constexpr size_t IRQ_ENABLED = REGISTERS + 13;

// Loads bank register `reg` (0-7) with `value`, keeping the modes of `select`.
void LoadBank(int reg, uint8_t value, uint8_t select = 0) {
    cpu::CpuWrite(0x8000, static_cast<uint8_t>(select | reg));
    cpu::CpuWrite(0x8001, value);
}

struct Write {
    uint32_t address;
    uint8_t value;
};

// Register writes and the windows and arrangement they leave: 8 KB PRG
// banks at $8000-$E000, 1 KB CHR banks at pattern pages 0-7.
TEST_F(Mmc3Mapper, RegistersGiveEveryWindowAndTheMirroring) {
    struct Case {
        const char* name;
        int chrBanks;        // of 8 KB; 0: CHR RAM
        uint8_t flags6Low;   // header byte 6: mirroring, battery, four-screen
        uint16_t ramSizes;   // NES 2.0 bytes 10 and 11 (0: an iNES 1.0 header)
        std::vector<Write> writes;
        Banks prg, chr;
        uint32_t mirroring;
    };
    const uint32_t H = ppu::MIRROR_HORIZONTAL, V = ppu::MIRROR_VERTICAL;
    const Case cases[] = {
        {"power-on", 32, 0x01, 0, {}, {0, 1, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}, V},
        {"R6 and R7", 32, 0x00, 0, {{0x8000, 6}, {0x8001, 5}, {0x8000, 7}, {0x8001, 9}}, {5, 9, 30, 31},
         {0, 1, 2, 3, 4, 5, 6, 7}, H},
        {"PRG mode $40 swaps $8000 and $C000 at once", 32, 0x00, 0, {{0x8000, 6}, {0x8001, 5}, {0x8000, 0x40}},
         {30, 1, 5, 31}, {0, 1, 2, 3, 4, 5, 6, 7}, H},
        {"R0 and R1 are 2 KB, bit 0 ignored", 32, 0x00, 0, {{0x8000, 0}, {0x8001, 9}, {0x8000, 1}, {0x8001, 20}},
         {0, 1, 30, 31}, {8, 9, 20, 21, 4, 5, 6, 7}, H},
        {"R2-R5 are 1 KB", 32, 0x00, 0,
         {{0x8000, 2}, {0x8001, 40}, {0x8000, 3}, {0x8001, 41}, {0x8000, 4}, {0x8001, 50}, {0x8000, 5}, {0x8001, 99}},
         {0, 1, 30, 31}, {0, 1, 2, 3, 40, 41, 50, 99}, H},
        {"CHR inversion swaps the halves at once", 32, 0x00, 0, {{0x8000, 2}, {0x8001, 40}, {0x8000, 0x80}},
         {0, 1, 30, 31}, {40, 5, 6, 7, 0, 1, 2, 3}, H},
        {"$A000: vertical, then horizontal", 32, 0x00, 0, {{0xA000, 0}}, {0, 1, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}, V},
        {"$BFFE acts as $A000", 32, 0x01, 0, {{0xBFFE, 1}}, {0, 1, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}, H},
        {"$9FFE and $9FFF act as $8000 and $8001", 32, 0x00, 0, {{0x9FFE, 6}, {0x9FFF, 2}}, {2, 1, 30, 31},
         {0, 1, 2, 3, 4, 5, 6, 7}, H},
        {"CHR RAM is switched by R0-R5", 0, 0x00, 0, {{0x8000, 2}, {0x8001, 1}, {0x8000, 0}, {0x8001, 6}}, {0, 1, 30, 31},
         {6, 7, 2, 3, 1, 5, 6, 7}, H},
        {"32 KB of CHR RAM (NES 2.0)", 0, 0x00, 0x0009, {{0x8000, 2}, {0x8001, 30}}, {0, 1, 30, 31},
         {0, 1, 2, 3, 30, 5, 6, 7}, H},
        {"four-screen: $A000 changes nothing", 32, 0x08, 0, {{0xA000, 1}, {0xA000, 0}}, {0, 1, 30, 31},
         {0, 1, 2, 3, 4, 5, 6, 7}, ppu::MIRROR_FOUR_SCREEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ramSizes == 0) {
            Load(4, 16, c.chrBanks, c.flags6Low);
        } else {
            Load(4, 16, c.chrBanks, c.flags6Low, 0, c.ramSizes);
        }
        for (const Write& w : c.writes) cpu::CpuWrite(w.address, w.value);
        EXPECT_EQ(VisiblePrgBanks(0x2000), c.prg);
        EXPECT_EQ(VisibleChrBanks(0x400), c.chr);
        EXPECT_EQ(ppu::state.mirroring, c.mirroring);
        machine::CloseGame();
    }
}

// CHR RAM written through the data port lands where the windows show it.
TEST_F(Mmc3Mapper, ChrRamWritesFollowTheWindows) {
    Load(4, 4, 0);
    LoadBank(2, 5);  // page 4 shows RAM bank 5
    ppu::WriteVideoMemory(0x1010, 0xAB);
    EXPECT_EQ(ppu::chrMemory[5 * 0x400 + 0x10], 0xAB);
    EXPECT_EQ(ppu::ReadVideoMemory(0x1010), 0xAB);
    LoadBank(2, 4);
    EXPECT_NE(ppu::chrMemory[4 * 0x400 + 0x10], 0xAB);
}

// $A001 (bit 7 enables the PRG RAM, bit 6 protects it) where the header
// names an MMC3; iNES 1.0 images of mapper 4 (MMC6 shares the number) keep
// it open. TxSROM is an MMC3 board whatever its header.
TEST_F(Mmc3Mapper, A001EnablesAndProtectsTheRamOnAnMmc3) {
    enum Header { INES, NES2_MMC3, NES2_SUBMAPPER_1 };
    struct Case {
        const char* name;
        int number;
        Header header;
        std::vector<uint8_t> values;  // written to $A001 in turn
        bool readable, writable;
    };
    const Case cases[] = {
        {"MMC3: open at power-on", 4, NES2_MMC3, {}, true, true},
        {"MMC3: $00 disables it", 4, NES2_MMC3, {0x00}, false, false},
        {"MMC3: $80 enables it again", 4, NES2_MMC3, {0x00, 0x80}, true, true},
        {"MMC3: $C0 protects it from writes", 4, NES2_MMC3, {0xC0}, true, false},
        {"MMC3: $40 alone leaves it off", 4, NES2_MMC3, {0x40}, false, false},
        {"iNES 1.0: $00 leaves it open", 4, INES, {0x00}, true, true},
        {"iNES 1.0: $C0 too", 4, INES, {0xC0}, true, true},
        {"NES 2.0, another submapper: open", 4, NES2_SUBMAPPER_1, {0x00}, true, true},
        {"TxSROM, iNES 1.0: $C0 protects it", 118, INES, {0xC0}, true, false},
        {"TxSROM, NES 2.0: $00 disables it", 118, NES2_MMC3, {0x00}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.header == INES) {
            Load(c.number, 4, 1);
        } else {
            Load(c.number, 4, 1, 0, c.header == NES2_MMC3 ? 0 : 1, 0x0700);
        }
        for (uint8_t value : c.values) cpu::CpuWrite(0xA001, value);
        cpu::Sram[0x123] = 0x5C;
        EXPECT_EQ(cpu::CpuRead(0x6123), c.readable ? 0x5C : 0x61);
        cpu::CpuWrite(0x6124, 0x77);
        EXPECT_EQ(cpu::Sram[0x124], c.writable ? 0x77 : 0x00);
        if (c.number == 4) {
            EXPECT_EQ(cart::sramEnabled, c.values.empty() ? 0 : c.values.back() >> 7) << "as states keep it";
        }
        machine::CloseGame();
    }
}

// ---------------------------------------------------------------------------
// The scanline counter

class Mmc3Scanlines : public mapper_test::MapperTest {
protected:
    void SetUp() override {
        MapperTest::SetUp();
        Load(4, 2, 1);
        ppu::state.showBackground = 0x08;
        cpu::regs.irqDisable = 0;
    }
    // Whether the CPU has taken an interrupt since the last call: it is then
    // at the vector, with interrupts masked.
    bool TookInterrupt() {
        uint32_t vector = cpu::CpuRead(0xFFFE) | cpu::CpuRead(0xFFFF) << 8;
        bool taken = cpu::regs.pc == vector && cpu::regs.irqDisable;
        cpu::regs.pc = 0x8000;
        cpu::regs.irqDisable = 0;
        return taken;
    }
};

TEST_F(Mmc3Scanlines, CountsDownAndInterruptsOnTheLineAfterZero) {
    cpu::CpuWrite(0xC000, 2);
    cpu::CpuWrite(0xC001, 5);
    cpu::CpuWrite(0xE001, 0);
    cpu::regs.pc = 0x8000;
    struct Line {
        uint8_t counter;  // after the line's clock
        uint32_t enabled;
        bool interrupt;
    };
    const Line lines[] = {
        {1, 1, false},  // line 0: 2 -> 1
        {0, 1, false},  // line 1: 1 -> 0
        {5, 0, true},   // line 2: finds 0, reloads, disables, interrupts
        {5, 0, false},  // disabled: the counter stands still
    };
    for (size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i);
        cart::currentMapper.OnScanline();
        EXPECT_EQ(StateByte(IRQ_COUNTER), lines[i].counter);
        EXPECT_EQ(StateByte(IRQ_ENABLED), lines[i].enabled);
        EXPECT_EQ(TookInterrupt(), lines[i].interrupt);
    }
    // $E001 starts it again from the reloaded value: 5 more lines, then the interrupt.
    cpu::CpuWrite(0xE001, 0);
    for (int line = 0; line < 5; ++line) {
        cart::currentMapper.OnScanline();
        EXPECT_FALSE(TookInterrupt());
    }
    cart::currentMapper.OnScanline();
    EXPECT_TRUE(TookInterrupt());
}

TEST_F(Mmc3Scanlines, ReloadOfZeroInterruptsOnTheFirstLineAfterEachEnable) {
    cpu::CpuWrite(0xC000, 0);
    cpu::CpuWrite(0xC001, 0);
    for (int round = 0; round < 3; ++round) {
        cpu::CpuWrite(0xE001, 0);
        cart::currentMapper.OnScanline();
        EXPECT_TRUE(TookInterrupt()) << "round " << round;
        EXPECT_EQ(StateByte(IRQ_COUNTER), 0);
        cart::currentMapper.OnScanline();
        EXPECT_FALSE(TookInterrupt()) << "round " << round;
    }
}

TEST_F(Mmc3Scanlines, StandsStillWhileDisabledOrWithRenderingOff) {
    struct Case {
        const char* name;
        uint8_t showBackground, showSprites;
        uint8_t enable;  // $E001 written when 1, $E000 when 0
    };
    const Case cases[] = {
        {"picture off", 0, 0, 1},
        {"counter disabled", 0x08, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu::CpuWrite(0xC000, 3);
        cpu::CpuWrite(c.enable ? 0xE001 : 0xE000, 0);
        ppu::state.showBackground = c.showBackground;
        ppu::state.showSprites = c.showSprites;
        for (int line = 0; line < 240; ++line) cart::currentMapper.OnScanline();
        EXPECT_EQ(StateByte(IRQ_COUNTER), 3);
        EXPECT_FALSE(TookInterrupt());
    }
    // Sprites alone are enough to count.
    ppu::state.showBackground = 0;
    ppu::state.showSprites = 0x10;
    cpu::CpuWrite(0xE001, 0);
    cart::currentMapper.OnScanline();
    EXPECT_EQ(StateByte(IRQ_COUNTER), 2);
}

TEST_F(Mmc3Scanlines, InterruptIsDroppedWhileTheCpuMasksInterrupts) {
    cpu::CpuWrite(0xC000, 0);
    cpu::CpuWrite(0xC001, 7);
    cpu::CpuWrite(0xE001, 0);
    cpu::regs.pc = 0x8123;
    cpu::regs.irqDisable = 1;
    cart::currentMapper.OnScanline();
    EXPECT_EQ(cpu::regs.pc, 0x8123u);
    EXPECT_EQ(StateByte(IRQ_COUNTER), 7);
    EXPECT_EQ(StateByte(IRQ_ENABLED), 0);  // and it is not kept for later
    cpu::regs.irqDisable = 0;
    cart::currentMapper.OnScanline();
    EXPECT_EQ(cpu::regs.pc, 0x8123u);
}

// The frame loop clocks the counter once at the start of each visible line,
// before the line's CPU time: N written to $C000 interrupts as line N + 1
// begins.
TEST_F(Mmc3Scanlines, FrameClocksOncePerVisibleLine) {
    // The IRQ handler counts the interrupts in $00 and returns; the main
    // program spins in place with interrupts enabled.
    const uint8_t handler[] = {0xE6, 0x00, 0x40};  // INC $00; RTI
    const uint8_t loop[] = {0x58, 0x4C, 0x01, 0x80};  // CLI; JMP $8001
    std::memcpy(cpu::PrgMemory + cpu::PrgOffset(0x8000), loop, sizeof loop);
    std::memcpy(cpu::PrgMemory + cpu::PrgOffset(0x9000), handler, sizeof handler);
    cpu::PrgMemory[cpu::PrgOffset(0xFFFE)] = 0x00;
    cpu::PrgMemory[cpu::PrgOffset(0xFFFF)] = 0x90;
    cpu::regs.pc = 0x8000;
    for (uint8_t n : {uint8_t{0}, uint8_t{100}, uint8_t{238}, uint8_t{239}, uint8_t{255}}) {
        SCOPED_TRACE(testing::Message() << "counter " << int{n});
        cpu::workRam[0] = 0;
        cpu::CpuWrite(0xC000, n);
        cpu::CpuWrite(0xC001, 0x11);
        cpu::CpuWrite(0xE001, 0);
        machine::RunFrame(machine::NTSC, false);
        EXPECT_EQ(cpu::workRam[0], n < 240 ? 1 : 0);
        EXPECT_EQ(StateByte(IRQ_COUNTER), n < 240 ? 0x11 : n - 240);
        cpu::CpuWrite(0xE000, 0);
    }
}

}  // namespace
