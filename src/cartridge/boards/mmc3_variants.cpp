// MMC3 boards that wire the CHR bank numbers' high bits elsewhere:
//
// TxSROM (mapper 118): bit 7 of the CHR bank shown at pattern page n
// ($0000-$0FFF, in the current CHR layout) selects the console's name table
// for name table n; $A000 does nothing. The four bits give horizontal or
// vertical arrangements, or one-screen when all are equal; other mixes show
// as one-screen by the first table's bit, since the machine's arrangements
// are those four.
//
// TQROM (mapper 119): bit 6 of a CHR bank selects the board's 8 KB of CHR
// RAM (its bits 0-2 the 1 KB bank) instead of the CHR ROM (bits 0-5). The
// RAM lies in chrMemory at $10000, past the 64 KB the ROM banks can reach,
// and is the state's CHR section.
//
// Registers otherwise as the MMC3's: $8000 bank select, $8001 bank data,
// $A000 mirroring (TQROM), $A001 the RAM enable, and the counter as the
// machine's MMC3 has it: $C000 loads the counter, $C001 its reload value,
// $E000/$E001 disable and enable; clocked at the start of each visible line
// while rendering is on, it interrupts (and disables itself) on the clock
// that finds it at 0.
//
// Block registers: reg[0-7] R0-R7, reg[8] the bank select, reg[9] the
// mirroring register, reg[11] the counter's reload, reg[12] the counter,
// reg[13] 1 while the counter is enabled.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/cpu.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint32_t TQROM_RAM_AT = 0x10000;
constexpr uint32_t TQROM_RAM_SIZE = 0x2000;

bool tqrom;

// The register that fills 1 KB pattern page `page` and its bank there.
uint32_t PageBank(uint32_t page) {
    const uint8_t* r = board.reg;
    uint32_t p = (r[8] & 0x80) ? page ^ 4 : page;
    if (p < 4) return (r[p >> 1] & 0xFEu) | (p & 1);  // R0, R1: 2 KB
    return r[p - 2];                                   // R2-R5: 1 KB
}

void ApplyVariant() {
    const uint8_t* r = board.reg;
    ShowPrgBanks8k(boardRom, r[6] & 0x3Fu, r[7] & 0x3Fu, r[8] & 0x40);
    for (uint32_t page = 0; page < 8; ++page) {
        uint32_t bank = PageBank(page);
        if (tqrom && (bank & 0x40)) {
            ShowChrRamBank(page * 0x400, 0x400, bank & 7u, TQROM_RAM_AT, TQROM_RAM_SIZE);
        } else {
            ShowChrBank(boardRom, page * 0x400, 0x400, bank & (tqrom ? 0x3Fu : 0x7Fu));
        }
    }
    if (tqrom) {
        ppu::state.mirroring = (r[9] & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
        return;
    }
    uint32_t tables = 0;  // bit n: name table n's console table
    for (uint32_t n = 0; n < 4; ++n) tables |= (PageBank(n) >> 7 & 1u) << n;
    if (tables == 0b1100) {
        ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;
    } else if (tables == 0b1010) {
        ppu::state.mirroring = ppu::MIRROR_VERTICAL;
    } else {
        SetOneScreen(tables & 1);
    }
}

void WriteVariant(uint32_t address, uint8_t value) {
    switch (address & 0xE001) {
        case 0x8000: board.reg[8] = value; break;
        case 0x8001: board.reg[board.reg[8] & 7u] = value; break;
        case 0xA000: board.reg[9] = value; break;
        case 0xA001: sramEnabled = (value & 0x80) ? 1 : 0; return;
        case 0xC000: board.reg[12] = value; return;
        case 0xC001: board.reg[11] = value; return;
        case 0xE000: board.reg[13] = 0; return;
        default: board.reg[13] = 1; return;  // $E001
    }
    ApplyVariant();
}

void CountVariantLine() {
    if (!board.reg[13]) return;
    if (!ppu::state.showBackground && !ppu::state.showSprites) return;
    if (!ClockMmc3Counter(board.reg[12], board.reg[11])) return;
    board.reg[13] = 0;
    cpu::TriggerIrq();
}

void StartVariant(bool withRam) {
    tqrom = withRam;
    StartBoard(0, WriteVariant, nullptr);
    const uint8_t banks[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    for (uint32_t k = 0; k < 8; ++k) board.reg[k] = banks[k];
    board.reg[9] = ppu::state.mirroring == ppu::MIRROR_HORIZONTAL ? 1 : 0;
    sramEnabled = boardRom.hasBattery;
    currentMapper.OnScanline = CountVariantLine;
    if (withRam) {
        ppu::chrRamFirst = TQROM_RAM_AT;
        ppu::chrRamEnd = TQROM_RAM_AT + TQROM_RAM_SIZE;
    }
    ApplyVariant();
}

}  // namespace

void InitTxsrom() { StartVariant(false); }
void InitTqrom() { StartVariant(true); }

}  // namespace cart
