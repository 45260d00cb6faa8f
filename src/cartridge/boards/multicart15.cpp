// K-1029/K-1030P multicart (mapper 15): a write to $8000-$FFFF selects, by
// address bits 0-1, one of four PRG layouts for the value's 16 KB bank B
// (bits 0-5); bit 6 selects the mirroring (vertical, horizontal) and bit 7
// the 8 KB half in the 8 KB layout. CHR RAM.
//
//   0  B at $8000, B OR 1 at $C000        1  B at $8000, B OR 7 at $C000
//   2  8 KB bank 2B + bit 7 everywhere    3  B at both $8000 and $C000
//
// Block registers: reg[0] the value, reg[1] the layout.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyMulticart() {
    uint32_t bank = board.reg[0] & 0x3Fu;
    switch (board.reg[1] & 3) {
        case 0:
            ShowPrgBank(boardRom, 0x8000, 0x4000, bank);
            ShowPrgBank(boardRom, 0xC000, 0x4000, bank | 1);
            break;
        case 1:
            ShowPrgBank(boardRom, 0x8000, 0x4000, bank);
            ShowPrgBank(boardRom, 0xC000, 0x4000, bank | 7);
            break;
        case 2:
            for (uint32_t at = 0x8000; at < 0x10000; at += 0x2000)
                ShowPrgBank(boardRom, at, 0x2000, bank * 2 + (board.reg[0] >> 7));
            break;
        default:
            ShowPrgBank(boardRom, 0x8000, 0x4000, bank);
            ShowPrgBank(boardRom, 0xC000, 0x4000, bank);
            break;
    }
    PrgSwitched();
}

void WriteMulticart(uint32_t address, uint8_t value) {
    board.reg[0] = value;
    board.reg[1] = static_cast<uint8_t>(address & 3);
    ppu::state.mirroring = (value & 0x40) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
    ApplyMulticart();
}

}  // namespace

void InitMulticart15() {
    StartBoard(0, WriteMulticart, nullptr);
    ApplyMulticart();
}

}  // namespace cart
