// MMC1 (mapper 1): registers loaded one bit per write, five writes a value,
// the fifth write's address choosing the register.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/mapper_test_support.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "ppu/registers.h"

namespace {

using mapper_test::LoadMmc1Register;
using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class Mmc1Mapper : public mapper_test::MapperTest {};

// State block offsets.
constexpr size_t SHIFT_COUNT = 4;
constexpr size_t SHIFT_VALUE = 5;
constexpr size_t PRG_SWITCH_LOW = 8;
constexpr size_t PRG_SIZE_16K = 12;
constexpr size_t CHR_SIZE_4K = 16;
constexpr size_t MIRROR_CONTROL = 20;

// Control values: 16 KB PRG switching at $8000, 4 KB CHR, and so on.
constexpr uint8_t PRG_32K = 0x00;
constexpr uint8_t PRG_16K_SWITCH_HIGH = 0x08;
constexpr uint8_t PRG_16K_SWITCH_LOW = 0x0C;
constexpr uint8_t CHR_4K = 0x10;

TEST_F(Mmc1Mapper, CreationShowsTheFirstAndLastBanksAndKeepsTheMirroring) {
    for (int32_t& offset : ppu::chrBankOffsets) offset = 0x1000;
    Load(1, 8, 2, 0x01);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 7}));
    EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    EXPECT_EQ(ppu::state.mirroring, ppu::MIRROR_VERTICAL);
    const std::vector<uint8_t> initial = {24, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(StateBytes(), initial);
    EXPECT_EQ(ppu::ppuAccessHook, nullptr);
}

TEST_F(Mmc1Mapper, CollectsFiveBitsLowFirstWhateverTheirAddresses) {
    Load(1, 8, 2);
    // 0, 1, 0, 0 to $8000 and a fifth 0 to $E000: the PRG register gets 2.
    const uint32_t addresses[] = {0x8000, 0x8000, 0x8000, 0x8000, 0xE000};
    const uint8_t bits[] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        cpu::CpuWrite(addresses[i], bits[i]);
        EXPECT_EQ(StateByte(SHIFT_COUNT), i < 4 ? i + 1 : 0);
        EXPECT_EQ(StateByte(SHIFT_VALUE), i < 4 ? (i >= 1 ? 2 : 0) : 0);
    }
    // After creation the PRG register switches $8000.
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{2, 7}));
}

TEST_F(Mmc1Mapper, ControlRegisterSetsModesAndMirroring) {
    struct Case {
        uint8_t value;
        uint32_t mirroring;
        uint32_t prgSwitchLow, prgSize16k, chrSize4k, mirrorControl;
    };
    const Case cases[] = {
        {0x03, ppu::MIRROR_HORIZONTAL, 0, 0, 0, 1},  // writes 1, 1, 0, 0, 0
        {0x02, ppu::MIRROR_VERTICAL, 0, 0, 0, 1},
        {0x00, ppu::MIRROR_SINGLE_LOW, 0, 0, 0, 0},
        {0x01, ppu::MIRROR_SINGLE_LOW, 0, 0, 0, 0},  // bit 0 counts only with bit 1
        {0x1C, ppu::MIRROR_SINGLE_LOW, 1, 1, 1, 0},
        {0x0B, ppu::MIRROR_HORIZONTAL, 0, 1, 0, 1},
    };
    Load(1, 8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control $" << std::hex << int{c.value});
        LoadMmc1Register(0x9FFF, c.value);
        EXPECT_EQ(ppu::state.mirroring, c.mirroring);
        EXPECT_EQ(StateWord(PRG_SWITCH_LOW), c.prgSwitchLow);
        EXPECT_EQ(StateWord(PRG_SIZE_16K), c.prgSize16k);
        EXPECT_EQ(StateWord(CHR_SIZE_4K), c.chrSize4k);
        EXPECT_EQ(StateWord(MIRROR_CONTROL), c.mirrorControl);
        // A new mode waits for the next bank register write.
        EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 7}));
        EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    }
}

