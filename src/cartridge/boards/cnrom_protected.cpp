// CNROM with CHR protection (mapper 185): any write to $8000-$FFFF decides
// whether the 8 KB of CHR ROM answer at all; when they do not, pattern
// reads see $FF (the open bus the game checks for). By submapper the CHR
// answers when the value's two low bits are 0 (4), 1 (5), 2 (6) or 3 (7);
// without a submapper, unless its low four bits are 0 or it is $13. PRG is
// laid out as for NROM.
//
// Block registers: reg[0] the value last written, reg[1] 1 once written.
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// The 8 KB of pattern memory after the image, filled with $FF.
uint32_t DisabledOffset() { return ChrImageSize(boardRom); }
bool CanDisable() { return DisabledOffset() + 0x2000 <= ppu::CHR_MEMORY_SIZE; }

bool ChrAnswers(uint8_t value) {
    if (boardRom.submapper >= 4 && boardRom.submapper <= 7)
        return static_cast<int32_t>(value & 3u) == boardRom.submapper - 4;
    return (value & 0x0F) != 0 && value != 0x13;
}

void ApplyProtection() {
    bool answers = !board.reg[1] || ChrAnswers(board.reg[0]) || !CanDisable();
    for (uint32_t k = 0; k < 8; ++k) ppu::chrBankOffsets[k] = answers ? 0 : static_cast<int32_t>(DisabledOffset());
}

void WriteProtection(uint32_t, uint8_t value) {
    board.reg[0] = value;
    board.reg[1] = 1;
    ApplyProtection();
}

}  // namespace

void InitCnromProtected() {
    StartBoard(static_cast<uint32_t>(header.submapper), WriteProtection, nullptr);
    ShowPrgBank(boardRom, 0x8000, 0x8000, 0);
    if (CanDisable()) std::memset(ppu::chrMemory + DisabledOffset(), 0xFF, 0x2000);
    ApplyProtection();
}

}  // namespace cart
