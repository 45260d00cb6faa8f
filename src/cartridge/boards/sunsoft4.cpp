// Sunsoft-4 (mapper 68): registers by address bits 12-14.
//
//   $8000/$9000/$A000/$B000  2 KB CHR banks at $0000/$0800/$1000/$1800
//   $C000/$D000  CHR ROM banks for the name tables (kept, not used: see below)
//   $E000  bits 0-1 mirroring (vertical, horizontal, one-screen low, high);
//          bit 4 name tables from CHR ROM
//   $F000  16 KB PRG bank at $8000 (bits 0-3); the last bank at $C000
//
// The name tables always come from the console's own RAM: the machine's
// picture unit has no way to read them from CHR ROM, so games that turn
// that on show their RAM tables instead.
//
// Block registers: reg[0-3] CHR, reg[4-5] the name-table banks, reg[6] the
// $E000 value, reg[7] PRG.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplySunsoft4() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x4000, r[7] & 0x0Fu);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, k * 0x800, 0x800, r[k]);
}

void WriteSunsoft4(uint32_t address, uint8_t value) {
    uint32_t index = ((address >> 12) & 7);
    board.reg[index] = value;
    if (index == 6) {
        static constexpr uint32_t MODES[4] = {ppu::MIRROR_VERTICAL, ppu::MIRROR_HORIZONTAL, ppu::MIRROR_SINGLE_LOW,
                                              ppu::MIRROR_SINGLE_HIGH};
        ppu::state.mirroring = MODES[value & 3];
        return;
    }
    if (index == 4 || index == 5) return;
    ApplySunsoft4();
}

}  // namespace

void InitSunsoft4() {
    StartBoard(0, WriteSunsoft4, nullptr);
    for (uint8_t k = 0; k < 4; ++k) board.reg[k] = k;
    ApplySunsoft4();
}

}  // namespace cart