TEST_F(Mmc1Mapper, PrgRegisterFollowsTheMode) {
    struct Case {
        uint8_t control;
        uint8_t value;
        uint32_t size;  // of the banks in `banks`
        Banks banks;
    };
    const Case cases[] = {
        {PRG_16K_SWITCH_LOW, 3, 0x4000, {3, 7}},   // $C000 keeps the last bank
        {PRG_16K_SWITCH_HIGH, 3, 0x4000, {0, 3}},  // $8000 keeps the first bank
        {PRG_32K, 1, 0x8000, {1}},                 // image offsets $8000-$FFFF
        {PRG_32K, 3, 0x8000, {3}},                 // the low bit is not dropped
        {PRG_16K_SWITCH_LOW, 0x12, 0x4000, {2, 7}},  // bit 4 takes part: 18 wraps to 2 of 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control $" << std::hex << int{c.control} << " value " << int{c.value});
        Load(1, 8, 2);
        LoadMmc1Register(0x8000, c.control);
        LoadMmc1Register(0xE000, c.value);
        EXPECT_EQ(VisiblePrgBanks(c.size), c.banks);
        machine::CloseGame();
    }
}

TEST_F(Mmc1Mapper, ChrRegistersFollowTheMode) {
    struct Case {
        uint8_t control;
        uint8_t bank0, bank1;
        Banks banks4k;
    };
    const Case cases[] = {
        {PRG_16K_SWITCH_LOW, 3, 9, {3, 4}},           // 8 KB from 4 KB bank 3: image $3000-$4FFF
        {PRG_16K_SWITCH_LOW | CHR_4K, 5, 2, {5, 2}},  // two independent 4 KB banks
        {PRG_16K_SWITCH_LOW, 7, 0, {7, 0}},           // the window's second half wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control $" << std::hex << int{c.control});
        Load(1, 2, 4);
        LoadMmc1Register(0x8000, c.control);
        LoadMmc1Register(0xA000, c.bank0);
        LoadMmc1Register(0xC000, c.bank1);  // ignored in 8 KB mode
        EXPECT_EQ(VisibleChrBanks(0x1000), c.banks4k);
        EXPECT_EQ(ppu::ReadVideoMemory(0x0000), c.banks4k[0] * 4);
        machine::CloseGame();
    }
}

TEST_F(Mmc1Mapper, ChrRamIsNeverSwitched) {
    Load(1, 2, 0);
    for (uint8_t control : {PRG_16K_SWITCH_LOW, uint8_t{PRG_16K_SWITCH_LOW | CHR_4K}}) {
        LoadMmc1Register(0x8000, control);
        LoadMmc1Register(0xA000, 1);
        LoadMmc1Register(0xC000, 0);
        EXPECT_EQ(VisibleChrBanks(0x1000), (Banks{0, 1}));
    }
}

TEST_F(Mmc1Mapper, BitSevenAbandonsTheValueAndSelectsSixteenKilobyteSwitching) {
    Load(1, 8, 2);
    LoadMmc1Register(0x8000, PRG_32K);
    EXPECT_EQ(StateWord(PRG_SIZE_16K), 0u);
    cpu::CpuWrite(0xE000, 1);
    cpu::CpuWrite(0xE000, 1);
    cpu::CpuWrite(0xE000, 0x80);
    EXPECT_EQ(StateByte(SHIFT_COUNT), 0);
    EXPECT_EQ(StateByte(SHIFT_VALUE), 0);
    EXPECT_EQ(StateWord(PRG_SIZE_16K), 1u);
    EXPECT_EQ(StateWord(PRG_SWITCH_LOW), 0u);  // untouched
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 7}));  // nor the tables
    // The next five writes form a new value: 4 into $C000 (switch-high mode).
    LoadMmc1Register(0xE000, 4);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 4}));
}

}  // namespace
