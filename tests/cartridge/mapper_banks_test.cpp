// Bank numbers are untrusted: whatever a game writes, or a save state holds,
// a bank beyond the image wraps modulo the image's bank count, so that no PRG
// or pattern access leaves the image, PrgMemory or chrMemory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/mapper_test_support.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "ppu/registers.h"

namespace {

using mapper_test::LoadMmc1Register;
using mapper_test::VisibleChrBanks;
using mapper_test::VisiblePrgBanks;
using Banks = std::vector<int>;

class MapperBanks : public mapper_test::MapperTest {};

// One bank register of one mapper: how a game brings it into the wanted
// mode, and how it loads a value.
struct Register {
    const char* name;
    int mapper;
    void (*Prepare)();
    void (*Write)(uint8_t value);
};

void Nothing() {}
void Mmc4LatchesFd() {
    ppu::ppuAccessHook(0x0FD0);
    ppu::ppuAccessHook(0x1FD0);
}

const Register REGISTERS[] = {
    {"UNROM", 2, Nothing, [](uint8_t v) { cpu::CpuWrite(0x8000, v); }},
    {"CNROM", 3, Nothing, [](uint8_t v) { cpu::CpuWrite(0xC000, v); }},
    {"AOROM", 7, Nothing, [](uint8_t v) { cpu::CpuWrite(0xFFFF, v); }},
    {"MMC1 PRG 16K at $8000", 1, [] { LoadMmc1Register(0x8000, 0x0C); }, [](uint8_t v) { LoadMmc1Register(0xE000, v); }},
    {"MMC1 PRG 16K at $C000", 1, [] { LoadMmc1Register(0x8000, 0x08); }, [](uint8_t v) { LoadMmc1Register(0xE000, v); }},
    {"MMC1 PRG 32K", 1, [] { LoadMmc1Register(0x8000, 0x00); }, [](uint8_t v) { LoadMmc1Register(0xE000, v); }},
    {"MMC1 CHR 8K", 1, [] { LoadMmc1Register(0x8000, 0x0C); }, [](uint8_t v) { LoadMmc1Register(0xA000, v); }},
    {"MMC1 CHR 4K", 1, [] { LoadMmc1Register(0x8000, 0x1C); },
     [](uint8_t v) {
         LoadMmc1Register(0xA000, v);
         LoadMmc1Register(0xC000, static_cast<uint8_t>(v + 1));
     }},
    {"MMC3 R0-R5", 4, Nothing,
     [](uint8_t v) {
         for (uint8_t select : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85}) {
             cpu::CpuWrite(0x8000, select);
             cpu::CpuWrite(0x8001, v);
         }
     }},
    {"MMC3 R6-R7", 4, Nothing,
     [](uint8_t v) {
         for (uint8_t select : {0x06, 0x07, 0x46, 0x47}) {
             cpu::CpuWrite(0x8000, select);
             cpu::CpuWrite(0x8001, v);
         }
     }},
    {"MMC4 PRG", 10, Nothing, [](uint8_t v) { cpu::CpuWrite(0xA000, v); }},
    {"MMC4 CHR $FE", 10, Nothing,
     [](uint8_t v) {
         cpu::CpuWrite(0xC000, v);
         cpu::CpuWrite(0xE000, v);
     }},
    {"MMC4 CHR $FD", 10, Mmc4LatchesFd,
     [](uint8_t v) {
         cpu::CpuWrite(0xB000, v);
         cpu::CpuWrite(0xD000, v);
     }},
};

// Image sizes in 16 KB PRG and 8 KB CHR banks; 0 CHR banks is CHR RAM.
const std::pair<int, int> SIZES[] = {{1, 1}, {3, 3}, {2, 0}, {6, 5}};

