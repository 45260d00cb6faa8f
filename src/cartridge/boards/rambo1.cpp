// Tengen RAMBO-1 (mapper 64): registers by address AND $E001, as on the
// MMC3, with more bank registers and a counter that counts lines or CPU
// cycles.
//
//   $8000  bits 0-3 the register $8001 loads; bit 5 four 1 KB banks for
//          R0/R8/R1/R9 instead of two 2 KB; bit 6 PRG layout; bit 7 swaps
//          the CHR halves
//   $8001  R0-R9 and R15: R0-R1 2 KB (or R0, R8, R1, R9 1 KB) at $0000,
//          R2-R5 1 KB at $1000; R6, R7 and R15 8 KB PRG at $8000, $A000 and
//          $C000 (or R15, R6, R7); the last bank at $E000
//   $A000  bit 0 mirroring (vertical, horizontal)
//   $C000  the counter's reload value
//   $C001  bit 0 counts CPU cycles (one clock per 4) instead of lines; the
//          counter reloads at its next clock
//   $E000  disables and acknowledges; $E001 enables
//
// A clock that finds the counter at 0 (or told to reload) loads the reload
// value, otherwise it counts down; reaching 0 enabled, the board holds the
// interrupt line until acknowledged. Lines are clocked at the start of each
// visible line while rendering is on, as the MMC3's are in this machine;
// cycles at the end of each slice. The chip's delays of a few cycles are
// not modelled.
//
// Block registers: reg[0-15] R0-R15, reg[16] the $8000 value, reg[17] the
// reload value, reg[18] the $C001 mode, reg[19] 1 to reload, reg[20] the
// enable.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint8_t SELECT = 16, RELOAD_VALUE = 17, MODE = 18, RELOAD = 19, ENABLED = 20;
constexpr uint8_t CYCLE_MODE = 1;

void ApplyRambo() {
    const uint8_t* r = board.reg;
    uint8_t select = r[SELECT];
    uint32_t banks8k = PrgImageSize(boardRom) / 0x2000;
    bool prgSwap = select & 0x40;
    ShowPrgBank(boardRom, 0x8000, 0x2000, prgSwap ? r[15] : r[6]);
    ShowPrgBank(boardRom, 0xA000, 0x2000, prgSwap ? r[6] : r[7]);
    ShowPrgBank(boardRom, 0xC000, 0x2000, prgSwap ? r[7] : r[15]);
    ShowPrgBank(boardRom, 0xE000, 0x2000, banks8k - 1);
    PrgSwitched();
    uint32_t low = (select & 0x80) ? 0x1000 : 0x0000;  // where R0/R1 go
    uint32_t high = low ^ 0x1000;                       // where R2-R5 go
    if (select & 0x20) {
        const uint8_t ones[4] = {r[0], r[8], r[1], r[9]};
        for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, low + k * 0x400, 0x400, ones[k]);
    } else {
        ShowChrBank(boardRom, low, 0x800, r[0] >> 1);
        ShowChrBank(boardRom, low + 0x800, 0x800, r[1] >> 1);
    }
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, high + k * 0x400, 0x400, r[2 + k]);
}

void WriteRambo(uint32_t address, uint8_t value) {
    switch (address & 0xE001) {
        case 0x8000: board.reg[SELECT] = value; break;
        case 0x8001: board.reg[board.reg[SELECT] & 0x0F] = value; break;
        case 0xA000: ppu::state.mirroring = (value & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL; return;
        case 0xC000: board.reg[RELOAD_VALUE] = value; return;
        case 0xC001:
            board.reg[MODE] = value & CYCLE_MODE;
            board.reg[RELOAD] = 1;
            board.prescaler = 0;
            return;
        case 0xE000:
            board.reg[ENABLED] = 0;
            board.irq = 0;
            return;
        case 0xE001: board.reg[ENABLED] = 1; return;
        default: return;
    }
    ApplyRambo();
}

void ClockRambo() {
    if (board.counter == 0 || board.reg[RELOAD]) {
        board.counter = board.reg[RELOAD_VALUE];
        board.reg[RELOAD] = 0;
    } else {
        --board.counter;
    }
    if (board.counter == 0 && board.reg[ENABLED]) board.irq = IRQ_PENDING;
}

void CountRamboLine() {
    if (!(board.reg[MODE] & CYCLE_MODE) && (ppu::state.showBackground || ppu::state.showSprites)) ClockRambo();
    HoldIrqLine();
}

void CountRamboCycles(int32_t cycles) {
    if (board.reg[MODE] & CYCLE_MODE) {
        uint32_t total = board.prescaler + static_cast<uint32_t>(cycles);
        board.prescaler = total % 4;
        for (uint32_t clocks = total / 4; clocks > 0; --clocks) ClockRambo();
    }
    HoldIrqLine();
}

bool RamboCountersPossible(const BoardState& block) {
    return block.counter <= 0xFF && block.prescaler <= 3 && block.reg[MODE] <= 1 && block.reg[RELOAD] <= 1 &&
           block.reg[ENABLED] <= 1;
}

}  // namespace

void InitRambo1() {
    StartBoard(0, WriteRambo, nullptr, RamboCountersPossible);
    const uint8_t initial[16] = {0, 2, 4, 5, 6, 7, 0, 1, 1, 3, 0, 0, 0, 0, 0, 0xFE};
    for (uint32_t k = 0; k < 16; ++k) board.reg[k] = initial[k];
    currentMapper.OnScanline = CountRamboLine;
    currentMapper.CountCycles = CountRamboCycles;
    ApplyRambo();
}

}  // namespace cart
