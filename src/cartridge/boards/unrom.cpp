// UNROM (mapper 2): any write to $8000-$FFFF selects the 16 KB PRG bank shown
// at $8000-$BFFF; the last bank stays at $C000-$FFFF. Pattern memory is 8 KB
// of CHR RAM, never switched.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// Saved in save states byte for byte.
struct UnromState {
    uint32_t stateSize;
};
static_assert(sizeof(UnromState) == 4);
static_assert(offsetof(UnromState, stateSize) == 0);

UnromState unrom;
RomHeader rom;  // the header the mapper was created with

// All eight bits select the bank; the board has no bus conflict, so the ROM
// byte at the written address plays no part.
void WriteUnrom(uint32_t, uint8_t value) {
    ShowPrgBank(rom, 0x8000, 0x4000, value);
    // The codes patch the PRG bytes mapped now.
    if (cheats::HasCodes()) cheats::ApplyCodes();
}

}  // namespace

void InitUnrom() {
    rom = header;
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ShowPrgBank(rom, 0xC000, 0x4000, PrgImageSize(rom) / PRG_BANK_SIZE - 1);  // the last bank
    unrom.stateSize = sizeof(UnromState);
    currentMapper = {WriteUnrom, NoLineWork, &unrom.stateSize};
    ppu::MapChrAddress = PlainChrAddress;
}

}  // namespace cart
