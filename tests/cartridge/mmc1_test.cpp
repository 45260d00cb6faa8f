// MMC1 (mapper 1): registers loaded one bit per write, five writes a value,
// the fifth write's address choosing the register; every window follows the
// four registers, on the boards that use the CHR register's high bits for
// PRG and RAM too.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/mapper_test_support.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "ppu/registers.h"

namespace {

using mapper_test::LoadMmc1Register;
using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class Mmc1Mapper : public mapper_test::MapperTest {};

constexpr uint32_t CONTROL = 0x8000, CHR0 = 0xA000, CHR1 = 0xC000, PRG = 0xE000;
constexpr uint32_t RESET_WRITE = 0x8001;  // a raw write of $80, not a register load
constexpr int RAM_OFF = -1;               // $6000 reads the open-bus value and takes no writes
constexpr uint16_t INES = 0xFFFF;         // an iNES 1.0 header (8 KB of RAM)

struct Write {
    uint32_t address;
    uint8_t value;
};

// The RAM bank $6000-$7FFF shows: each bank's first byte is marked, then
// read and written through the CPU's address space.
int ShownRamBank(uint32_t ramSize) {
    for (uint32_t bank = 0; bank < ramSize / cpu::SRAM_SIZE; ++bank) cpu::Sram[bank * cpu::SRAM_SIZE] = static_cast<uint8_t>(0xB0 + bank);
    const uint8_t read = cpu::CpuRead(0x6000);
    if (read == 0x60) {
        cpu::CpuWrite(0x6000, 0x99);
        for (uint32_t bank = 0; bank < ramSize / cpu::SRAM_SIZE; ++bank)
            if (cpu::Sram[bank * cpu::SRAM_SIZE] == 0x99) return -2;  // written while not readable
        return RAM_OFF;
    }
    return read - 0xB0;
}

TEST_F(Mmc1Mapper, RegistersGiveEveryWindowMirroringAndRam) {
    struct Case {
        const char* name;
        int prgBanks, chrBanks;  // 16 KB and 8 KB; CHR 0: CHR RAM
        uint16_t ramSizes;       // NES 2.0 bytes 10 and 11, or INES
        std::vector<Write> writes;
        Banks prg;  // 16 KB banks at $8000 and $C000
        Banks chr;  // 4 KB banks at $0000 and $1000
        uint32_t mirroring;
        int ramBank;
    };
    const uint32_t H = ppu::MIRROR_HORIZONTAL, V = ppu::MIRROR_VERTICAL, LOW = ppu::MIRROR_SINGLE_LOW,
                   HIGH = ppu::MIRROR_SINGLE_HIGH;
    const Case cases[] = {
        {"power-on: first and last banks, the header's mirroring", 8, 4, INES, {}, {0, 7}, {0, 1}, V, 0},
        {"control 0: one-screen lower", 8, 4, INES, {{CONTROL, 0x00}}, {0, 1}, {0, 1}, LOW, 0},
        {"control 1: one-screen upper", 8, 4, INES, {{CONTROL, 0x01}}, {0, 1}, {0, 1}, HIGH, 0},
        {"control 2: vertical", 8, 4, INES, {{CONTROL, 0x0E}}, {0, 7}, {0, 1}, V, 0},
        {"control 3: horizontal", 8, 4, INES, {{CONTROL, 0x0F}}, {0, 7}, {0, 1}, H, 0},
        {"PRG mode 0: 32 KB, bit 0 ignored", 8, 4, INES, {{CONTROL, 0x02}, {PRG, 3}}, {2, 3}, {0, 1}, V, 0},
        {"PRG mode 1: 32 KB too", 8, 4, INES, {{CONTROL, 0x06}, {PRG, 5}}, {4, 5}, {0, 1}, V, 0},
        {"PRG mode 2: first bank fixed, $C000 switched", 8, 4, INES, {{CONTROL, 0x0A}, {PRG, 5}}, {0, 5}, {0, 1}, V, 0},
        {"PRG mode 3: $8000 switched, last bank fixed", 8, 4, INES, {{CONTROL, 0x0E}, {PRG, 5}}, {5, 7}, {0, 1}, V, 0},
        {"a new mode takes effect at once", 8, 4, INES, {{PRG, 5}, {CONTROL, 0x0A}}, {0, 5}, {0, 1}, V, 0},
        {"CHR 8 KB: bit 0 ignored", 8, 4, INES, {{CHR0, 3}, {CHR1, 6}}, {0, 7}, {2, 3}, V, 0},
        {"CHR 4 KB: two banks", 8, 4, INES, {{CONTROL, 0x1E}, {CHR0, 3}, {CHR1, 6}}, {0, 7}, {3, 6}, V, 0},
        {"CHR mode follows control at once", 8, 4, INES, {{CHR0, 3}, {CHR1, 6}, {CONTROL, 0x1E}}, {0, 7}, {3, 6}, V, 0},
        {"bit 7 fixes the last bank again", 8, 4, INES, {{CONTROL, 0x02}, {PRG, 2}, {RESET_WRITE, 0x80}}, {2, 7}, {0, 1},
         V, 0},
        {"PRG bit 4 disables the RAM, and is no bank bit", 8, 4, INES, {{PRG, 0x12}}, {2, 7}, {0, 1}, V, RAM_OFF},
        {"PRG bit 4 clear enables it again", 8, 4, INES, {{PRG, 0x12}, {PRG, 0x02}}, {2, 7}, {0, 1}, V, 0},
        {"CHR RAM is switched as CHR ROM", 16, 0, INES, {{CONTROL, 0x1E}, {CHR0, 1}, {CHR1, 0}}, {0, 15}, {1, 0}, V, 0},
        {"SUROM: CHR bit 4 picks the upper 256 KB", 32, 0, INES, {{CHR0, 0x10}, {PRG, 3}}, {19, 31}, {0, 1}, V, 0},
        {"SUROM: the lower 256 KB", 32, 0, INES, {{CHR0, 0x00}, {PRG, 3}}, {3, 15}, {0, 1}, V, 0},
        {"SUROM: 32 KB mode within the half", 32, 0, INES, {{CONTROL, 0x02}, {CHR0, 0x10}, {PRG, 4}}, {20, 21}, {0, 1}, V,
         0},
        {"SOROM: CHR bit 3 picks the second 8 KB of RAM", 16, 0, 0x7700, {{CHR0, 0x08}}, {0, 15}, {0, 1}, V, 1},
        {"SOROM: the first", 16, 0, 0x7700, {{CHR0, 0x00}}, {0, 15}, {0, 1}, V, 0},
        {"SXROM: CHR bits 2-3 pick one of four RAM banks, bit 4 the PRG half", 32, 0, 0x0900, {{CHR0, 0x1C}, {PRG, 1}},
         {17, 31}, {0, 1}, V, 3},
        {"SNROM: CHR bit 4 disables the RAM", 16, 0, INES, {{CHR0, 0x10}}, {0, 15}, {0, 1}, V, RAM_OFF},
        {"SNROM: CHR bit 4 clear", 16, 0, INES, {{CHR0, 0x10}, {CHR0, 0x00}}, {0, 15}, {0, 1}, V, 0},
        {"no PRG RAM in the header: nothing at $6000", 8, 4, 0x0000, {}, {0, 7}, {0, 1}, V, RAM_OFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ramSizes == INES) {
            Load(1, c.prgBanks, c.chrBanks, 0x01);
        } else {
            Load(1, c.prgBanks, c.chrBanks, 0x01, 0, c.ramSizes);
        }
        for (const Write& w : c.writes) {
            if (w.address == RESET_WRITE) {
                cpu::CpuWrite(0x8000, w.value);
            } else {
                LoadMmc1Register(w.address, w.value);
            }
        }
        EXPECT_EQ(VisiblePrgBanks(0x4000), c.prg);
        EXPECT_EQ(VisibleChrBanks(0x1000), c.chr);
        EXPECT_EQ(ppu::state.mirroring, c.mirroring);
        EXPECT_EQ(ShownRamBank(cart::CartRamSize(cart::header)), c.ramBank);
        machine::CloseGame();
    }
}

TEST_F(Mmc1Mapper, CollectsFiveBitsLowFirstWhateverTheirAddresses) {
    Load(1, 8, 2);
    // 0, 1, 0, 0 to $8000 and a fifth 0 to $E000: the PRG register gets 2.
    const uint32_t addresses[] = {0x8000, 0x8000, 0x8000, 0x8000, 0xE000};
    const uint8_t bits[] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i) cpu::CpuWrite(addresses[i], bits[i]);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{2, 7}));
    // A write with bit 7 set in the middle drops the bits collected.
    cpu::CpuWrite(0xE000, 1);
    cpu::CpuWrite(0xE000, 1);
    cpu::CpuWrite(0xE000, 0x80);
    LoadMmc1Register(0xE000, 4);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{4, 7}));
}

