// Konami VRC1 (mapper 75): three 8 KB PRG banks at $8000 ($8000-$8FFF),
// $A000 ($A000-$AFFF) and $C000 ($C000-$CFFF), the last bank at $E000; two
// 4 KB CHR banks, their low four bits at $E000-$EFFF and $F000-$FFFF and
// their fifth bits in $9000-$9FFF bits 1 and 2, whose bit 0 selects the
// mirroring (vertical, horizontal).
//
// Block registers: reg[0-2] PRG, reg[3] the $9000 value, reg[4-5] CHR low bits.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyVrc1() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x2000, r[0]);
    ShowPrgBank(boardRom, 0xA000, 0x2000, r[1]);
    ShowPrgBank(boardRom, 0xC000, 0x2000, r[2]);
    ShowPrgBank(boardRom, 0xE000, 0x2000, PrgImageSize(boardRom) / 0x2000 - 1);
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x1000, (r[4] & 0x0Fu) | (r[3] & 2u) << 3);
    ShowChrBank(boardRom, 0x1000, 0x1000, (r[5] & 0x0Fu) | (r[3] & 4u) << 2);
}

void WriteVrc1(uint32_t address, uint8_t value) {
    switch (address & 0xF000) {
        case 0x8000: board.reg[0] = value & 0x0Fu; break;
        case 0x9000:
            board.reg[3] = value & 7u;
            ppu::state.mirroring = (value & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
            break;
        case 0xA000: board.reg[1] = value & 0x0Fu; break;
        case 0xC000: board.reg[2] = value & 0x0Fu; break;
        case 0xE000: board.reg[4] = value & 0x0Fu; break;
        case 0xF000: board.reg[5] = value & 0x0Fu; break;
        default: return;
    }
    ApplyVrc1();
}

}  // namespace

void InitVrc1() {
    StartBoard(0, WriteVrc1, nullptr);
    board.reg[1] = 1;
    board.reg[2] = 2;
    board.reg[5] = 1;
    ApplyVrc1();
}

}  // namespace cart
