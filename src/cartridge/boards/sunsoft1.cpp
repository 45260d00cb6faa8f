// Sunsoft-1 (mapper 184): one register at $6000-$7FFF; bits 0-2 select the
// 4 KB CHR bank at $0000, bits 4-6 the one at $1000. PRG is 32 KB, fixed.
//
// Block registers: reg[0] the register.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

void ApplySunsoft1() {
    ShowChrBank(boardRom, 0x0000, 0x1000, board.reg[0] & 7u);
    ShowChrBank(boardRom, 0x1000, 0x1000, (board.reg[0] >> 4) & 7u);
}

void WriteSunsoft1(uint32_t address, uint8_t value) {
    if (address < 0x6000) return;
    board.reg[0] = value;
    ApplySunsoft1();
}

}  // namespace

void InitSunsoft184() {
    StartBoard(0, IgnoreWrite, WriteSunsoft1);
    ShowPrgBank(boardRom, 0x8000, 0x8000, 0);
    board.reg[0] = 0x10;  // the second 4 KB at $1000, as NROM shows it
    ApplySunsoft1();
}

}  // namespace cart
