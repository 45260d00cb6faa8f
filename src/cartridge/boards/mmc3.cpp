// MMC3 (mapper 4): 8 KB PRG banks, 2 KB and 1 KB CHR banks, and a scanline
// counter that interrupts the CPU. Registers are decoded from address bits
// 0, 13 and 14 (address AND $E001).
//
// The counter is clocked once at the start of each visible line by the frame
// loop, not by the pattern-table address line A12 as on the cartridge: the
// machine is scanline-granular, and games that clock the counter themselves
// through $2006 see no effect.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// Saved in save states byte for byte. The CHR register values are not kept:
// they live only as the offsets they wrote into chrBankOffsets.
struct Mmc3State {
    uint32_t stateSize;
    uint32_t bankSelect;  // bits 0-2 of the last $8000 write
    uint32_t prgMode;     // bit 6 of the last $8000 write, in place (0 or $40)
    uint32_t chrInvert;   // bit 7 of the last $8000 write, in place (0 or $80)
    uint32_t reserved0;
    uint8_t irqCounter;
    uint8_t irqReload;    // loaded into the counter when it wraps
    uint8_t reserved1[2];
    uint32_t irqEnabled;  // 1 while the counter runs and may interrupt
    uint32_t reserved2;
    uint32_t prgBank0;    // register 6
    uint32_t prgBank1;    // register 7
    uint32_t reserved3;
};
static_assert(sizeof(Mmc3State) == 44);
static_assert(offsetof(Mmc3State, stateSize) == 0);
static_assert(offsetof(Mmc3State, bankSelect) == 4);
static_assert(offsetof(Mmc3State, prgMode) == 8);
static_assert(offsetof(Mmc3State, chrInvert) == 12);
static_assert(offsetof(Mmc3State, reserved0) == 16);
static_assert(offsetof(Mmc3State, irqCounter) == 20);
static_assert(offsetof(Mmc3State, irqReload) == 21);
static_assert(offsetof(Mmc3State, reserved1) == 22);
static_assert(offsetof(Mmc3State, irqEnabled) == 24);
static_assert(offsetof(Mmc3State, reserved2) == 28);
static_assert(offsetof(Mmc3State, prgBank0) == 32);
static_assert(offsetof(Mmc3State, prgBank1) == 36);
static_assert(offsetof(Mmc3State, reserved3) == 40);

Mmc3State mmc3;
RomHeader rom;  // the header the mapper was created with

// 8 KB PRG banks in the image.
uint32_t PrgBanks() { return PrgImageSize(rom) / 0x2000; }

// Registers 6 and 7 and the two fixed banks into the four 8 KB slots; in mode
// $40 the second-to-last bank and register 6 trade places.
void UpdatePrgBanks() {
    uint32_t secondLast = PrgBanks() - 2;
    bool swapped = mmc3.prgMode != 0;
    ShowPrgBank(rom, 0x8000, 0x2000, swapped ? secondLast : mmc3.prgBank0);
    ShowPrgBank(rom, 0xA000, 0x2000, mmc3.prgBank1);
    ShowPrgBank(rom, 0xC000, 0x2000, swapped ? mmc3.prgBank0 : secondLast);
    ShowPrgBank(rom, 0xE000, 0x2000, PrgBanks() - 1);
    if (cheats::HasCodes()) cheats::ApplyCodes();
}

// The first 1 KB page each CHR register fills, by chrInvert (0 or $80);
// registers 0 and 1 fill two pages.
constexpr uint32_t CHR_REGISTER_PAGE[2][6] = {
    // R0 R1 R2 R3 R4 R5
    {0, 2, 4, 5, 6, 7},  // chrInvert 0
    {4, 6, 0, 1, 2, 3},  // chrInvert $80
};

// $8001: the register bankSelect names. CHR RAM is never switched.
void WriteBankData(uint8_t value) {
    uint32_t reg = mmc3.bankSelect & 7;
    if (reg == 6 || reg == 7) {
        uint32_t bank = value & (PrgBanks() - 1);
        (reg == 6 ? mmc3.prgBank0 : mmc3.prgBank1) = bank;
        UpdatePrgBanks();
        return;
    }
    if (rom.chrBankCount == 0) return;
    uint32_t v = value & static_cast<uint32_t>(rom.chrBankCountPow2 * 8 - 1);
    uint32_t page = CHR_REGISTER_PAGE[mmc3.chrInvert ? 1 : 0][reg];
    if (reg < 2) {
        // Both pages of a 2 KB bank hold the same offset, each relative to
        // its own page.
        int32_t offset = ChrBankOffset(rom, page * 0x400, 0x800, v >> 1);
        ppu::chrBankOffsets[page] = offset;
        ppu::chrBankOffsets[page + 1] = offset;
    } else {
        ppu::chrBankOffsets[page] = ChrBankOffset(rom, page * 0x400, 0x400, v);
    }
}

void WriteMmc3(uint32_t address, uint8_t value) {
    switch (address & 0xE001) {
        case 0x8000:  // bank select; CHR offsets change only by later $8001 writes
            mmc3.bankSelect = value & 7u;
            mmc3.prgMode = value & 0x40u;
            mmc3.chrInvert = value & 0x80u;
            UpdatePrgBanks();
            break;
        case 0x8001:
            WriteBankData(value);
            break;
        case 0xA000:
            ppu::state.mirroring = (value & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
            break;
        case 0xA001:
            sramEnabled = (value & 0x80) ? 1 : 0;
            break;
        case 0xC000:
            mmc3.irqCounter = value;
            break;
        case 0xC001:
            mmc3.irqReload = value;
            break;
        case 0xE000:
            mmc3.irqEnabled = 0;
            break;
        case 0xE001:
            mmc3.irqEnabled = 1;
            break;
        default:
            break;
    }
}

// At the start of each visible line, while rendering is on: the counter
// counts down, and a line that finds it at 0 reloads it, disables it and
// interrupts (the request is dropped while the CPU masks interrupts). So N
// written to $C000 interrupts at the start of the (N + 1)-th counted line.
void CountScanline() {
    if (!mmc3.irqEnabled) return;
    if (!ppu::state.showBackground && !ppu::state.showSprites) return;
    if (!ClockMmc3Counter(mmc3.irqCounter, mmc3.irqReload)) return;
    mmc3.irqEnabled = 0;
    cpu::TriggerIrq();
}

// Eight 1 KB CHR windows.
uint32_t Mmc3ChrAddress(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[(address >> 10) & 15]);
}

}  // namespace

bool ClockMmc3Counter(uint8_t& counter, uint8_t reload) {
    uint8_t before = counter--;
    if (before != 0) return false;
    counter = reload;
    return true;
}

void InitMmc3() {
    rom = header;
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    mmc3 = {};
    mmc3.stateSize = sizeof(Mmc3State);
    mmc3.prgBank1 = 1;
    if (rom.chrBankCount != 0) {
        // At power-on page k shows 1 KB bank 64 + 2k, wrapped into the image
        // like any bank number; entries 8-15 keep their values.
        for (uint32_t k = 0; k < 8; ++k) ppu::chrBankOffsets[k] = ChrBankOffset(rom, k * 0x400, 0x400, 64 + 2 * k);
    } else {
        std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
    }
    sramEnabled = rom.hasBattery;
    currentMapper = {WriteMmc3, CountScanline, &mmc3.stateSize};
    ppu::MapChrAddress = Mmc3ChrAddress;
    UpdatePrgBanks();
}

}  // namespace cart
