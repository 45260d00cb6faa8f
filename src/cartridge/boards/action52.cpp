// Action 52 / Cheetahmen II (mapper 228): a write to $8000-$FFFF selects
// everything from its address and the value's two low bits:
//
//   address bit 13  mirroring (vertical, horizontal)
//   bits 11-12      the 512 KB PRG chip (the image holds chips 0, 1 and 3
//                   in that order, so chip 3 is the image's third)
//   bits 6-10       the 16 KB PRG bank within the chip
//   bit 5           1: that bank at $8000 and $C000; 0: the pair it
//                   belongs to, even bank at $8000
//   bits 0-3        CHR bank bits 2-5, the value's bits 0-1 bits 0-1 (8 KB)
//
// Chip numbers beyond a smaller image (Cheetahmen II's 256 KB) wrap to it
// like any bank.
// Block registers: reg[0-1] the address written (low, high byte), reg[2]
// the value.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void Apply228(bool mirroring) {
    uint32_t address = static_cast<uint32_t>(board.reg[1] << 8 | board.reg[0]);
    uint32_t chip = (address >> 11) & 3;
    if (chip == 3) chip = 2;
    uint32_t bank = chip * 32 + ((address >> 6) & 0x1F);
    if (address & 0x20) {
        ShowPrgBank(boardRom, 0x8000, 0x4000, bank);
        ShowPrgBank(boardRom, 0xC000, 0x4000, bank);
    } else {
        ShowPrgBank(boardRom, 0x8000, 0x4000, bank & ~1u);
        ShowPrgBank(boardRom, 0xC000, 0x4000, bank | 1);
    }
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x2000, (address & 0x0F) << 2 | (board.reg[2] & 3u));
    if (mirroring) ppu::state.mirroring = (address & 0x2000) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
}

void Write228(uint32_t address, uint8_t value) {
    board.reg[0] = static_cast<uint8_t>(address);
    board.reg[1] = static_cast<uint8_t>(address >> 8);
    board.reg[2] = value;
    Apply228(true);
}

}  // namespace

// As if $00 had been written to $8000, which the games expect.
void InitAction52() {
    StartBoard(0, Write228, nullptr);
    board.reg[1] = 0x80;
    Apply228(false);
}

}  // namespace cart
