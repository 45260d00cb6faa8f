// MMC4 (mapper 10): a 16 KB PRG bank at $8000 (the last bank fixed at $C000),
// two 4 KB CHR windows each with two registers, and two latches that choose
// which register of each window a write may load. The latches follow the
// video addresses the CPU reaches through $2007.
//
// MMC2 (mapper 9, PxROM): the same two windows, registers and latches, with
// an 8 KB PRG bank at $8000 ($A000 bits 0-3) and the last three 8 KB banks
// fixed at $A000-$FFFF. Unlike MMC4 here, it keeps its four CHR registers
// and shows the one its latch selects whenever a latch or a register
// changes. Its latches too follow the CPU's $2007 accesses only: the
// renderer draws whole lines, and its pattern fetches do not move them.
// Block registers: reg[0] PRG, reg[1-4] the CHR registers of $B000,
// $C000, $D000 and $E000, reg[5-6] the latches (0 $FD, 1 $FE), reg[7] the
// mirroring (0 the header's until the first $F000 write, else 1 + bit 0).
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
    const uint32_t page = (address >> 12) & 0xF;
    switch (page) {
        case 0xA:  // 16 KB bank at $8000
            ShowPrgBank(rom, 0x8000, 0x4000, value & 0x0Fu);
            // Re-applied as after the other mappers' PRG switches, so the
            // codes always patch the bytes mapped now.
            if (cheats::HasCodes()) cheats::ApplyCodes();
            break;
        case 0xB:
        case 0xC:
        case 0xD:
        case 0xE: {
            // $B000 and $C000 load window 0 while its latch is $FD and $FE
            // respectively, $D000 and $E000 window 1.
            const uint32_t window = (page - 0xB) >> 1;
            const uint32_t selected = (page - 0xB) & 1 ? LATCH_FE : LATCH_FD;
            if ((window == 0 ? mmc4.latch0 : mmc4.latch1) == selected)
                ppu::chrBankOffsets[window] = ChrBankOffset(rom, window * 0x1000, 0x1000, ChrValue(value));
            break;
        }
        case 0xF:  // only 0 and 1 change the arrangement
            if (value == 0) ppu::state.mirroring = ppu::MIRROR_VERTICAL;
            if (value == 1) ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;
            break;
        default:  // $8000-$9FFF: no register
            break;
    }
}

// Which latch a video address moves and to what: tiles $FD and $FE of either
// pattern table. The latch (0 or 1) and the value, or false.
bool LatchTouched(uint32_t address, uint32_t& latch, uint32_t& value) {
    switch ((address & 0x3FFF) >> 4) {
        case 0x0FD: latch = 0; value = LATCH_FD; return true;
        case 0x0FE: latch = 0; value = LATCH_FE; return true;
        case 0x1FD: latch = 1; value = LATCH_FD; return true;
        case 0x1FE: latch = 1; value = LATCH_FE; return true;
        default: return false;
    }
}

// Called for every CPU access of video memory through $2007, before it; the
// PPU's own pattern fetches while rendering do not move the latches.
void Mmc4AccessHook(uint32_t address) {
    uint32_t latch, value;
    if (LatchTouched(address, latch, value)) (latch == 0 ? mmc4.latch0 : mmc4.latch1) = value;
}

// Two 4 KB CHR windows.
uint32_t Mmc4ChrAddress(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[address >> 12]);
}

// MMC2: the PRG bank, the CHR registers the latches select, the mirroring.
void ApplyMmc2() {
    const uint8_t* r = board.reg;
    uint32_t banks8k = PrgImageSize(boardRom) / 0x2000;
    ShowPrgBank(boardRom, 0x8000, 0x2000, r[0] & 0x0Fu);
    for (uint32_t k = 1; k <= 3; ++k) ShowPrgBank(boardRom, 0x8000 + k * 0x2000, 0x2000, banks8k - 4 + k);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x1000, r[r[5] & 1 ? 2 : 1] & 0x1Fu);
    ShowChrBank(boardRom, 0x1000, 0x1000, r[r[6] & 1 ? 4 : 3] & 0x1Fu);
    if (r[7] != 0) ppu::state.mirroring = (r[7] & 1) ? ppu::MIRROR_VERTICAL : ppu::MIRROR_HORIZONTAL;
}

void WriteMmc2(uint32_t address, uint8_t value) {
    uint32_t page = (address >> 12) & 0xF;
    if (page < 0xA) return;
    if (page == 0xF) {
        board.reg[7] = static_cast<uint8_t>(1 + (value & 1));
    } else {
        board.reg[page - 0xA] = value;  // $A000 PRG, $B000-$E000 CHR
    }
    ApplyMmc2();
}

void Mmc2AccessHook(uint32_t address) {
    uint32_t latch, value;
    if (!LatchTouched(address, latch, value)) return;
    board.reg[5 + latch] = value == LATCH_FE ? 1 : 0;
    ApplyMmc2();
}

}  // namespace

void InitMmc2() {
    StartBoard(0, WriteMmc2, nullptr);
    board.reg[5] = board.reg[6] = 1;  // $FE, as MMC4 starts
    ppu::ppuAccessHook = Mmc2AccessHook;
    ApplyMmc2();
}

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
