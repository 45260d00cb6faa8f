// Irem TAM-S1 (mapper 97): one register at $8000-$BFFF. Bits 0-4 select the
// 16 KB PRG bank at $C000, while $8000 always shows the last bank; bits 6-7
// the name tables (one-screen low, horizontal, vertical, one-screen high).
// CHR is 8 KB, not switched.
//
// Block registers: reg[0] the latch as last written, reg[1] 1 once written
// (until then the header's mirroring holds).
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyTamS1() {
    ShowPrgBank(boardRom, 0x8000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    ShowPrgBank(boardRom, 0xC000, 0x4000, board.reg[0] & 0x1Fu);
    PrgSwitched();
    if (!board.reg[1]) return;
    static constexpr uint32_t MODES[4] = {ppu::MIRROR_SINGLE_LOW, ppu::MIRROR_HORIZONTAL, ppu::MIRROR_VERTICAL,
                                          ppu::MIRROR_SINGLE_HIGH};
    ppu::state.mirroring = MODES[board.reg[0] >> 6];
}

void WriteTamS1(uint32_t address, uint8_t value) {
    if (address >= 0xC000) return;
    board.reg[0] = value;
    board.reg[1] = 1;
    ApplyTamS1();
}

}  // namespace

void InitIremTamS1() {
    StartBoard(0, WriteTamS1, nullptr);
    ApplyTamS1();
}

}  // namespace cart
