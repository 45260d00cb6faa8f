// MMC4 (mapper 10): a 16 KB PRG bank at $8000 (the last bank fixed at $C000),
// two 4 KB CHR windows each with two registers, and two latches that choose
// which register of each window a write may load. The latches follow the
// video addresses the CPU reaches through $2007.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// Saved in save states byte for byte. The four CHR register values are not
// kept: a write whose latch is in the other state is lost, and a later latch
// change does not re-map.
struct Mmc4State {
    uint32_t stateSize;
    uint32_t latch0;  // pattern table $0000: $FD or $FE
    uint32_t latch1;  // pattern table $1000: $FD or $FE
};
static_assert(sizeof(Mmc4State) == 12);
static_assert(offsetof(Mmc4State, stateSize) == 0);
static_assert(offsetof(Mmc4State, latch0) == 4);
static_assert(offsetof(Mmc4State, latch1) == 8);

constexpr uint32_t LATCH_FD = 0xFD;
constexpr uint32_t LATCH_FE = 0xFE;

Mmc4State mmc4;
RomHeader rom;  // the header the mapper was created with

// A CHR register value: limited to the image's 4 KB banks (a CHR RAM
// cartridge has two), so no bank lies beyond chrMemory.
uint32_t ChrValue(uint8_t value) {
    return value & static_cast<uint32_t>(rom.chrBankCount * 2 - 1);
}

// By 4 KB address range.
void WriteMmc4(uint32_t address, uint8_t value) {
    switch ((address >> 12) & 0xF) {
        case 0xA:  // 16 KB bank at $8000
            ShowPrgBank(rom, 0x8000, 0x4000, value & 0x0Fu);
            // Re-applied as after the other mappers' PRG switches, so the
            // codes always patch the bytes mapped now.
            if (cheats::HasCodes()) cheats::ApplyCodes();
            break;
        case 0xB:
            if (mmc4.latch0 == LATCH_FD) ppu::chrBankOffsets[0] = ChrBankOffset(rom, 0x0000, 0x1000, ChrValue(value));
            break;
        case 0xC:
            if (mmc4.latch0 == LATCH_FE) ppu::chrBankOffsets[0] = ChrBankOffset(rom, 0x0000, 0x1000, ChrValue(value));
            break;
        case 0xD:
            if (mmc4.latch1 == LATCH_FD) ppu::chrBankOffsets[1] = ChrBankOffset(rom, 0x1000, 0x1000, ChrValue(value));
            break;
        case 0xE:
            if (mmc4.latch1 == LATCH_FE) ppu::chrBankOffsets[1] = ChrBankOffset(rom, 0x1000, 0x1000, ChrValue(value));
            break;
        case 0xF:  // only 0 and 1 change the arrangement
            if (value == 0) ppu::state.mirroring = ppu::MIRROR_VERTICAL;
            if (value == 1) ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;
            break;
        default:  // $8000-$9FFF: no register
            break;
    }
}

// Called for every CPU access of video memory through $2007, before it; the
// PPU's own pattern fetches while rendering do not move the latches.
void Mmc4AccessHook(uint32_t address) {
    switch ((address & 0x3FFF) >> 4) {
        case 0x0FD: mmc4.latch0 = LATCH_FD; break;
        case 0x0FE: mmc4.latch0 = LATCH_FE; break;
        case 0x1FD: mmc4.latch1 = LATCH_FD; break;
        case 0x1FE: mmc4.latch1 = LATCH_FE; break;
        default: break;
    }
}

// Two 4 KB CHR windows.
uint32_t Mmc4ChrAddress(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[address >> 12]);
}

}  // namespace

// The first 16 KB bank shows at $8000 and the last at $C000; pattern
// addresses map unchanged.
void InitMmc4() {
    rom = header;
    mmc4 = {};
    mmc4.stateSize = sizeof(Mmc4State);
    mmc4.latch0 = LATCH_FE;
    mmc4.latch1 = LATCH_FE;
    std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ShowPrgBank(rom, 0xC000, 0x4000, PrgImageSize(rom) / PRG_BANK_SIZE - 1);  // the last bank
    currentMapper = {WriteMmc4, NoLineWork, &mmc4.stateSize};
    ppu::MapChrAddress = Mmc4ChrAddress;
    ppu::ppuAccessHook = Mmc4AccessHook;
}

}  // namespace cart
