// MMC3 (mapper 4) and the boards that wire its CHR bank numbers' high bits
// elsewhere. Registers, decoded from address bits 0, 13 and 14 (address AND
// $E001):
//
//   $8000  bank select: bits 0-2 the register $8001 loads, bit 6 swaps the
//          $8000 and $C000 PRG windows, bit 7 swaps the CHR halves
//   $8001  R0, R1: 2 KB CHR banks (bit 0 ignored); R2-R5: 1 KB CHR banks;
//          R6, R7: 8 KB PRG banks at $8000 (or $C000) and $A000; the
//          second-last bank sits in the other window, the last at $E000
//   $A000  bit 0: vertical (0) or horizontal (1) mirroring
//   $A001  PRG RAM: bit 7 enables it, bit 6 protects it from writes
//   $C000  loads the counter   $C001  its reload value
//   $E000  disables the counter   $E001  enables it
//
// CHR RAM is switched by R0-R5 as CHR ROM is. Four-screen boards ignore
// $A000. On mapper 4, $A001 acts where the header says the board is an MMC3
// (NES 2.0, submapper 0); in iNES 1.0 images the MMC6 shares number 4 and
// uses $A001 otherwise, so there the RAM stays open. TxSROM and TQROM
// always have it.
//
// TxSROM (mapper 118): bit 7 of the CHR bank shown at pattern page n
// ($0000-$0FFF, in the current CHR layout) selects the page of name-table
// RAM that name table n shows; $A000 does nothing.
//
// TQROM (mapper 119): bit 6 of a CHR bank selects the board's 8 KB of CHR
// RAM (its bits 0-2 the 1 KB bank) instead of the CHR ROM (bits 0-5). The
// RAM lies in chrMemory at $10000, past the 64 KB the ROM banks can reach,
// and is the state's CHR section.
//
// The counter as the machine has it: clocked at the start of each visible
// line while rendering is on (not by the pattern address line A12: the
// machine is scanline-granular, and games that clock it through $2006 see
// no effect), it counts down, reloads on the clock that finds it at 0 and
// then interrupts and disables itself.
//
// Block registers: reg[0-7] R0-R7, reg[8] the bank select, reg[9] $A000,
// reg[10] $A001, reg[11] the counter's reload, reg[12] the counter, reg[13]
// 1 while the counter is enabled.
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/cpu.h"
#include "ppu/registers.h"

