// CNROM (mapper 3): any write to $8000-$FFFF selects the 8 KB CHR bank shown
// at $0000-$1FFF from its two low bits. PRG is laid out as for NROM.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

// Saved in save states byte for byte.
struct CnromState {
    uint32_t stateSize;
};
static_assert(sizeof(CnromState) == 4);
static_assert(offsetof(CnromState, stateSize) == 0);

CnromState cnrom;
RomHeader rom;  // the header the mapper was created with

void WriteCnrom(uint32_t, uint8_t value) {
    ppu::chrBankOffsets[0] = ChrBankOffset(rom, 0x0000, 0x2000, value & 3u);
}

// One 8 KB bank covers all of pattern memory.
uint32_t CnromChrAddress(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[0]);
}

}  // namespace

void InitCnrom() {
    rom = header;
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ppu::chrBankOffsets[0] = 0;
    cnrom.stateSize = sizeof(CnromState);
    currentMapper = {WriteCnrom, NoLineWork, &cnrom.stateSize};
    ppu::MapChrAddress = CnromChrAddress;
}

}  // namespace cart
