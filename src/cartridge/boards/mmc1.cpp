// MMC1 (mapper 1): the game loads its registers one bit at a time. Five
// writes to $8000-$FFFF collect a 5-bit value, bit 0 of each write first; the
// address of the fifth write picks the register that receives it. A write
// with bit 7 set abandons the collection. Register values become bank-table
// offsets and the mirroring at once.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// Saved in save states byte for byte.
struct Mmc1State {
    uint32_t stateSize;
    uint8_t shiftCount;      // bits collected so far (0-4)
    uint8_t shiftValue;      // the n-th write's bit 0 is bit n
    uint8_t reserved[2];
    uint32_t prgSwitchLow;   // control bit 2: the 16 KB register switches $8000 (1) or $C000 (0)
    uint32_t prgSize16k;     // control bit 3: 16 KB PRG switching (1) or 32 KB (0)
    uint32_t chrSize4k;      // control bit 4: two 4 KB CHR banks (1) or one 8 KB bank (0)
    uint32_t mirrorControl;  // control bit 1
};
static_assert(sizeof(Mmc1State) == 24);
static_assert(offsetof(Mmc1State, stateSize) == 0);
static_assert(offsetof(Mmc1State, shiftCount) == 4);
static_assert(offsetof(Mmc1State, shiftValue) == 5);
static_assert(offsetof(Mmc1State, reserved) == 6);
static_assert(offsetof(Mmc1State, prgSwitchLow) == 8);
static_assert(offsetof(Mmc1State, prgSize16k) == 12);
static_assert(offsetof(Mmc1State, chrSize4k) == 16);
static_assert(offsetof(Mmc1State, mirrorControl) == 20);

Mmc1State mmc1;
RomHeader rom;  // the header the mapper was created with

// $8000-$9FFF. A new PRG or CHR mode takes effect at the next bank register
// write; the tables are not recomputed here.
void WriteControl(uint32_t r) {
    mmc1.prgSize16k = (r >> 3) & 1;
    mmc1.prgSwitchLow = (r >> 2) & 1;
    mmc1.chrSize4k = (r >> 4) & 1;
    mmc1.mirrorControl = (r >> 1) & 1;
    if (mmc1.mirrorControl)
        ppu::state.mirroring = (r & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
    else
        ppu::state.mirroring = ppu::MIRROR_SINGLE_LOW;  // whatever bit 0 says
}

// $A000-$BFFF. In 8 KB mode the window starts at 4 KB bank r: the low bit of
// r is not cleared. CHR RAM is never switched.
void WriteChrBank0(uint32_t r) {
    if (rom.chrBankCount == 0) return;
    ppu::chrBankOffsets[0] = ChrBankOffset(rom, 0x0000, 0x1000, r);
    if (!mmc1.chrSize4k) ppu::chrBankOffsets[1] = ChrBankOffset(rom, 0x1000, 0x1000, r + 1);
}

// $C000-$DFFF, only in 4 KB mode.
void WriteChrBank1(uint32_t r) {
    if (rom.chrBankCount == 0 || !mmc1.chrSize4k) return;
    ppu::chrBankOffsets[1] = ChrBankOffset(rom, 0x1000, 0x1000, r);
}

// $E000-$FFFF. In 32 KB mode the whole 5-bit value is the 32 KB bank number.
void WritePrgBank(uint32_t r) {
    if (!mmc1.prgSize16k)
        ShowPrgBank(rom, 0x8000, 0x8000, r);
    else if (mmc1.prgSwitchLow)
        ShowPrgBank(rom, 0x8000, 0x4000, r);  // $C000 unchanged
    else
        ShowPrgBank(rom, 0xC000, 0x4000, r);  // $8000 unchanged
    if (cheats::HasCodes()) cheats::ApplyCodes();
}

// Indexed by address bits 13-14.
constexpr void (*REGISTERS[4])(uint32_t r) = {
    WriteControl,   // $8000-$9FFF
    WriteChrBank0,  // $A000-$BFFF
    WriteChrBank1,  // $C000-$DFFF
    WritePrgBank,   // $E000-$FFFF
};

// Writes with bit 7 clear are collected whatever their address and however
// far apart in time.
void WriteMmc1(uint32_t address, uint8_t value) {
    if (value & 0x80) {
        mmc1.prgSize16k = 1;
        mmc1.shiftCount = 0;
        mmc1.shiftValue = 0;
        return;
    }
    // A count of 5 or more can only come from a save state; it completes the
    // value at once.
    if (mmc1.shiftCount < 5) mmc1.shiftValue = static_cast<uint8_t>(mmc1.shiftValue | (value & 1) << mmc1.shiftCount);
    if (++mmc1.shiftCount < 5) return;
    REGISTERS[(address >> 13) & 3](mmc1.shiftValue & 0x1Fu);
    mmc1.shiftCount = 0;
    mmc1.shiftValue = 0;
}

// Two 4 KB CHR windows.
uint32_t Mmc1ChrAddress(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[address >> 12]);
}

}  // namespace

// The first 16 KB bank shows at $8000 and the last at $C000; pattern
// addresses map unchanged; the mirroring keeps the header's value.
void InitMmc1() {
    rom = header;
    mmc1 = {};
    mmc1.stateSize = sizeof(Mmc1State);
    mmc1.prgSwitchLow = 1;
    mmc1.prgSize16k = 1;
    std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ShowPrgBank(rom, 0xC000, 0x4000, PrgImageSize(rom) / PRG_BANK_SIZE - 1);  // the last bank
    currentMapper = {WriteMmc1, NoLineWork, &mmc1.stateSize};
    ppu::MapChrAddress = Mmc1ChrAddress;
}

}  // namespace cart
