// Mapper 246 (G0151-1): registers at $6000-$6007 (mirrored up to $67FF):
// $6000-$6003 select the 8 KB PRG banks at $8000, $A000, $C000 and $E000,
// $6004-$6007 the 2 KB CHR banks at $0000, $0800, $1000 and $1800. Its
// 2 KB of RAM at $6800-$6FFF is part of the cartridge RAM.
//
// Block registers: reg[0-3] PRG, reg[4-7] CHR. The last 8 KB bank shows at
// $E000 from power-on, where the reset vector lies.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

void Apply246() {
    for (uint32_t k = 0; k < 4; ++k) {
        ShowPrgBank(boardRom, 0x8000 + k * 0x2000, 0x2000, board.reg[k]);
        ShowChrBank(boardRom, k * 0x800, 0x800, board.reg[4 + k]);
    }
    PrgSwitched();
}

void Write246(uint32_t address, uint8_t value) {
    if (address < 0x6000 || address >= 0x6800) return;
    board.reg[address & 7] = value;
    Apply246();
}

}  // namespace

void InitMapper246() {
    StartBoard(0, IgnoreWrite, Write246);
    board.reg[3] = 0xFF;  // wraps to the last bank
    for (uint8_t k = 0; k < 4; ++k) board.reg[4 + k] = k;
    Apply246();
}

}  // namespace cart
