// AOROM (mapper 7): any write to $8000-$FFFF selects the 32 KB PRG bank shown
// at $8000-$FFFF (bits 0-3) and which 1 KB of name-table RAM all four name
// tables show (bit 4). Pattern memory is not switched.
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
struct AoromState {
    uint32_t stateSize;
};
static_assert(sizeof(AoromState) == 4);
static_assert(offsetof(AoromState, stateSize) == 0);

AoromState aorom;
RomHeader rom;  // the header the mapper was created with

void WriteAorom(uint32_t, uint8_t value) {
    ShowPrgBank(rom, 0x8000, 0x8000, value & 0x0Fu);
    if (cheats::HasCodes()) cheats::ApplyCodes();
    ppu::state.mirroring = (value & 0x10) ? ppu::MIRROR_SINGLE_HIGH : ppu::MIRROR_SINGLE_LOW;
}

}  // namespace

// Until the first write the board shows the first 16 KB bank at $8000 and the
// last at $C000, and the mirroring keeps the header's value.
void InitAorom() {
    rom = header;
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ShowPrgBank(rom, 0xC000, 0x4000, PrgImageSize(rom) / PRG_BANK_SIZE - 1);  // the last bank
    aorom.stateSize = sizeof(AoromState);
    currentMapper = {WriteAorom, NoLineWork, &aorom.stateSize};
    ppu::MapChrAddress = PlainChrAddress;
}

}  // namespace cart
