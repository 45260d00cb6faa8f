// NROM (mapper 0): no registers. Two banks show their 32 KB at $8000-$FFFF;
// one bank shows at both halves because CopyPrgImage placed it twice.
#include <cstring>

#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

struct NromState {
    uint32_t stateSize;
};
static_assert(sizeof(NromState) == 4);

NromState nrom;

}  // namespace

void InitNrom() {
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
    nrom.stateSize = sizeof(NromState);
    currentMapper = {IgnoreWrite, NoLineWork, &nrom.stateSize};
    ppu::MapChrAddress = PlainChrAddress;
}

}  // namespace cart
