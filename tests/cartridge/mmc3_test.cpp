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

// State block offsets.
constexpr size_t BANK_SELECT = 4;
constexpr size_t PRG_MODE = 8;
constexpr size_t CHR_INVERT = 12;
constexpr size_t IRQ_COUNTER = 20;
constexpr size_t IRQ_RELOAD = 21;
constexpr size_t IRQ_ENABLED = 24;
constexpr size_t PRG_BANK_0 = 32;
constexpr size_t PRG_BANK_1 = 36;

// Loads bank register `reg` (0-7) with `value`, keeping the modes of `select`.
void LoadBank(int reg, uint8_t value, uint8_t select = 0) {
    cpu::CpuWrite(0x8000, static_cast<uint8_t>(select | reg));
    cpu::CpuWrite(0x8001, value);
}

TEST_F(Mmc3Mapper, CreationSetsTheBanksAndTheStateBlock) {
    Load(4, 16, 32, 0x02);  // B = 32 banks of 8 KB, 256 KB of CHR, battery
    for (int32_t& offset : ppu::chrBankOffsets) offset = 0x400;
    ASSERT_EQ(cart::CreateMapper(), 0);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{0, 1, 30, 31}));
    // Page k starts at 1 KB bank 64 + 2k: offset $10000 + k * $400.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ppu::chrBankOffsets[k], 0x10000 + k * 0x400) << "page " << k;
    for (int k = 8; k < 16; ++k) EXPECT_EQ(ppu::chrBankOffsets[k], 0x400) << "entry " << k << " keeps its value";
    EXPECT_EQ(VisibleChrBanks(0x400), (Banks{64, 66, 68, 70, 72, 74, 76, 78}));
    EXPECT_EQ(cart::sramEnabled, 1);
    std::vector<uint8_t> initial(44, 0);
    initial[0] = 44;
    initial[PRG_BANK_1] = 1;
    EXPECT_EQ(StateBytes(), initial);
    EXPECT_EQ(ppu::ppuAccessHook, nullptr);
}

TEST_F(Mmc3Mapper, PowerOnChrBanksWrapIntoSmallImagesAndChrRamIsPlain) {
    struct Case {
        int chrBanks;
        Banks pages;
    };
    const Case cases[] = {
        {1, {0, 2, 4, 6, 0, 2, 4, 6}},            // 1 KB banks 64-78 modulo 8
        {3, {16, 18, 20, 22, 0, 2, 4, 6}},        // modulo 24
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},            // CHR RAM: all entries 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chrBanks << " CHR banks");
        Load(4, 2, c.chrBanks);
        EXPECT_EQ(VisibleChrBanks(0x400), c.pages);
        EXPECT_EQ(cart::sramEnabled, 0);
        machine::CloseGame();
    }
}

TEST_F(Mmc3Mapper, PrgModeSwapsTheFirstAndThirdSlots) {
    Load(4, 16, 8);
    LoadBank(6, 4);
    LoadBank(7, 9);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{4, 9, 30, 31}));
    cpu::CpuWrite(0x8000, 0x40);  // at once, without a bank write
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{30, 9, 4, 31}));
    EXPECT_EQ(StateWord(PRG_MODE), 0x40u);
    LoadBank(6, 40, 0x40);  // 40 AND (32 - 1) = 8
    EXPECT_EQ(StateWord(PRG_BANK_0), 8u);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{30, 9, 8, 31}));
    cpu::CpuWrite(0x8000, 0x00);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{8, 9, 30, 31}));
    EXPECT_EQ(StateWord(PRG_BANK_1), 9u);
}

TEST_F(Mmc3Mapper, ChrRegistersFillTheirPagesByInversion) {
    struct Case {
        int reg;
        uint8_t select;  // chrInvert
        uint8_t value;
        Banks pages;     // 1 KB banks at pages 0-7; 99 where a page keeps bank 99
    };
    const Case cases[] = {
        {0, 0x00, 0x05, {4, 5, 99, 99, 99, 99, 99, 99}},  // 2 KB: the low bit is dropped
        {1, 0x00, 0x0A, {99, 99, 10, 11, 99, 99, 99, 99}},
        {2, 0x00, 0x06, {99, 99, 99, 99, 6, 99, 99, 99}},
        {3, 0x00, 0x21, {99, 99, 99, 99, 99, 33, 99, 99}},
        {4, 0x00, 0x7F, {99, 99, 99, 99, 99, 99, 127, 99}},
        {5, 0x00, 0x00, {99, 99, 99, 99, 99, 99, 99, 0}},
        {0, 0x80, 0x05, {99, 99, 99, 99, 4, 5, 99, 99}},
        {1, 0x80, 0x0B, {99, 99, 99, 99, 99, 99, 10, 11}},
        {2, 0x80, 0x06, {6, 99, 99, 99, 99, 99, 99, 99}},
        {3, 0x80, 0x07, {99, 7, 99, 99, 99, 99, 99, 99}},
        {4, 0x80, 0x08, {99, 99, 8, 99, 99, 99, 99, 99}},
        {5, 0x80, 0xFF, {99, 99, 99, 127, 99, 99, 99, 99}},  // AND the mask of 128 banks
    };
    Load(4, 2, 16);  // 128 banks of 1 KB
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << c.reg << " select $" << std::hex << int{c.select});
        for (int k = 0; k < 8; ++k) ppu::chrBankOffsets[k] = (99 - k) * 0x400;  // every page on bank 99
        LoadBank(c.reg, c.value, c.select);
        EXPECT_EQ(VisibleChrBanks(0x400), c.pages);
        EXPECT_EQ(StateWord(CHR_INVERT), c.select);
        EXPECT_EQ(StateWord(BANK_SELECT), static_cast<uint32_t>(c.reg));
    }
}

