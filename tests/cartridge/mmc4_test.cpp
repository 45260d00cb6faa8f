// MMC4 (mapper 10): a 16 KB PRG register, two 4 KB CHR windows with two
// registers each, and the latches that the CPU's $2007 accesses move.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/mapper_test_support.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "ppu/registers.h"

namespace {

using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class Mmc4Mapper : public mapper_test::MapperTest {};

constexpr size_t LATCH_0 = 4;
constexpr size_t LATCH_1 = 8;

// A CPU read of video memory at `address` through $2006/$2007.
void ReadThroughDataPort(uint16_t address) {
    ppu::WritePpuRegister(6, static_cast<uint8_t>(address >> 8));
    ppu::WritePpuRegister(6, static_cast<uint8_t>(address));
    ppu::ReadPpuRegister(7);
}

TEST_F(Mmc4Mapper, CreationSetsBanksLatchesAndTheAccessHook) {
    for (int32_t& offset : ppu::chrBankOffsets) offset = 0x1000;
    Load(10, 8, 8);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 7}));
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    EXPECT_EQ(StateBytes(), (std::vector<uint8_t>{12, 0, 0, 0, 0xFE, 0, 0, 0, 0xFE, 0, 0, 0}));
    EXPECT_NE(ppu::ppuAccessHook, nullptr);
    // Creating another mapper removes the hook.
    machine::CloseGame();
    Load(0, 2, 1);
    EXPECT_EQ(ppu::ppuAccessHook, nullptr);
}

TEST_F(Mmc4Mapper, LatchesFollowDataPortAddresses) {
    struct Case {
        uint32_t address;
        uint32_t latch0, latch1;  // after the access, from $FE/$FE
    };
    const Case cases[] = {
        {0x0FD0, 0xFD, 0xFE}, {0x0FDF, 0xFD, 0xFE}, {0x1FD8, 0xFE, 0xFD}, {0x1FDF, 0xFE, 0xFD},
        {0x4FD5, 0xFD, 0xFE},  // the address is taken AND $3FFF
        {0x0FCF, 0xFE, 0xFE}, {0x0FF0, 0xFE, 0xFE}, {0x1FC0, 0xFE, 0xFE}, {0x2FD0, 0xFE, 0xFE},
        {0x0ED0, 0xFE, 0xFE},
    };
    Load(10, 2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "$" << std::hex << c.address);
        ppu::ppuAccessHook(0x0FE0);
        ppu::ppuAccessHook(0x1FE8);
        EXPECT_EQ(StateWord(LATCH_0), 0xFEu);
        EXPECT_EQ(StateWord(LATCH_1), 0xFEu);
        ppu::ppuAccessHook(c.address);
        EXPECT_EQ(StateWord(LATCH_0), c.latch0);
        EXPECT_EQ(StateWord(LATCH_1), c.latch1);
    }
}

TEST_F(Mmc4Mapper, ChrRegistersActOnlyInTheirLatchState) {
    Load(10, 2, 4);  // eight 4 KB banks
    // After creation both latches are $FE: the $FD registers change nothing.
    cpu::CpuWrite(0xB000, 5);
    cpu::CpuWrite(0xD000, 6);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    cpu::CpuWrite(0xCFFF, 3);
    cpu::CpuWrite(0xE000, 2);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{3, 2}));

    // A $2007 read at $0FD8 sets latch 0 to $FD; then $B000 acts.
    ReadThroughDataPort(0x0FD8);
    cpu::CpuWrite(0xB000, 5);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 2}));
    EXPECT_EQ(ppu::ReadVideoMemory(0x0000), 5 * 4);
    ReadThroughDataPort(0x1FD0);
    cpu::CpuWrite(0xDABC, 7);
    cpu::CpuWrite(0xE000, 4);  // latch 1 is $FD now: lost, not kept
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 7}));
    // A later latch change does not re-map.
    ReadThroughDataPort(0x1FE0);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 7}));
    // Values are taken AND (banks × 2 − 1): 13 AND 7 = 5.
    cpu::CpuWrite(0xE000, 13);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 5}));
}

TEST_F(Mmc4Mapper, PrgAndMirroringRegisters) {
    Load(10, 8, 2, 0x01);
    struct Case {
        uint32_t address;
        uint8_t value;
        Banks prg16k;
        uint32_t mirroring;
    };
    const Case cases[] = {
        {0xA000, 3, {3, 7}, ppu::MIRROR_VERTICAL},
        {0xAFFF, 0x16, {6, 7}, ppu::MIRROR_VERTICAL},  // value AND $0F
        {0xF000, 1, {6, 7}, ppu::MIRROR_HORIZONTAL},
        {0xF000, 2, {6, 7}, ppu::MIRROR_HORIZONTAL},   // neither 0 nor 1: unchanged
        {0xFFFF, 0, {6, 7}, ppu::MIRROR_VERTICAL},
        {0xF000, 0x81, {6, 7}, ppu::MIRROR_VERTICAL},
        {0x8000, 5, {6, 7}, ppu::MIRROR_VERTICAL},     // $8000-$9FFF: no register
        {0x9FFF, 1, {6, 7}, ppu::MIRROR_VERTICAL},
        {0xA000, 0x0C, {4, 7}, ppu::MIRROR_VERTICAL},  // 12 wraps to 4 of 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "$" << std::hex << c.address << " = $" << int{c.value});
        cpu::CpuWrite(c.address, c.value);
        EXPECT_EQ(VisiblePrgBanks(0x4000), c.prg16k);
        EXPECT_EQ(ppu::state.mirroring, c.mirroring);
        EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    }
}

}  // namespace
