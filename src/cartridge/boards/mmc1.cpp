// MMC1 (mapper 1): the game loads its registers one bit at a time. Five
// writes to $8000-$FFFF collect a 5-bit value, bit 0 of each write first; the
// address of the fifth write picks the register that receives it:
//
//   $8000-$9FFF  control: bits 0-1 mirroring (0 one-screen lower, 1 one-screen
//                upper, 2 vertical, 3 horizontal); bits 2-3 PRG mode (0 and 1
//                one 32 KB bank, the value's bit 0 ignored; 2 the first 16 KB
//                bank fixed at $8000 and $C000 switched; 3 $8000 switched and
//                the last 16 KB bank fixed at $C000); bit 4 CHR mode (0 one
//                8 KB bank, the value's bit 0 ignored; 1 two 4 KB banks)
//   $A000-$BFFF  CHR bank 0     $C000-$DFFF  CHR bank 1
//   $E000-$FFFF  PRG bank: bits 0-3 the 16 KB bank, bit 4 disables PRG RAM
//
// A write with bit 7 set clears the collection and sets control bits 2-3,
// fixing the last bank at $C000 again. Every window is recomputed from the
// four registers after each register write, CHR RAM switched as CHR ROM.
//
// The boards use the CHR register's upper bits for more than CHR (bank 0's;
// the games keep bank 1's the same in 4 KB mode):
//   SUROM, SXROM (PRG over 256 KB): bit 4 picks the 256 KB half of PRG
//   SOROM (16 KB of PRG RAM): bit 3 picks the RAM's 8 KB bank
//   SXROM (32 KB of PRG RAM): bits 2-3 pick it
//   SNROM (CHR RAM, 8 KB of PRG RAM, PRG up to 256 KB): bit 4 disables the RAM
// Disabled PRG RAM reads as open bus and takes no writes.
//
// Block registers: reg[0] control, reg[1] CHR bank 0, reg[2] CHR bank 1,
// reg[3] PRG bank, reg[4] the bits collected, reg[5] how many (0-4),
// reg[6] 1 once control was loaded (until then the header's mirroring
// holds).
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

enum : uint32_t { CONTROL, CHR0, CHR1, PRG, SHIFT_VALUE, SHIFT_COUNT, CONTROL_LOADED };

constexpr uint8_t POWER_ON_CONTROL = 0x0C;  // PRG mode 3: the last bank at $C000

constexpr uint32_t CONTROL_MIRRORING[4] = {ppu::MIRROR_SINGLE_LOW, ppu::MIRROR_SINGLE_HIGH, ppu::MIRROR_VERTICAL,
                                           ppu::MIRROR_HORIZONTAL};

bool LargePrg() { return PrgImageSize(boardRom) > 0x40000; }

