// UNROM 512 (mapper 30): one register at $8000-$FFFF. Bits 0-4 select the
// 16 KB PRG bank at $8000 (the last bank fixed at $C000), bits 5-6 the 8 KB
// bank of the 32 KB of CHR RAM, and bit 7 the one-screen name table on the
// boards whose header has the four-screen bit set without the vertical bit
// (one-screen switchable); the others keep the header's mirroring. The
// flash memory's erase and write commands are not modelled: the PRG is
// read-only.
//
// Block register: reg[0] the latch as last written. The 32 KB of CHR RAM are
// the state's CHR section.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint32_t UNROM512_CHR_RAM = 0x8000;

bool oneScreenSwitched;  // by the header: four-screen bit set, vertical bit clear

void ApplyUnrom512() {
    uint8_t value = board.reg[0];
    ShowPrgBank(boardRom, 0x8000, 0x4000, value & 0x1Fu);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
    if (boardRom.chrBankCount != 0) {
        ShowChrBank(boardRom, 0x0000, 0x2000, (value >> 5) & 3u);
    } else {
        ShowChrRamBank(0x0000, 0x2000, (value >> 5) & 3u, 0, UNROM512_CHR_RAM);
    }
    if (oneScreenSwitched) SetOneScreen(value & 0x80);
}

void WriteUnrom512(uint32_t, uint8_t value) {
    board.reg[0] = value;
    ApplyUnrom512();
}

}  // namespace

void InitUnrom512() {
    StartBoard(0, WriteUnrom512, nullptr);
    oneScreenSwitched = (image.headerBytes[6] & 0x09) == 0x08;
    // With CHR ROM instead, the same register switches ROM banks.
    if (boardRom.chrBankCount == 0) ppu::chrRamEnd = UNROM512_CHR_RAM;
    ApplyUnrom512();
}

}  // namespace cart
