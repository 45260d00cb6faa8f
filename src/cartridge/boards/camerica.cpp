// Camerica boards.
//
// BF9093/BF9097 (mapper 71): $C000-$FFFF selects the 16 KB PRG bank at
// $8000 (the last bank fixed at $C000); on the BF9097 (submapper 1, Fire
// Hawk) $8000-$9FFF bit 4 selects the one-screen name table. Without a
// submapper only $9000-$9FFF is taken as that register, where the games of
// the plain board do not write. CHR RAM.
//
// BF9096 Quattro (mapper 232): $8000-$BFFF bits 3-4 select a 64 KB block,
// $C000-$FFFF bits 0-1 the 16 KB bank at $8000 within it; $C000 shows the
// block's last bank. On the Aladdin Deck Enhancer (submapper 1) the block's
// two bits are wired the other way round: bit 3 is its high bit, bit 4 its
// low bit.
//
// Block registers: 71: reg[0] the PRG bank; 232: reg[0] the block, reg[1]
// the bank within it.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

uint32_t LastPrgBank() { return PrgImageSize(boardRom) / PRG_BANK_SIZE - 1; }

void ApplyCamerica() {
    ShowPrgBank(boardRom, 0x8000, 0x4000, board.reg[0]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, LastPrgBank());
    PrgSwitched();
}

void WriteCamerica(uint32_t address, uint8_t value) {
    if (address >= 0xC000) {
        board.reg[0] = value;
        ApplyCamerica();
        return;
    }
    uint32_t mirrorFrom = boardRom.submapper == 1 ? 0x8000 : 0x9000;
    if (address >= mirrorFrom && address < 0xA000) SetOneScreen(value & 0x10);
}

void ApplyQuattro() {
    uint32_t block = board.reg[0] * 4;
    ShowPrgBank(boardRom, 0x8000, 0x4000, block + board.reg[1]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, block + 3);
    PrgSwitched();
}

void WriteQuattro(uint32_t address, uint8_t value) {
    if (address < 0xC000) {
        board.reg[0] = boardRom.submapper == 1 ? ((value >> 4) & 1u) | ((value >> 2) & 2u) : (value >> 3) & 3u;
    } else {
        board.reg[1] = value & 3u;
    }
    ApplyQuattro();
}

}  // namespace

void InitCamerica() {
    StartBoard(0, WriteCamerica, nullptr);
    ApplyCamerica();
}

void InitQuattro() {
    StartBoard(0, WriteQuattro, nullptr);
    ApplyQuattro();
}

void InitAladdin() {
    StartBoard(1, WriteQuattro, nullptr);
    ApplyQuattro();
}

}  // namespace cart
