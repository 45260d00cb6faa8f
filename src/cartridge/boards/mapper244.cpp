// C&E decathlon board (mapper 244): registers decoded from the written
// address alone, the value ignored. A write to $8065-$80A4 selects the
// 32 KB PRG bank (address - $8065) AND 3, one to $80A5-$80E4 the 8 KB CHR
// bank (address - $80A5) AND 7.
//
// Block registers: reg[0] the PRG bank, reg[1] the CHR bank.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

void Apply244() {
    ShowPrgBank(boardRom, 0x8000, 0x8000, board.reg[0] & 3u);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x2000, board.reg[1] & 7u);
}

void Write244(uint32_t address, uint8_t) {
    uint32_t a = address & 0xFFFF;
    if (a >= 0x8065 && a <= 0x80A4) {
        board.reg[0] = static_cast<uint8_t>((a - 0x8065) & 3);
    } else if (a >= 0x80A5 && a <= 0x80E4) {
        board.reg[1] = static_cast<uint8_t>((a - 0x80A5) & 7);
    } else {
        return;
    }
    Apply244();
}

}  // namespace

void InitMapper244() {
    StartBoard(0, Write244, nullptr);
    Apply244();
}

}  // namespace cart
