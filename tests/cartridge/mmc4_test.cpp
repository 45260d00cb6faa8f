// MMC4 (mapper 10): a 16 KB PRG register, two 4 KB CHR windows with two
// registers each, and the latches that the CPU's $2007 accesses move: each
// latch shows one of its window's two registers.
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

// The latches in the common board block: 0 for $FD, 1 for $FE.
constexpr size_t LATCH_0 = 8 + 5;
constexpr size_t LATCH_1 = 8 + 6;
constexpr uint8_t FD = 0, FE = 1;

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
    EXPECT_EQ(StateByte(LATCH_0), FE);
    EXPECT_EQ(StateByte(LATCH_1), FE);
    EXPECT_NE(ppu::ppuAccessHook, nullptr);
    // Creating another mapper removes the hook.
    machine::CloseGame();
    Load(0, 2, 1);
    EXPECT_EQ(ppu::ppuAccessHook, nullptr);
}

TEST_F(Mmc4Mapper, LatchesFollowDataPortAddresses) {
    struct Case {
        uint32_t address;
        uint8_t latch0, latch1;  // after the access, from $FE/$FE
    };
    const Case cases[] = {
        {0x0FD0, FD, FE}, {0x0FDF, FD, FE}, {0x1FD8, FE, FD}, {0x1FDF, FE, FD},
        {0x4FD5, FD, FE},  // the address is taken AND $3FFF
        {0x0FCF, FE, FE}, {0x0FF0, FE, FE}, {0x1FC0, FE, FE}, {0x2FD0, FE, FE},
        {0x0ED0, FE, FE},
    };
    Load(10, 2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "$" << std::hex << c.address);
        ppu::ppuAccessHook(0x0FE0);
        ppu::ppuAccessHook(0x1FE8);
        EXPECT_EQ(StateByte(LATCH_0), FE);
        EXPECT_EQ(StateByte(LATCH_1), FE);
        ppu::ppuAccessHook(c.address);
        EXPECT_EQ(StateByte(LATCH_0), c.latch0);
        EXPECT_EQ(StateByte(LATCH_1), c.latch1);
    }
}

TEST_F(Mmc4Mapper, EachLatchShowsOneOfItsWindowsTwoRegisters) {
    Load(10, 2, 4);  // eight 4 KB banks
    // After creation both latches are $FE: the $FD registers are kept unseen.
    cpu::CpuWrite(0xB000, 5);
    cpu::CpuWrite(0xD000, 6);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    cpu::CpuWrite(0xCFFF, 3);
    cpu::CpuWrite(0xE000, 2);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{3, 2}));

    // A $2007 read at $0FD8 sets latch 0 to $FD: $B000's bank shows.
    ReadThroughDataPort(0x0FD8);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 2}));
    EXPECT_EQ(ppu::ReadVideoMemory(0x0000), 5 * 4);
    ReadThroughDataPort(0x1FD0);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 6}));
    // Written while latch 1 points at $D000's register: kept, and shown
    // when the latch flips back.
    cpu::CpuWrite(0xE000, 4);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 6}));
    ReadThroughDataPort(0x1FE0);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{5, 4}));
    ReadThroughDataPort(0x0FE8);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{3, 4}));
    // Banks wrap into the image: 13 of 8 is 5.
    cpu::CpuWrite(0xE000, 13);
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{3, 5}));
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
        {0xF000, 2, {6, 7}, ppu::MIRROR_VERTICAL},     // bit 0 alone decides
        {0xFFFF, 1, {6, 7}, ppu::MIRROR_HORIZONTAL},
        {0xF000, 0x80, {6, 7}, ppu::MIRROR_VERTICAL},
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
