// NTDEC TC-112 (mapper 193): registers at $6000-$7FFF by address AND 7.
//
//   $6000  4 KB CHR bank at $0000 (bits 2-7, counted in 1 KB)
//   $6001  2 KB CHR bank at $1000 (bits 1-7, counted in 1 KB)
//   $6002  2 KB CHR bank at $1800 (bits 1-7, counted in 1 KB)
//   $6003  8 KB PRG bank at $8000 (bits 0-3); $A000-$FFFF the last three
//   $6004  bit 0 mirroring (vertical, horizontal)
//
// Block registers: reg[0-2] CHR, reg[3] PRG.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void Apply193() {
    const uint8_t* r = board.reg;
    uint32_t banks8k = PrgImageSize(boardRom) / 0x2000;
    ShowPrgBank(boardRom, 0x8000, 0x2000, r[3] & 0x0Fu);
    for (uint32_t k = 1; k < 4; ++k) ShowPrgBank(boardRom, 0x8000 + k * 0x2000, 0x2000, banks8k - 4 + k);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x1000, r[0] >> 2);
    ShowChrBank(boardRom, 0x1000, 0x800, r[1] >> 1);
    ShowChrBank(boardRom, 0x1800, 0x800, r[2] >> 1);
}

void Write193(uint32_t address, uint8_t value) {
    if (address < 0x6000) return;
    uint32_t index = address & 7;
    if (index == 4) {
        ppu::state.mirroring = (value & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
        return;
    }
    if (index > 4) return;
    board.reg[index] = value;
    Apply193();
}

}  // namespace

void InitNtdec193() {
    StartBoard(0, IgnoreWrite, Write193);
    board.reg[1] = 4;  // the second 4 KB of the first 8 KB at $1000, as NROM shows it
    board.reg[2] = 6;
    Apply193();
}

}  // namespace cart
