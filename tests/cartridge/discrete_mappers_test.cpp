// UNROM (2), CNROM (3) and AOROM (7): one register loaded by any write to
// $8000-$FFFF, turned at once into bank-table offsets.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "ppu/registers.h"
#include "cartridge/mapper_test_support.h"

namespace {

using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class UnromMapper : public mapper_test::MapperTest {};
class CnromMapper : public mapper_test::MapperTest {};
class AoromMapper : public mapper_test::MapperTest {};
class DiscreteMappers : public mapper_test::MapperTest {};

TEST_F(UnromMapper, SwitchesTheLowHalfFromAnyAddressAndKeepsTheLastBankHigh) {
    Load(2, 8, 0);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 7}));
    // The ROM bytes at these addresses are page numbers, never 3: the value
    // written is taken as it is (no bus conflict).
    for (uint32_t address : {0x8000u, 0x9FFFu, 0xBFFFu, 0xC000u, 0xE123u, 0xFFFFu}) {
        SCOPED_TRACE(testing::Message() << "write to $" << std::hex << address);
        cpu::CpuWrite(0x8000, 0);
        cpu::CpuWrite(address, 3);
        EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{3, 7}));
        cpu::CpuWrite(address, 3);  // the same value again changes nothing
        EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{3, 7}));
        EXPECT_EQ(cpu::CpuRead(0x8000), 3 * 4);  // the first 4 KB page of bank 3
    }
}

TEST_F(UnromMapper, KeepsPatternMemoryAsItIs) {
    Load(2, 4, 1);  // the image carries 8 KB of CHR data, never copied
    EXPECT_EQ(ppu::chrMemory[0x0000], 0x00);
    std::memset(ppu::chrMemory, 0x3C, 0x2000);
    machine::ResetGame();  // creates the mapper again
    EXPECT_EQ(ppu::chrMemory[0x0000], 0x3C);
    EXPECT_EQ(ppu::chrMemory[0x1FFF], 0x3C);
    cpu::CpuWrite(0x8000, 2);
    EXPECT_EQ(VisibleChrBanks(0x2000), (Banks{0}));
}

TEST_F(CnromMapper, SelectsOneOfFourChrBanksAndLeavesPrgInPlace) {
    Load(3, 2, 4);
    EXPECT_EQ(VisibleChrBanks(0x2000), (Banks{0}));
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 1}));
    const std::pair<uint8_t, int> cases[] = {{0x01, 1}, {0xFF, 3}, {0x04, 0}, {0x06, 2}, {0x06, 2}};
    for (const auto& [value, bank] : cases) {
        SCOPED_TRACE(testing::Message() << "value $" << std::hex << int{value});
        cpu::CpuWrite(0xC000, value);
        EXPECT_EQ(VisibleChrBanks(0x2000), (Banks{bank}));
        EXPECT_EQ(ppu::ReadVideoMemory(0x1C00), bank * 8 + 7);  // last 1 KB of the bank
        EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 1}));
    }
}

TEST_F(AoromMapper, SwitchesThirtyTwoKilobytesAndTheSingleScreen) {
    Load(7, 16, 0, 0x01);  // vertical in the header
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 15}));
    EXPECT_EQ(ppu::state.mirroring, ppu::MIRROR_VERTICAL);  // until the first write
    struct Case {
        uint8_t value;
        int bank;  // 32 KB
        uint32_t mirroring;
    };
    const Case cases[] = {
        {0x10, 0, ppu::MIRROR_SINGLE_HIGH},
        {0x05, 5, ppu::MIRROR_SINGLE_LOW},
        {0xF7, 7, ppu::MIRROR_SINGLE_HIGH},  // bits 5-7 play no part
        {0x0A, 2, ppu::MIRROR_SINGLE_LOW},   // bank 10 of 8 wraps to 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value $" << std::hex << int{c.value});
        cpu::CpuWrite(0xFFFFu - c.value, c.value);
        EXPECT_EQ(VisiblePrgBanks(0x8000), (Banks{c.bank}));
        EXPECT_EQ(ppu::state.mirroring, c.mirroring);
    }
}

TEST_F(DiscreteMappers, CreationSetsTablesStateAndOperations) {
    struct Case {
        int number;
        Banks prg16k;  // after creation, 16 PRG banks
    };
    const Case cases[] = {{2, {0, 15}}, {3, {0, 1}}, {7, {0, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mapper " << c.number);
        for (int32_t& offset : ppu::chrBankOffsets) offset = 0x400;
        Load(c.number, 16, 4);
        EXPECT_EQ(VisiblePrgBanks(0x4000), c.prg16k);
        EXPECT_EQ(VisibleChrBanks(0x2000), (Banks{0}));
        ASSERT_NE(cart::currentMapper.stateBlock, nullptr);
        EXPECT_EQ(*cart::currentMapper.stateBlock, sizeof(cart::BoardState));
        EXPECT_EQ(ppu::ppuAccessHook, nullptr);
        EXPECT_EQ(cpu::PrgBankTable[0], 0);
        // No line work: a frame's worth of lines changes nothing.
        std::vector<int32_t> before(cpu::PrgBankTable, cpu::PrgBankTable + 16);
        for (int line = 0; line < 240; ++line) cart::currentMapper.OnScanline();
        EXPECT_EQ(std::vector<int32_t>(cpu::PrgBankTable, cpu::PrgBankTable + 16), before);
        machine::CloseGame();
    }
}

}  // namespace