void ApplyMmc1() {
    const uint8_t* r = board.reg;
    const uint32_t control = r[CONTROL];
    const uint32_t chr = r[CHR0];
    const uint32_t half = LargePrg() ? (chr & 0x10) : 0;  // in 16 KB banks
    const uint32_t prg = r[PRG] & 0x0F;
    switch (control >> 2 & 3) {
        case 0:
        case 1:
            ShowPrgBank(boardRom, 0x8000, 0x8000, (half | prg) >> 1);
            break;
        case 2:
            ShowPrgBank(boardRom, 0x8000, 0x4000, half);
            ShowPrgBank(boardRom, 0xC000, 0x4000, half | prg);
            break;
        default:
            ShowPrgBank(boardRom, 0x8000, 0x4000, half | prg);
            // The last bank of the half (of an image of up to 256 KB, its last
            // bank, whatever its size).
            ShowPrgBank(boardRom, 0xC000, 0x4000, LargePrg() ? half | 0x0F : PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
            break;
    }
    PrgSwitched();

    if (control & 0x10) {
        ShowChrBank(boardRom, 0x0000, 0x1000, chr);
        ShowChrBank(boardRom, 0x1000, 0x1000, r[CHR1]);
    } else {
        ShowChrBank(boardRom, 0x0000, 0x2000, chr >> 1);
    }

    if (r[CONTROL_LOADED]) SetBoardMirroring(CONTROL_MIRRORING[control & 3]);

    const uint32_t ramSize = CartRamSize(boardRom);
    bool enabled = !(r[PRG] & 0x10);
    const bool snrom = boardRom.chrBankCount == 0 && !LargePrg() && ramSize == cpu::SRAM_SIZE;
    if (snrom) enabled = enabled && !(chr & 0x10);
    uint32_t ramBank = 0;
    if (ramSize > 2 * cpu::SRAM_SIZE) {
        ramBank = chr >> 2 & 3;
    } else if (ramSize > cpu::SRAM_SIZE) {
        ramBank = chr >> 3 & 1;
    }
    ShowCartRam(enabled, enabled, ramBank);
}

// Writes with bit 7 clear are collected whatever their address and however
// far apart in time.
void WriteMmc1(uint32_t address, uint8_t value) {
    uint8_t* r = board.reg;
    if (value & 0x80) {
        r[SHIFT_VALUE] = 0;
        r[SHIFT_COUNT] = 0;
        r[CONTROL] |= 0x0C;
        ApplyMmc1();
        return;
    }
    const uint32_t count = r[SHIFT_COUNT] & 7u;
    r[SHIFT_VALUE] = static_cast<uint8_t>(r[SHIFT_VALUE] | (value & 1) << count);
    if (count < 4) {
        r[SHIFT_COUNT] = static_cast<uint8_t>(count + 1);
        return;
    }
    const uint32_t reg = address >> 13 & 3;  // control, CHR 0, CHR 1, PRG
    r[reg] = r[SHIFT_VALUE] & 0x1F;
    if (reg == CONTROL) r[CONTROL_LOADED] = 1;
    r[SHIFT_VALUE] = 0;
    r[SHIFT_COUNT] = 0;
    ApplyMmc1();
}

// The old 24-byte block: the shift state, the control bits as separate
// words; the bank registers follow from the restored windows (4 KB CHR
// windows in entries 0 and 1) and the mirroring bits from the arrangement.
void AdoptOldMmc1(const uint8_t* block) {
    auto word = [block](uint32_t at) { return OldBlockWord(block, at); };
    uint8_t* r = board.reg;
    const uint32_t count = block[4] < 4 ? block[4] : 4;
    r[SHIFT_COUNT] = static_cast<uint8_t>(count);
    r[SHIFT_VALUE] = static_cast<uint8_t>(block[5] & ((1u << count) - 1));
    const bool switchLow = word(8) & 1, size16k = word(12) & 1, chr4k = word(16) & 1;
    uint32_t control = (chr4k ? 0x10u : 0) | (size16k ? 0x08u : 0) | (switchLow ? 0x04u : 0);
    const uint32_t mirroring = ppu::state.mirroring;
    r[CONTROL_LOADED] = mirroring <= ppu::MIRROR_SINGLE_HIGH;
    for (uint32_t bits = 0; bits < 4; ++bits)
        if (CONTROL_MIRRORING[bits] == mirroring) control |= bits;
    r[CONTROL] = static_cast<uint8_t>(control);
    uint32_t prg;
    if (!size16k) {
        prg = RestoredPrgBank(0x8000, 0x8000) * 2;
    } else {
        prg = RestoredPrgBank(switchLow ? 0x8000 : 0xC000, 0x4000);
    }
    r[CHR0] = static_cast<uint8_t>(RestoredChrBank(0, 0x0000, 0x1000));
    r[CHR1] = static_cast<uint8_t>(RestoredChrBank(1, 0x1000, 0x1000));
    // The old board took the 256 KB half from the PRG value's bit 4.
    if (LargePrg()) r[CHR0] = static_cast<uint8_t>((r[CHR0] & 0x0F) | (prg & 0x10));
    r[PRG] = static_cast<uint8_t>(prg & 0x0F);
}

}  // namespace

// At power-on the first 16 KB bank shows at $8000 and the last at $C000,
// pattern addresses map unchanged and the mirroring keeps the header's
// value.
void InitMmc1() {
    StartBoard(0, WriteMmc1, nullptr);
    board.reg[CONTROL] = POWER_ON_CONTROL;
    currentMapper.Reapply = ApplyMmc1;
    currentMapper.oldBlockSize = 24;
    currentMapper.AdoptOldBlock = AdoptOldMmc1;
    ApplyMmc1();
}

}  // namespace cart
