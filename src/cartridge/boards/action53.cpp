// Action 53 (mapper 28): four registers behind one port. A write to
// $5000-$5FFF selects the register by bits 7 and 0 of its value; a write to
// $8000-$FFFF loads the selected one:
//
//   $00  CHR RAM 8 KB bank, bits 0-1; bit 4 the one-screen name table
//   $01  inner PRG bank, bits 0-3; bit 4 the one-screen name table
//   $80  mode: bits 0-1 mirroring (one-screen low, high, vertical,
//        horizontal), bits 2-3 PRG layout (0-1 32 KB, 2 first half of the
//        outer bank fixed at $8000, 3 last half fixed at $C000), bits 4-5
//        the game's size (32, 64, 128 or 256 KB)
//   $81  outer bank: 32 KB units
//
// A write of register $00 or $01 sets the one-screen table only while the
// mirroring is one-screen (mode bit 1 clear). The switched 16 KB bank takes
// its low bits (as many as the game's size has) from the inner bank and the
// rest from the outer bank. At power-on the outer bank is all ones, so the
// last 32 KB (the menu) shows.
//
// Block registers: reg[0] the selected register's index (0-3), reg[1-4]
// registers $00, $01, $80, $81.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint32_t ACTION53_CHR_RAM = 0x8000;

// The 16 KB bank shown at $8000 (high 0) or $C000 (high 1).
uint32_t Action53Bank(uint32_t high) {
    uint8_t mode = board.reg[3];
    uint32_t outer = board.reg[4];
    uint32_t inner = board.reg[2] & 0x0Fu;
    uint32_t layout = (mode >> 2) & 3u;
    uint32_t mask = (2u << ((mode >> 4) & 3u)) - 1;  // 1, 3, 7 or 15
    if (layout == 2 + high) return outer << 1 | high;  // the fixed half
    uint32_t low = layout < 2 ? (inner << 1 | high) : inner;
    return (outer << 1 & ~mask) | (low & mask);
}

void ApplyAction53() {
    ShowPrgBank(boardRom, 0x8000, 0x4000, Action53Bank(0));
    ShowPrgBank(boardRom, 0xC000, 0x4000, Action53Bank(1));
    PrgSwitched();
    if (boardRom.chrBankCount != 0) {
        ShowChrBank(boardRom, 0x0000, 0x2000, board.reg[1] & 3u);
    } else {
        ShowChrRamBank(0x0000, 0x2000, board.reg[1] & 3u, 0, ACTION53_CHR_RAM);
    }
    static constexpr uint32_t MODES[4] = {ppu::MIRROR_SINGLE_LOW, ppu::MIRROR_SINGLE_HIGH, ppu::MIRROR_VERTICAL,
                                          ppu::MIRROR_HORIZONTAL};
    ppu::state.mirroring = MODES[board.reg[3] & 3u];
}

void WriteAction53Select(uint32_t address, uint8_t value) {
    if (address < 0x5000 || address > 0x5FFF) return;
    board.reg[0] = static_cast<uint8_t>((value >> 6 & 2u) | (value & 1u));
}

void WriteAction53(uint32_t, uint8_t value) {
    uint32_t index = board.reg[0] & 3u;
    board.reg[1 + index] = value;
    // Registers $00 and $01 drive the one-screen select (mode bit 0) while
    // the mirroring is one-screen.
    if (index < 2 && !(board.reg[3] & 2)) {
        board.reg[3] = static_cast<uint8_t>((board.reg[3] & ~1u) | (value >> 4 & 1u));
    }
    ApplyAction53();
}

}  // namespace

void InitAction53() {
    StartBoard(0, WriteAction53, WriteAction53Select);
    board.reg[4] = 0xFF;
    board.reg[3] = ppu::state.mirroring == ppu::MIRROR_VERTICAL ? 2 : 3;
    if (boardRom.chrBankCount == 0) ppu::chrRamEnd = ACTION53_CHR_RAM;
    ApplyAction53();
}

}  // namespace cart
