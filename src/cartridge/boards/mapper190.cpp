// Magic Kid Googoo (mapper 190): $8000-$9FFF selects the 16 KB PRG bank at
// $8000 from the first 128 KB (bits 0-2), $C000-$DFFF from the second
// (bits 0-2, plus 8); $A000-$BFFF selects, by address bits 0-1, the 2 KB
// CHR banks at $0000, $0800, $1000 and $1800. $C000-$FFFF shows the first
// 16 KB bank; writes to $E000-$FFFF are ignored.
//
// Block registers: reg[0] PRG, reg[1-4] CHR.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

void Apply190() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x4000, r[0]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, 0);
    PrgSwitched();
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, k * 0x800, 0x800, r[1 + k]);
}

void Write190(uint32_t address, uint8_t value) {
    switch (address & 0xE000) {
        case 0x8000: board.reg[0] = value & 7u; break;
        case 0xC000: board.reg[0] = static_cast<uint8_t>(8 | (value & 7u)); break;
        case 0xA000: board.reg[1 + (address & 3)] = value; break;
        default: return;
    }
    Apply190();
}

}  // namespace

void InitMapper190() {
    StartBoard(0, Write190, nullptr);
    for (uint8_t k = 0; k < 4; ++k) board.reg[1 + k] = k;
    Apply190();
}

}  // namespace cart