namespace cart {
namespace {

enum : uint32_t { SELECT = 8, MIRRORING = 9, RAM_CONTROL = 10, RELOAD = 11, COUNTER = 12, ENABLED = 13 };

enum class Wiring : uint8_t { MMC3, TXSROM, TQROM };

constexpr uint32_t TQROM_RAM_AT = 0x10000;
constexpr uint32_t TQROM_RAM_SIZE = 0x2000;

Wiring wiring;
bool ramControl;  // $A001 enables and protects the PRG RAM

// The register that fills 1 KB pattern page `page` and its bank there.
uint32_t PageBank(uint32_t page) {
    const uint8_t* r = board.reg;
    uint32_t p = (r[SELECT] & 0x80) ? page ^ 4 : page;
    if (p < 4) return (r[p >> 1] & 0xFEu) | (p & 1);  // R0, R1: 2 KB
    return r[p - 2];                                   // R2-R5: 1 KB
}

void ApplyMmc3() {
    const uint8_t* r = board.reg;
    // The MMC3 drives six PRG address lines; plain MMC3 boards of more than
    // 512 KB (homebrew) take all eight bits.
    const uint32_t prgMask = wiring == Wiring::MMC3 ? 0xFFu : 0x3Fu;
    ShowPrgBanks8k(boardRom, r[6] & prgMask, r[7] & prgMask, r[SELECT] & 0x40);
    for (uint32_t page = 0; page < 8; ++page) {
        uint32_t bank = PageBank(page);
        if (wiring == Wiring::TQROM && (bank & 0x40)) {
            ShowChrRamBank(page * 0x400, 0x400, bank & 7u, TQROM_RAM_AT, TQROM_RAM_SIZE);
        } else {
            const uint32_t mask = wiring == Wiring::TQROM ? 0x3Fu : wiring == Wiring::TXSROM ? 0x7Fu : 0xFFu;
            ShowChrBank(boardRom, page * 0x400, 0x400, bank & mask);
        }
    }
    if (wiring == Wiring::TXSROM) {
        uint32_t pages = 0;  // bits 2n-2n+1: name table n's page
        for (uint32_t n = 0; n < 4; ++n) pages |= (PageBank(n) >> 7 & 1u) << (2 * n);
        ppu::state.mirroring = ppu::MirroringOfPages(pages);
    } else {
        SetBoardMirroring((r[MIRRORING] & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL);
    }
    if (ramControl) {
        const bool enabled = r[RAM_CONTROL] & 0x80;
        ShowCartRam(enabled, enabled && !(r[RAM_CONTROL] & 0x40), 0);
    }
}

void WriteMmc3(uint32_t address, uint8_t value) {
    uint8_t* r = board.reg;
    switch (address & 0xE001) {
        case 0x8000: r[SELECT] = value; break;
        case 0x8001: r[r[SELECT] & 7u] = value; break;
        case 0xA000: r[MIRRORING] = value; break;
        case 0xA001:
            r[RAM_CONTROL] = value;
            sramEnabled = (value & 0x80) ? 1 : 0;
            break;
        case 0xC000: r[COUNTER] = value; return;
        case 0xC001: r[RELOAD] = value; return;
        case 0xE000: r[ENABLED] = 0; return;
        default: r[ENABLED] = 1; return;  // $E001
    }
    ApplyMmc3();
}

void CountMmc3Line() {
    uint8_t* r = board.reg;
    if (!r[ENABLED]) return;
    if (!ppu::state.showBackground && !ppu::state.showSprites) return;
    if (!ClockMmc3Counter(r[COUNTER], r[RELOAD])) return;
    r[ENABLED] = 0;
    cpu::TriggerIrq();
}

// The old 44-byte block: the bank select's fields, the counter, R6 and R7
// as words; R0-R5 follow from the restored 1 KB windows, $A000 from the
// arrangement. The RAM stays open, as it was.
void AdoptOldMmc3(const uint8_t* block) {
    auto word = [block](uint32_t at) { return OldBlockWord(block, at); };
    uint8_t* r = board.reg;
    r[SELECT] = static_cast<uint8_t>((word(4) & 7) | (word(8) & 0x40) | (word(12) & 0x80));
    r[COUNTER] = block[20];
    r[RELOAD] = block[21];
    r[ENABLED] = word(24) != 0;
    r[6] = static_cast<uint8_t>(word(32));
    r[7] = static_cast<uint8_t>(word(36));
    const uint32_t swap = (r[SELECT] & 0x80) ? 4 : 0;
    for (uint32_t reg = 0; reg < 6; ++reg) {
        const uint32_t page = (reg < 2 ? reg * 2 : reg + 2) ^ swap;
        r[reg] = static_cast<uint8_t>(RestoredChrBank(page, page * 0x400, 0x400));
    }
    r[MIRRORING] = ppu::state.mirroring == ppu::MIRROR_HORIZONTAL;
    r[RAM_CONTROL] = 0x80;
}

void StartMmc3(Wiring kind) {
    wiring = kind;
    // TxSROM and TQROM are MMC3 boards whatever the header, as no MMC6 shares
    // their numbers.
    ramControl = kind != Wiring::MMC3 || (header.isNes2 && header.submapper == 0);
    StartBoard(0, WriteMmc3, nullptr);
    const uint8_t banks[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    std::memcpy(board.reg, banks, sizeof banks);
    board.reg[MIRRORING] = ppu::state.mirroring == ppu::MIRROR_HORIZONTAL ? 1 : 0;
    board.reg[RAM_CONTROL] = 0x80;  // open until the game says otherwise
    sramEnabled = boardRom.hasBattery;
    currentMapper.OnScanline = CountMmc3Line;
    currentMapper.Reapply = ApplyMmc3;
    if (kind == Wiring::MMC3) {
        currentMapper.oldBlockSize = 44;
        currentMapper.AdoptOldBlock = AdoptOldMmc3;
    }
    if (kind == Wiring::TQROM) {
        ppu::chrRamFirst = TQROM_RAM_AT;
        ppu::chrRamEnd = TQROM_RAM_AT + TQROM_RAM_SIZE;
    }
    ApplyMmc3();
}

}  // namespace

bool ClockMmc3Counter(uint8_t& counter, uint8_t reload) {
    uint8_t before = counter--;
    if (before != 0) return false;
    counter = reload;
    return true;
}

void InitMmc3() { StartMmc3(Wiring::MMC3); }
void InitTxsrom() { StartMmc3(Wiring::TXSROM); }
void InitTqrom() { StartMmc3(Wiring::TQROM); }

}  // namespace cart
