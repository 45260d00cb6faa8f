// What the boards beyond the first seven share: their state block, its check
// when a state is restored, and their start.
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {

BoardState board;
RomHeader boardRom;

namespace {

uint32_t BoardWord(uint32_t variant) { return BOARD_TAG + static_cast<uint32_t>(boardRom.mapperNumber) * 16 + variant; }

// Only this board's own word, and registers that hold a byte. The banks
// themselves come from the bank tables, which the state checks on its own.
bool BoardBlockPossible(const uint8_t* block) {
    BoardState candidate;
    std::memcpy(&candidate, block, sizeof candidate);
    if (candidate.board != board.board) return false;
    for (uint32_t value : candidate.reg) {
        if (value > 0xFF) return false;
    }
    return true;
}

}  // namespace

void StartBoard(uint32_t variant, void (*write)(uint32_t, uint8_t), void (*writeLow)(uint32_t, uint8_t)) {
    boardRom = header;
    board = {};
    board.stateSize = sizeof(BoardState);
    board.board = BoardWord(variant);
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
    currentMapper = {write, NoLineWork, &board.stateSize, writeLow, BoardBlockPossible};
    ppu::MapChrAddress = ChrAddressBy1k;
}

}  // namespace cart
