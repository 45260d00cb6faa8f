// CPROM (mapper 13): 32 KB of PRG, never switched, and 16 KB of CHR RAM:
// $0000-$0FFF always shows its first 4 KB, $1000-$1FFF any of its four 4 KB
// pages, chosen by bits 0-1 of a write to $8000-$FFFF.
//
// Block register: reg[0] the value last written (bits 0-1 the page at $1000). The 16 KB of CHR RAM are the
// state's CHR section.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint32_t CPROM_CHR_RAM = 0x4000;

void ApplyCprom() {
    ShowPrgBank(boardRom, 0x8000, 0x8000, 0);
    PrgSwitched();
    if (boardRom.chrBankCount != 0) {
        ShowChrBank(boardRom, 0x0000, 0x1000, 0);
        ShowChrBank(boardRom, 0x1000, 0x1000, board.reg[0] & 3u);
        return;
    }
    ShowChrRamBank(0x0000, 0x1000, 0, 0, CPROM_CHR_RAM);
    ShowChrRamBank(0x1000, 0x1000, board.reg[0] & 3u, 0, CPROM_CHR_RAM);
}

void WriteCprom(uint32_t, uint8_t value) {
    board.reg[0] = value;
    ApplyCprom();
}

}  // namespace

void InitCprom() {
    StartBoard(0, WriteCprom, nullptr);
    // With CHR ROM instead, the same register switches ROM banks.
    if (boardRom.chrBankCount == 0) ppu::chrRamEnd = CPROM_CHR_RAM;
    ApplyCprom();
}

}  // namespace cart
