// MMC2 (mapper 9, PxROM) and MMC4 (mapper 10, FxROM): two 4 KB CHR windows,
// each with two registers, and two latches that choose which register of
// each window is shown. The latches follow the video addresses the CPU
// reaches through $2007 (tiles $FD and $FE of either pattern table): the
// renderer draws whole lines, and its pattern fetches do not move them.
// A register written while its latch points at the other one is kept, and
// shown when the latch flips.
//
//   $A000  PRG: MMC2 an 8 KB bank at $8000 (bits 0-3), the last three 8 KB
//          banks fixed at $A000-$FFFF; MMC4 a 16 KB bank at $8000 (bits
//          0-3), the last 16 KB bank fixed at $C000
//   $B000, $C000  the $0000 window's registers for latch $FD and $FE
//   $D000, $E000  the $1000 window's registers for latch $FD and $FE
//   $F000  bit 0: vertical (0) or horizontal (1) mirroring
//
// Block registers: reg[0] PRG, reg[1-4] the CHR registers of $B000,
// $C000, $D000 and $E000, reg[5-6] the latches (0 $FD, 1 $FE), reg[7] the
// mirroring (0 the header's until the first $F000 write, else 1 + bit 0).
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint32_t LATCH_FD = 0xFD;
constexpr uint32_t LATCH_FE = 0xFE;

bool mmc4;  // the board is an MMC4

// Which latch a video address moves and to what: tiles $FD and $FE of either
// pattern table. The latch (0 or 1) and the value, or false.
bool LatchTouched(uint32_t address, uint32_t& latch, uint32_t& value) {
    switch ((address & 0x3FFF) >> 4) {
        case 0x0FD: latch = 0; value = LATCH_FD; return true;
        case 0x0FE: latch = 0; value = LATCH_FE; return true;
        case 0x1FD: latch = 1; value = LATCH_FD; return true;
        case 0x1FE: latch = 1; value = LATCH_FE; return true;
        default: return false;
    }
}

// The PRG bank, the CHR registers the latches select, the mirroring.
void ApplyMmc2() {
    const uint8_t* r = board.reg;
    if (mmc4) {
        ShowPrgBank(boardRom, 0x8000, 0x4000, r[0] & 0x0Fu);
        ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    } else {
        uint32_t banks8k = PrgImageSize(boardRom) / 0x2000;
        ShowPrgBank(boardRom, 0x8000, 0x2000, r[0] & 0x0Fu);
        for (uint32_t k = 1; k <= 3; ++k) ShowPrgBank(boardRom, 0x8000 + k * 0x2000, 0x2000, banks8k - 4 + k);
    }
    PrgSwitched();
    ShowChrBank(boardRom, 0x0000, 0x1000, r[r[5] & 1 ? 2 : 1] & 0x1Fu);
    ShowChrBank(boardRom, 0x1000, 0x1000, r[r[6] & 1 ? 4 : 3] & 0x1Fu);
    if (r[7] != 0) ppu::state.mirroring = (r[7] & 1) ? ppu::MIRROR_VERTICAL : ppu::MIRROR_HORIZONTAL;
}

void WriteMmc2(uint32_t address, uint8_t value) {
    uint32_t page = (address >> 12) & 0xF;
    if (page < 0xA) return;
    if (page == 0xF) {
        board.reg[7] = static_cast<uint8_t>(1 + (value & 1));
    } else {
        board.reg[page - 0xA] = value;  // $A000 PRG, $B000-$E000 CHR
    }
    ApplyMmc2();
}

void Mmc2AccessHook(uint32_t address) {
    uint32_t latch, value;
    if (!LatchTouched(address, latch, value)) return;
    board.reg[5 + latch] = value == LATCH_FE ? 1 : 0;
    ApplyMmc2();
}

// The old 12-byte block of MMC4 held the latches alone: each window's
// shown bank is taken for both its registers, the PRG bank and the
// mirroring from what was restored.
void AdoptOldMmc4(const uint8_t* block) {
    const uint32_t latches[2] = {OldBlockWord(block, 4), OldBlockWord(block, 8)};
    uint8_t* r = board.reg;
    r[0] = static_cast<uint8_t>(RestoredPrgBank(0x8000, 0x4000));
    r[1] = r[2] = static_cast<uint8_t>(RestoredChrBank(0, 0x0000, 0x1000));
    r[3] = r[4] = static_cast<uint8_t>(RestoredChrBank(1, 0x1000, 0x1000));
    r[5] = latches[0] == LATCH_FD ? 0 : 1;
    r[6] = latches[1] == LATCH_FD ? 0 : 1;
    const uint32_t mirroring = ppu::state.mirroring;
    r[7] = mirroring == ppu::MIRROR_VERTICAL ? 1 : mirroring == ppu::MIRROR_HORIZONTAL ? 2 : 0;
}

void StartMmc2(bool isMmc4) {
    mmc4 = isMmc4;
    StartBoard(0, WriteMmc2, nullptr);
    board.reg[5] = board.reg[6] = 1;  // $FE
    // MMC4 starts with pattern addresses unmapped: the $1000 window on the
    // second 4 KB bank.
    if (isMmc4) board.reg[3] = board.reg[4] = 1;
    ppu::ppuAccessHook = Mmc2AccessHook;
    currentMapper.Reapply = ApplyMmc2;
    if (isMmc4) {
        currentMapper.oldBlockSize = 12;
        currentMapper.AdoptOldBlock = AdoptOldMmc4;
    }
    ApplyMmc2();
}

}  // namespace

void InitMmc2() { StartMmc2(false); }
void InitMmc4() { StartMmc2(true); }

}  // namespace cart