TEST_F(Mmc3Mapper, InversionTakesEffectOnlyThroughLaterWrites) {
    Load(4, 2, 8);
    LoadBank(2, 12);
    EXPECT_EQ(VisibleChrBanks(0x400)[4], 12);
    cpu::CpuWrite(0x8000, 0x80);
    EXPECT_EQ(VisibleChrBanks(0x400)[4], 12);
    EXPECT_NE(VisibleChrBanks(0x400)[0], 12);
    LoadBank(2, 13, 0x80);
    EXPECT_EQ(VisibleChrBanks(0x400)[0], 13);
    EXPECT_EQ(VisibleChrBanks(0x400)[4], 12);
}

TEST_F(Mmc3Mapper, ChrRamIgnoresChrRegistersButPrgStillSwitches) {
    Load(4, 4, 0);
    for (int reg = 0; reg < 6; ++reg) LoadBank(reg, 3, reg % 2 ? 0x80 : 0);
    EXPECT_EQ(VisibleChrBanks(0x400), (Banks{0, 1, 2, 3, 4, 5, 6, 7}));
    LoadBank(6, 2);
    LoadBank(7, 5);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{2, 5, 6, 7}));
}

// Every register by the address bits that decode it: bits 1-12 play no part.
TEST_F(Mmc3Mapper, DecodesAddressAndE001) {
    enum Seen { MIRRORING, SRAM_ENABLED, STATE_WORD, STATE_BYTE };
    struct Case {
        uint32_t address;
        uint8_t value;
        Seen seen;
        size_t offset;  // in the state block
        uint32_t expected;
    };
    const Case cases[] = {
        {0x9FFE, 0x47, STATE_WORD, BANK_SELECT, 7},
        {0x9FFE, 0x47, STATE_WORD, PRG_MODE, 0x40},
        {0x8FFC, 0xC1, STATE_WORD, CHR_INVERT, 0x80},
        {0xA000, 0x00, MIRRORING, 0, ppu::MIRROR_VERTICAL},
        {0xBFFE, 0x01, MIRRORING, 0, ppu::MIRROR_HORIZONTAL},
        {0xA001, 0x80, SRAM_ENABLED, 0, 1},
        {0xBFFF, 0x7F, SRAM_ENABLED, 0, 0},
        {0xC000, 0x33, STATE_BYTE, IRQ_COUNTER, 0x33},
        {0xDFFE, 0x44, STATE_BYTE, IRQ_COUNTER, 0x44},
        {0xC001, 0x55, STATE_BYTE, IRQ_RELOAD, 0x55},
        {0xDFFF, 0x66, STATE_BYTE, IRQ_RELOAD, 0x66},
        {0xE001, 0x00, STATE_WORD, IRQ_ENABLED, 1},
        {0xFFFE, 0x00, STATE_WORD, IRQ_ENABLED, 0},
        {0xFFFF, 0x00, STATE_WORD, IRQ_ENABLED, 1},
        {0xE000, 0x00, STATE_WORD, IRQ_ENABLED, 0},
    };
    Load(4, 2, 8, 0x01);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "$" << std::hex << c.address << " = $" << int{c.value});
        cpu::CpuWrite(c.address, c.value);
        switch (c.seen) {
            case MIRRORING: EXPECT_EQ(ppu::state.mirroring, c.expected); break;
            case SRAM_ENABLED: EXPECT_EQ(static_cast<uint32_t>(cart::sramEnabled), c.expected); break;
            case STATE_WORD: EXPECT_EQ(StateWord(c.offset), c.expected); break;
            case STATE_BYTE: EXPECT_EQ(StateByte(c.offset), c.expected); break;
        }
    }
    // $9FFF acts as $8001: it loads the register $9FFE selected.
    cpu::CpuWrite(0x9FFE, 0x06);
    cpu::CpuWrite(0x9FFF, 0x02);
    EXPECT_EQ(StateWord(PRG_BANK_0), 2u);
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{2, 1, 2, 3}));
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
        EXPECT_EQ(StateWord(IRQ_ENABLED), lines[i].enabled);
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
    EXPECT_EQ(StateWord(IRQ_ENABLED), 0u);  // and it is not kept for later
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