// The CPU's own loads and stores reach cartridge RAM in place only while its
// first bank is shown and enabled: a disabled RAM reads as open bus to an
// instruction too, and a store to it is lost.
TEST_F(Mmc1Mapper, InstructionsSeeTheRamAsTheBoardShowsIt) {
    Load(1, 8, 2);
    cpu::Sram[0x10] = 0x42;
    // LDA $6010; STA $00; LDA #$77; STA $6011
    const uint8_t program[] = {0xAD, 0x10, 0x60, 0x85, 0x00, 0xA9, 0x77, 0x8D, 0x11, 0x60};
    auto run = [&] {
        std::copy(std::begin(program), std::end(program), cpu::workRam + 0x300);
        cpu::regs.pc = 0x300;
        for (int i = 0; i < 4; ++i) cpu::Step();
    };
    run();
    EXPECT_EQ(cpu::workRam[0], 0x42);
    EXPECT_EQ(cpu::Sram[0x11], 0x77);

    LoadMmc1Register(0xE000, 0x10);  // RAM off
    cpu::Sram[0x11] = 0;
    run();
    EXPECT_EQ(cpu::workRam[0], 0x60) << "the open-bus value";
    EXPECT_EQ(cpu::Sram[0x11], 0) << "the store is lost";
}

}  // namespace