// Checks that the first and last byte of every 1 KB of $8000-$FFFF and of
// pattern memory lie inside the image as placed in memory (CHR RAM counts as 8 KB), and that the
// CPU and the PPU read there the bytes the image holds (each PRG byte is its
// 4 KB page's number, each CHR byte its 1 KB bank's number).
void ExpectInsideTheImage(int prgBanks, int chrBanks, const std::string& what) {
    uint32_t prgSize = static_cast<uint32_t>(prgBanks) * cart::PRG_BANK_SIZE;
    // A single bank is placed twice, as the NROM layout (CNROM) expects.
    uint32_t prgLimit = std::max(prgSize, 2 * cart::PRG_BANK_SIZE);
    uint32_t chrSize = static_cast<uint32_t>(chrBanks == 0 ? 1 : chrBanks) * cart::CHR_BANK_SIZE;
    for (uint32_t address = 0x8000; address < 0x10000; address += 0x400) {
        for (uint32_t a : {address, address + 0x3FF}) {
            uint32_t offset = cpu::PrgOffset(a);
            ASSERT_LT(offset, prgLimit) << what << " at $" << std::hex << a;
            ASSERT_EQ(cpu::CpuRead(a), offset % prgSize >> 12) << what << " at $" << std::hex << a;
        }
    }
    for (uint32_t address = 0; address < 0x2000; address += 0x400) {
        for (uint32_t a : {address, address + 0x3FF}) {
            uint32_t offset = ppu::MapChrAddress(a);
            ASSERT_LT(offset, chrSize) << what << " at pattern $" << std::hex << a;
            uint8_t byte = ppu::ReadVideoMemory(a);
            // UNROM keeps pattern memory as RAM: the image's CHR is not there.
            if (chrBanks != 0 && cart::header.mapperNumber != 2) {
                ASSERT_EQ(byte, (offset >> 10) & 0xFF) << what << " at pattern $" << std::hex << a;
            }
        }
    }
}

TEST_F(MapperBanks, EveryValueStaysInsideSmallImages) {
    for (const Register& reg : REGISTERS) {
        for (const auto& [prgBanks, chrBanks] : SIZES) {
            std::string what = std::string(reg.name) + ", " + std::to_string(prgBanks) + " PRG " +
                               std::to_string(chrBanks) + " CHR";
            SCOPED_TRACE(what);
            Load(reg.mapper, prgBanks, chrBanks);
            reg.Prepare();
            for (int value = 0; value < 256; ++value) {
                reg.Write(static_cast<uint8_t>(value));
                ExpectInsideTheImage(prgBanks, chrBanks, what + ", value " + std::to_string(value));
                if (HasFatalFailure()) return;
            }
            machine::CloseGame();
        }
    }
}

// A save state carries the state block and is as untrusted as the game:
// with every byte after the size set to $FF, register writes still keep
// every access inside the image.
TEST_F(MapperBanks, CorruptStateBlockStaysInsideTheImage) {
    for (const Register& reg : REGISTERS) {
        SCOPED_TRACE(reg.name);
        Load(reg.mapper, 3, 3);
        uint32_t* block = cart::currentMapper.stateBlock;
        ASSERT_NE(block, nullptr);
        std::memset(reinterpret_cast<uint8_t*>(block) + 4, 0xFF, *block - 4);
        for (int value : {0, 1, 0x1F, 0x7F, 0xFF}) {
            reg.Prepare();
            reg.Write(static_cast<uint8_t>(value));
            cpu::CpuWrite(0x8000, static_cast<uint8_t>(value));  // MMC3: recomputes the PRG slots
            cart::currentMapper.OnScanline();
            ExpectInsideTheImage(3, 3, std::string(reg.name) + ", value " + std::to_string(value));
            if (HasFatalFailure()) return;
        }
        machine::CloseGame();
    }
}

