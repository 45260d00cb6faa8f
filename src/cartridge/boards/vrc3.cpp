// Konami VRC3 (mapper 73): registers by address AND $F000.
//
//   $8000-$B000  the counter's reload value, four bits each from bit 0 up
//   $C000  bit 0 enable after acknowledge, bit 1 enable, bit 2 count only
//          the low 8 bits; acknowledges, and with bit 1 loads the reload value
//   $D000  acknowledge; the enable takes the after-acknowledge bit
//   $F000  16 KB PRG bank at $8000; the last bank at $C000; CHR RAM
//
// Enabled, the counter goes up once per CPU cycle; when it overflows from
// $FFFF (or, counting 8 bits, its low byte from $FF) it reloads (those bits)
// and interrupts.
//
// Block registers: reg[0-3] the reload nibbles, reg[4] the control, reg[5] PRG.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"

namespace cart {
namespace {

constexpr uint8_t AFTER_ACK = 1, ENABLE = 2, EIGHT_BITS = 4;

uint32_t Reload() {
    const uint8_t* r = board.reg;
    return (r[0] & 0x0Fu) | (r[1] & 0x0Fu) << 4 | (r[2] & 0x0Fu) << 8 | (r[3] & 0x0Fu) << 12;
}

void ApplyVrc3() {
    ShowPrgBank(boardRom, 0x8000, 0x4000, board.reg[5]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
}

void WriteVrc3(uint32_t address, uint8_t value) {
    uint32_t page = (address >> 12) & 0xF;
    switch (page) {
        case 0x8: case 0x9: case 0xA: case 0xB: board.reg[page - 8] = value & 0x0Fu; return;
        case 0xC:
            board.reg[4] = value & 7u;
            board.irq = 0;
            if (value & ENABLE) board.counter = Reload();
            return;
        case 0xD:
            board.irq = 0;
            board.reg[4] = static_cast<uint8_t>((board.reg[4] & ~ENABLE) | (board.reg[4] & AFTER_ACK) << 1);
            return;
        case 0xF:
            board.reg[5] = value;
            ApplyVrc3();
            return;
        default: return;
    }
}

void CountVrc3(int32_t cycles) {
    if (board.reg[4] & ENABLE) {
        uint32_t clocks = static_cast<uint32_t>(cycles);
        if (board.reg[4] & EIGHT_BITS) {
            uint32_t low = board.counter & 0xFF;
            if (CountUpWithReload(low, Reload() & 0xFF, clocks)) board.irq = IRQ_PENDING;
            board.counter = (board.counter & 0xFF00) | low;
        } else {
            uint32_t toOverflow = 0x10000 - board.counter;
            if (clocks < toOverflow) {
                board.counter += clocks;
            } else {
                board.counter = Reload() + (clocks - toOverflow) % (0x10000 - Reload());
                board.irq = IRQ_PENDING;
            }
        }
    }
    HoldIrqLine();
}

bool Vrc3CountersPossible(const BoardState& block) { return block.counter <= 0xFFFF && block.prescaler == 0; }

}  // namespace

void InitVrc3() {
    StartBoard(0, WriteVrc3, nullptr, Vrc3CountersPossible);
    currentMapper.CountCycles = CountVrc3;
    ApplyVrc3();
}

}  // namespace cart
