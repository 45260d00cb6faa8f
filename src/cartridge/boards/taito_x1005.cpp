// Taito X1-005 wired for name tables by CHR bank (mapper 207): registers at
// $7EF0-$7EFF (the cartridge RAM at $6000-$7FFF keeps the writes too).
//
//   $7EF0/$7EF1  2 KB CHR banks at $0000/$0800 (bits 1-6); bit 7 the name
//                table of $2000-$27FF / $2800-$2FFF
//   $7EF2-$7EF5  1 KB CHR banks at $1000-$1C00
//   $7EFA/$7EFB  8 KB PRG bank at $8000     $7EFC/$7EFD  at $A000
//   $7EFE/$7EFF  at $C000; $E000 shows the last bank
//
// The two name-table bits give one-screen low or high when equal and
// horizontal when the first is clear and the second set; the other order
// (the second table first) shows as horizontal too, which the machine's
// name-table arrangements cannot swap. The chip's 128 bytes of RAM at
// $7F00-$7FFF are the cartridge RAM there, not mirrored, and always
// enabled.
//
// Block registers: reg[0-5] CHR, reg[6-8] PRG.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyX1005() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x2000, r[6]);
    ShowPrgBank(boardRom, 0xA000, 0x2000, r[7]);
    ShowPrgBank(boardRom, 0xC000, 0x2000, r[8]);
    ShowPrgBank(boardRom, 0xE000, 0x2000, PrgImageSize(boardRom) / 0x2000 - 1);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x800, (r[0] & 0x7Fu) >> 1);
    ShowChrBank(boardRom, 0x0800, 0x800, (r[1] & 0x7Fu) >> 1);
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, 0x1000 + k * 0x400, 0x400, r[2 + k]);
    bool first = r[0] & 0x80, second = r[1] & 0x80;
    if (first == second) {
        SetOneScreen(first);
    } else {
        ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;
    }
}

void WriteX1005(uint32_t address, uint8_t value) {
    uint32_t a = address & 0xFFFF;
    if (a < 0x7EF0 || a > 0x7EFF) return;
    uint32_t reg = a - 0x7EF0;
    if (reg <= 5) {
        board.reg[reg] = value;
    } else if (reg >= 0xA) {
        board.reg[6 + (reg - 0xA) / 2] = value;
    } else {
        return;  // $7EF6-$7EF9: mirroring (unused on this wiring) and the RAM enable
    }
    ApplyX1005();
}

}  // namespace

void InitTaito207() {
    StartBoard(0, IgnoreWrite, WriteX1005);
    board.reg[1] = 2;
    board.reg[2] = 4;
    board.reg[3] = 5;
    board.reg[4] = 6;
    board.reg[5] = 7;
    board.reg[7] = 1;
    board.reg[8] = 0xFE;  // the second-last bank, wrapped to the image
    ApplyX1005();
}

}  // namespace cart
