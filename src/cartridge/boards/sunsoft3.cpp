// Sunsoft-3 (mapper 67): registers by address AND $F800.
//
//   $8800/$9800/$A800/$B800  2 KB CHR banks at $0000/$0800/$1000/$1800
//   $C800  the counter, written twice: high byte, then low byte
//   $D800  bit 4 counts; the write makes the next $C800 write the high byte
//   $E800  mirroring: vertical, horizontal, one-screen low, one-screen high
//   $F800  16 KB PRG bank at $8000; the last bank at $C000
//   $8000-$FFFF with A11 clear: acknowledge
//
// Counting, the 16-bit counter goes down once per CPU cycle; when it wraps
// from $0000 to $FFFF it interrupts and stops counting.
//
// Block registers: reg[0-3] CHR, reg[4] PRG, reg[5] the $D800 value, reg[6]
// 1 when the next $C800 write is the low byte.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

constexpr uint8_t COUNTING = 0x10;

void ApplySunsoft3() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x4000, r[4]);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, k * 0x800, 0x800, r[k]);
}

void WriteSunsoft3(uint32_t address, uint8_t value) {
    if ((address & 0x0800) == 0) {
        board.irq = 0;
        return;
    }
    switch (address & 0xF000) {
        case 0x8000: case 0x9000: case 0xA000: case 0xB000:
            board.reg[(address >> 12) - 8] = value;
            break;
        case 0xC000:
            board.counter = board.reg[6] ? (board.counter & 0xFF00) | value : (board.counter & 0x00FF) | value << 8;
            board.reg[6] ^= 1;
            return;
        case 0xD000:
            board.reg[5] = value & COUNTING;
            board.reg[6] = 0;
            return;
        case 0xE000: {
            static constexpr uint32_t MODES[4] = {ppu::MIRROR_VERTICAL, ppu::MIRROR_HORIZONTAL,
                                                  ppu::MIRROR_SINGLE_LOW, ppu::MIRROR_SINGLE_HIGH};
            ppu::state.mirroring = MODES[value & 3];
            return;
        }
        default:  // $F800
            board.reg[4] = value;
            break;
    }
    ApplySunsoft3();
}

void CountSunsoft3(int32_t cycles) {
    if (board.reg[5] & COUNTING) {
        // The wrap comes on the (counter + 1)-th cycle.
        if (static_cast<uint32_t>(cycles) > board.counter) {
            board.counter = 0xFFFF;
            board.reg[5] = 0;
            board.irq = IRQ_PENDING;
        } else {
            board.counter -= static_cast<uint32_t>(cycles);
        }
    }
    HoldIrqLine();
}

bool Sunsoft3CountersPossible(const BoardState& block) {
    return block.counter <= 0xFFFF && block.prescaler == 0 && block.reg[6] <= 1;
}

}  // namespace

void InitSunsoft3() {
    StartBoard(0, WriteSunsoft3, nullptr, Sunsoft3CountersPossible);
    for (uint8_t k = 0; k < 4; ++k) board.reg[k] = k;
    currentMapper.CountCycles = CountSunsoft3;
    ApplySunsoft3();
}

}  // namespace cart
