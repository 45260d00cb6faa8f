// Namco 108 and the boards built on it (mappers 206, 88, 154, 76): $8000
// (even addresses to $9FFE) selects one of eight registers (bits 0-2),
// $8001 (odd addresses to $9FFF) loads it. Registers 6 and 7 select the
// 8 KB PRG banks at $8000 and $A000; $C000 and $E000 hold the last two banks.
//
//   206  DxROM     R0-R1 2 KB CHR at $0000/$0800, R2-R5 1 KB CHR at $1000-$1C00
//    88  NAMCOT-3433  as 206, R0-R1 from the first 64 KB of CHR, R2-R5 from the second
//   154  NAMCOT-3453  as 88, and bit 6 of any write to $8000-$FFFF selects the one-screen name table
//    76  NAMCOT-3446  R2-R5 2 KB CHR at $0000, $0800, $1000, $1800
//
// There is no interrupt and no mirroring register (154's excepted).
// Block registers: reg[0-7] R0-R7, reg[8] the selected register.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

enum class ChrLayout : uint8_t { DXROM, SPLIT_64K, FOUR_2K };

ChrLayout chrLayout;
bool mirrorControl;

void ApplyNamco108() {
    const uint8_t* r = board.reg;
    ShowPrgBanks8k(boardRom, r[6] & 0x0Fu, r[7] & 0x0Fu, false);
    switch (chrLayout) {
        case ChrLayout::FOUR_2K:
            for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, k * 0x800, 0x800, r[2 + k] & 0x3Fu);
            return;
        case ChrLayout::DXROM:
        case ChrLayout::SPLIT_64K: {
            // 2 KB banks are even 1 KB banks with the low bit ignored; the
            // split board takes R2-R5 from the second 64 KB.
            uint32_t high = chrLayout == ChrLayout::SPLIT_64K ? 0x40u : 0u;
            ShowChrBank(boardRom, 0x0000, 0x800, (r[0] & 0x3Fu) >> 1);
            ShowChrBank(boardRom, 0x0800, 0x800, (r[1] & 0x3Fu) >> 1);
            for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, 0x1000 + k * 0x400, 0x400, (r[2 + k] & 0x3Fu) | high);
            return;
        }
    }
}

void WriteNamco108(uint32_t address, uint8_t value) {
    if (mirrorControl) SetOneScreen(value & 0x40);
    if (address >= 0xA000) return;
    if ((address & 1) == 0) {
        board.reg[8] = value & 7u;
        return;
    }
    board.reg[board.reg[8] & 7u] = value;  // masked again: a state's byte may be any
    ApplyNamco108();
}

void StartNamco108(ChrLayout layout, bool mirroring) {
    StartBoard(0, WriteNamco108, nullptr);
    chrLayout = layout;
    mirrorControl = mirroring;
    // Until written: the first 8 KB of CHR in order, the first two PRG banks.
    const uint8_t initial[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    for (uint32_t k = 0; k < 8; ++k) board.reg[k] = initial[k];
    if (layout == ChrLayout::FOUR_2K) {
        for (uint8_t k = 0; k < 4; ++k) board.reg[2 + k] = k;
    }
    ApplyNamco108();
}

}  // namespace

void InitNamco108() { StartNamco108(ChrLayout::DXROM, false); }
void InitNamco3433() { StartNamco108(ChrLayout::SPLIT_64K, false); }
void InitNamco3453() { StartNamco108(ChrLayout::SPLIT_64K, true); }
void InitNamco3446() { StartNamco108(ChrLayout::FOUR_2K, false); }

}  // namespace cart
