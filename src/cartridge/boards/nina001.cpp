// AVE NINA-001 (mapper 34, submapper 1): registers at the top of the
// cartridge RAM, which the writes reach as well: $7FFD bit 0 selects the
// 32 KB PRG bank, $7FFE and $7FFF the 4 KB CHR banks at $0000 and $1000
// (bits 0-3). Mapper 34 is BNROM too (latch.cpp); without a submapper the
// CHR data tells them apart, NINA-001 carrying CHR ROM beyond 8 KB and
// BNROM CHR RAM.
//
// Block registers: reg[0] PRG, reg[1] and reg[2] the CHR banks.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

void ApplyNina001() {
    ShowPrgBank(boardRom, 0x8000, 0x8000, board.reg[0]);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x1000, board.reg[1]);
    ShowChrBank(boardRom, 0x1000, 0x1000, board.reg[2]);
}

void WriteNina001(uint32_t address, uint8_t value) {
    switch (address) {
        case 0x7FFD: board.reg[0] = value & 1u; break;
        case 0x7FFE: board.reg[1] = value & 0x0Fu; break;
        case 0x7FFF: board.reg[2] = value & 0x0Fu; break;
        default: return;
    }
    ApplyNina001();
}

}  // namespace

void InitNina001() {
    StartBoard(1, IgnoreWrite, WriteNina001);
    board.reg[2] = 1;  // the second 4 KB at $1000, as NROM shows it
    ApplyNina001();
}

void InitMapper34() {
    if (header.chrBankCount > 1) {
        InitNina001();
    } else {
        InitBnrom();
    }
}

}  // namespace cart
