// Daou DIS23C01 (mapper 156): eight 1 KB CHR banks of 16 bits each, a
// 16 KB PRG bank at $8000 (the last bank fixed at $C000) and the name
// tables, at $C000-$C014:
//
//   $C000-$C003  low bytes of CHR banks 0-3     $C004-$C007  their high bytes
//   $C008-$C00B  low bytes of CHR banks 4-7     $C00C-$C00F  their high bytes
//   $C010        PRG bank                       $C014        bit 0 mirroring (vertical, horizontal)
//
// Until the first write to $C014 the name tables are one-screen (low).
//
// Block registers: reg[0-7] CHR low bytes, reg[8-15] CHR high bytes, reg[16]
// PRG, reg[17] the mirroring register.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyDaou() {
    ShowPrgBank(boardRom, 0x8000, 0x4000, board.reg[16]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
    for (uint32_t k = 0; k < 8; ++k) ShowChrBank(boardRom, k * 0x400, 0x400, board.reg[k] | board.reg[8 + k] << 8);
    static constexpr uint32_t MODES[3] = {ppu::MIRROR_SINGLE_LOW, ppu::MIRROR_VERTICAL, ppu::MIRROR_HORIZONTAL};
    // reg[17]: 0 before the first write, else 1 + the mirroring bit.
    ppu::state.mirroring = MODES[board.reg[17] > 2 ? 0 : board.reg[17]];
}

void WriteDaou(uint32_t address, uint8_t value) {
    uint32_t a = address & 0xFFFF;
    if (a >= 0xC000 && a <= 0xC00F) {
        uint32_t k = (a & 3) + ((a & 8) ? 4 : 0);  // the bank
        board.reg[(a & 4) ? 8 + k : k] = value;
    } else if (a == 0xC010) {
        board.reg[16] = value;
    } else if (a == 0xC014) {
        board.reg[17] = static_cast<uint8_t>(1 + (value & 1));
    } else {
        return;
    }
    ApplyDaou();
}

}  // namespace

void InitDaou156() {
    StartBoard(0, WriteDaou, nullptr);
    ApplyDaou();
}

}  // namespace cart
