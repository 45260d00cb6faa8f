// Taito TC0190 (mapper 33) and TC0690 (mapper 48): registers by address
// AND $E003.
//
//   $8000  8 KB PRG bank at $8000; on TC0190 bit 6 also the mirroring
//          (vertical, horizontal)
//   $8001  8 KB PRG bank at $A000; $C000 and $E000 hold the last two banks
//   $8002/$8003  2 KB CHR banks at $0000/$0800
//   $A000-$A003  1 KB CHR banks at $1000-$1C00
//   TC0690 only:
//   $C000  the counter's reload value, inverted
//   $C001  reload the counter at the next counted line
//   $C002/$C003  enable / disable and acknowledge
//   $E000  bit 6 the mirroring (vertical, horizontal)
//
// The TC0690's counter is clocked once at the start of each visible line
// while rendering is on, as the MMC3's is in this machine: a clock that
// finds it at 0 (or told to reload) loads the reload value, otherwise it
// counts down; reaching 0 enabled, it holds the interrupt line until
// acknowledged.
//
// Block registers: reg[0-1] PRG, reg[2-7] CHR, reg[8] the reload value (as
// the game wrote it), reg[9] 1 to reload at the next line, reg[10] the enable.
#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

bool tc0690;

void ApplyTaito() {
    const uint8_t* r = board.reg;
    ShowPrgBanks8k(boardRom, r[0] & 0x3Fu, r[1] & 0x3Fu, false);
    ShowChrBank(boardRom, 0x0000, 0x800, r[2]);
    ShowChrBank(boardRom, 0x0800, 0x800, r[3]);
    for (uint32_t k = 0; k < 4; ++k) ShowChrBank(boardRom, 0x1000 + k * 0x400, 0x400, r[4 + k]);
}

void SetMirroringBit(uint8_t value) {
    ppu::state.mirroring = (value & 0x40) ? ppu::MIRROR_HORIZONTAL : ppu::MIRROR_VERTICAL;
}

void WriteTaito(uint32_t address, uint8_t value) {
    switch (address & 0xE003) {
        case 0x8000:
            board.reg[0] = value;
            if (!tc0690) SetMirroringBit(value);
            break;
        case 0x8001: board.reg[1] = value; break;
        case 0x8002: board.reg[2] = value; break;
        case 0x8003: board.reg[3] = value; break;
        case 0xA000: case 0xA001: case 0xA002: case 0xA003: board.reg[4 + (address & 3)] = value; break;
        default:
            if (!tc0690) return;
            switch (address & 0xE003) {
                case 0xC000: board.reg[8] = value; break;
                case 0xC001: board.reg[9] = 1; board.counter = 0; break;
                case 0xC002: board.reg[10] = 1; break;
                case 0xC003: board.reg[10] = 0; board.irq = 0; break;
                case 0xE000: SetMirroringBit(value); break;
                default: break;
            }
            return;
    }
    ApplyTaito();
}

void CountTaitoLine() {
    if (ppu::state.showBackground || ppu::state.showSprites) {
        if (board.counter == 0 || board.reg[9]) {
            board.counter = board.reg[8] ^ 0xFFu;
            board.reg[9] = 0;
        } else {
            --board.counter;
        }
        if (board.counter == 0 && board.reg[10]) board.irq = IRQ_PENDING;
    }
    HoldIrqLine();
}

bool TaitoCountersPossible(const BoardState& block) {
    return block.counter <= 0xFF && block.prescaler == 0 && block.reg[9] <= 1 && block.reg[10] <= 1;
}

void StartTaito(bool withCounter) {
    tc0690 = withCounter;
    StartBoard(0, WriteTaito, nullptr, TaitoCountersPossible);
    board.reg[1] = 1;
    const uint8_t chr[6] = {0, 1, 4, 5, 6, 7};
    for (uint32_t k = 0; k < 6; ++k) board.reg[2 + k] = chr[k];
    if (withCounter) currentMapper.OnScanline = CountTaitoLine;
    ApplyTaito();
}

}  // namespace

void InitTaito33() { StartTaito(false); }
void InitTaito48() { StartTaito(true); }

}  // namespace cart
