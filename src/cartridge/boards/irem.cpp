// Irem boards of 8 KB PRG and 1 KB CHR banks.
//
// G-101 (mapper 32): $8000-$8FFF PRG bank at $8000 (or $C000), $A000-$AFFF
// PRG bank at $A000, $9000-$9FFF bit 0 mirroring (vertical, horizontal) and
// bit 1 the PRG swap, $B000-$B007 the eight 1 KB CHR banks; the last bank at
// $E000 and the second-last at $C000 (or $8000). Submapper 1 (Major League)
// has one-screen name tables and neither the mirroring bit nor the swap.
//
// H3001 (mapper 65): $8000 PRG bank at $8000 (or $C000), $A000 at $A000,
// $9000 bit 7 the PRG swap, $9001 bits 6-7 mirroring (vertical, one-screen,
// horizontal, one-screen), $B000-$B007 CHR; a 16-bit counter: $9005 and
// $9006 the reload value's high and low bytes, $9004 reloads, $9003 bit 7
// enables; either acknowledges. Enabled, it counts down once per CPU cycle
// and interrupts on reaching 0, where it stays.
//
// Block registers: reg[0-1] PRG, reg[2] the swap (bit 1), reg[4-11] CHR,
// reg[12-13] the H3001 reload value (high, low), reg[14] its enable (bit 7).
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

void ApplyIrem() {
    const uint8_t* r = board.reg;
    ShowPrgBanks8k(boardRom, r[0], r[1], r[2] & 2);
    for (uint32_t k = 0; k < 8; ++k) ShowChrBank(boardRom, k * 0x400, 0x400, r[4 + k]);
}

void StartIrem(void (*write)(uint32_t, uint8_t), bool (*countersPossible)(const BoardState&)) {
    StartBoard(0, write, nullptr, countersPossible);
    board.reg[1] = 1;
    for (uint8_t k = 0; k < 8; ++k) board.reg[4 + k] = k;
    ApplyIrem();
}

void WriteG101(uint32_t address, uint8_t value) {
    switch (address & 0xF000) {
        case 0x8000: board.reg[0] = value & 0x1Fu; break;
        case 0x9000:
            if (boardRom.submapper == 1) return;
            ppu::state.mirroring = (value & 1) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
            board.reg[2] = value & 2u;
            break;
        case 0xA000: board.reg[1] = value & 0x1Fu; break;
        case 0xB000: board.reg[4 + (address & 7)] = value; break;
        default: return;
    }
    ApplyIrem();
}

void WriteH3001(uint32_t address, uint8_t value) {
    switch (address & 0xF000) {
        case 0x8000: board.reg[0] = value; break;
        case 0xA000: board.reg[1] = value; break;
        case 0xB000: board.reg[4 + (address & 7)] = value; break;
        case 0x9000:
            switch (address & 7) {
                case 0: board.reg[2] = (value & 0x80) ? 2 : 0; break;
                case 1: {
                    static constexpr uint32_t MODES[4] = {ppu::MIRROR_VERTICAL, ppu::MIRROR_SINGLE_LOW,
                                                          ppu::MIRROR_HORIZONTAL, ppu::MIRROR_SINGLE_LOW};
                    ppu::state.mirroring = MODES[value >> 6];
                    return;
                }
                case 3:
                    board.reg[14] = value & 0x80u;
                    board.irq = 0;
                    return;
                case 4:
                    board.counter = static_cast<uint32_t>(board.reg[12] << 8 | board.reg[13]);
                    board.irq = 0;
                    return;
                case 5: board.reg[12] = value; return;
                case 6: board.reg[13] = value; return;
                default: return;
            }
            break;
        default: return;
    }
    ApplyIrem();
}

void CountH3001(int32_t cycles) {
    if ((board.reg[14] & 0x80) && board.counter != 0) {
        if (board.counter <= static_cast<uint32_t>(cycles)) {
            board.counter = 0;
            board.irq = IRQ_PENDING;
        } else {
            board.counter -= static_cast<uint32_t>(cycles);
        }
    }
    HoldIrqLine();
}

bool H3001CountersPossible(const BoardState& block) { return block.counter <= 0xFFFF && block.prescaler == 0; }

}  // namespace

void InitIremG101() {
    StartIrem(WriteG101, nullptr);
    if (boardRom.submapper == 1) ppu::state.mirroring = ppu::MIRROR_SINGLE_LOW;
}

void InitIremH3001() {
    StartIrem(WriteH3001, H3001CountersPossible);
    currentMapper.CountCycles = CountH3001;
}

}  // namespace cart