// A bank beyond the image is the bank it equals modulo the image's count of
// banks of that size, also for counts that are not powers of two.
TEST_F(MapperBanks, BeyondTheImageWrapsModuloTheBankCount) {
    struct Case {
        const char* name;
        int mapper, prgBanks, chrBanks;
        void (*Write)(uint8_t value);
        uint8_t value;
        bool chr;       // the banks checked are CHR banks (else PRG)
        uint32_t size;  // of the banks checked
        Banks expected;
    };
    const Case cases[] = {
        {"UNROM 4 of 3", 2, 3, 0, REGISTERS[0].Write, 4, false, 0x4000, {1, 2}},
        {"UNROM 200 of 3", 2, 3, 0, REGISTERS[0].Write, 200, false, 0x4000, {2, 2}},
        {"UNROM 255 of 1", 2, 1, 0, REGISTERS[0].Write, 255, false, 0x4000, {0, 0}},
        {"CNROM 3 of 1", 3, 2, 1, REGISTERS[1].Write, 0xFF, true, 0x2000, {0}},
        {"CNROM 2 of 3", 3, 2, 3, REGISTERS[1].Write, 0x06, true, 0x2000, {2}},
        // 32 KB bank 1 of a 48 KB image: its 8 KB pieces 4, 5, 0, 1.
        {"AOROM 1 of 48 KB", 7, 3, 0, REGISTERS[2].Write, 0x01, false, 0x4000, {2, 0}},
        {"AOROM 15 of 48 KB", 7, 3, 0, REGISTERS[2].Write, 0x0F, false, 0x4000, {0, 1}},
        // Bit 4 is the RAM's, not a bank bit: 15 of 3; the last bank stays at $C000.
        {"MMC1 16K 31 of 3", 1, 3, 1, [](uint8_t v) { LoadMmc1Register(0xE000, v); }, 31, false, 0x4000, {0, 2}},
        // 32 KB mode ignores bit 0: 2 is 32 KB bank 1.
        {"MMC1 32K 1 of 48 KB", 1, 3, 1,
         [](uint8_t v) {
             LoadMmc1Register(0x8000, 0x00);
             LoadMmc1Register(0xE000, v);
         },
         2, false, 0x4000, {2, 0}},
        {"MMC1 CHR 4K 5 and 2 of 2", 1, 2, 1,
         [](uint8_t v) {
             LoadMmc1Register(0x8000, 0x1C);
             LoadMmc1Register(0xA000, v);
             LoadMmc1Register(0xC000, 2);
         },
         5, true, 0x1000, {1, 0}},
        // Six 8 KB banks: 255 wraps to 3.
        {"MMC3 R6 255 of 6", 4, 3, 1,
         [](uint8_t v) {
             cpu::CpuWrite(0x8000, 6);
             cpu::CpuWrite(0x8001, v);
         },
         255, false, 0x2000, {3, 1, 4, 5}},
        // 24 banks of 1 KB: 255 wraps to 15 (the others show R0-R5 as they start).
        {"MMC3 R2 255 of 24", 4, 2, 3,
         [](uint8_t v) {
             cpu::CpuWrite(0x8000, 0x82);
             cpu::CpuWrite(0x8001, v);
         },
         255, true, 0x400, {15, 5, 6, 7, 0, 1, 2, 3}},
        // 2 KB: 255 -> 254, 1 KB banks 254 and 255 of 24: 14 and 15.
        {"MMC3 R0 255 of 24", 4, 2, 3,
         [](uint8_t v) {
             cpu::CpuWrite(0x8000, 0x00);
             cpu::CpuWrite(0x8001, v);
         },
         255, true, 0x400, {14, 15, 2, 3, 4, 5, 6, 7}},
        {"MMC4 PRG 15 of 3", 10, 3, 1, REGISTERS[10].Write, 0x0F, false, 0x4000, {0, 2}},
        // Five bits, six 4 KB banks: 31 wraps to 1, 30 to 0.
        {"MMC4 CHR 255 of 6", 10, 2, 3, [](uint8_t v) { cpu::CpuWrite(0xC000, v); cpu::CpuWrite(0xE000, 0xFE); }, 255,
         true, 0x1000, {1, 0}},
        // CHR RAM: every value passes the mask, and wraps into its 8 KB.
        {"MMC4 CHR RAM 255", 10, 2, 0, [](uint8_t v) { cpu::CpuWrite(0xC000, v); cpu::CpuWrite(0xE000, 0x42); }, 255,
         true, 0x1000, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.mapper, c.prgBanks, c.chrBanks);
        c.Write(c.value);
        EXPECT_EQ(c.chr ? VisibleChrBanks(c.size) : VisiblePrgBanks(c.size), c.expected);
        machine::CloseGame();
    }
}

}  // namespace

namespace {

// The largest image the machine takes (8 MB of PRG, 2 MB of CHR) is placed
// whole: its last banks show where the boards fix them.
TEST_F(MapperBanks, TheLargestImageIsPlacedWhole) {
    Load(2, cart::MAX_PRG_BANKS, 0);  // UNROM: the last 16 KB bank at $C000
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{0, 511}));
    cpu::CpuWrite(0x8000, 0xFF);
    EXPECT_EQ(VisiblePrgBanks(0x4000), (Banks{255, 511}));
    machine::CloseGame();
    Load(4, cart::MAX_PRG_BANKS, cart::MAX_CHR_BANKS);  // MMC3: R6 and R2 take all eight bits
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{0, 1, 1022, 1023}));
    for (uint8_t reg : {6, 2}) {
        cpu::CpuWrite(0x8000, reg);
        cpu::CpuWrite(0x8001, 0xFF);
    }
    EXPECT_EQ(VisiblePrgBanks(0x2000), (Banks{255, 1, 1022, 1023}));
    EXPECT_EQ(VisibleChrBanks(0x400)[4], 255);
    EXPECT_EQ(cpu::CpuRead(0xFFFF), cart::image.imageData[cart::MAX_PRG_BANKS * cart::PRG_BANK_SIZE - 1]);
}

}  // namespace
