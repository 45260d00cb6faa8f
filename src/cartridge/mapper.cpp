#include "cartridge/mapper.h"

#include "cartridge/boards/boards.h"
#include "cartridge/rom_image.h"
#include "ppu/registers.h"

namespace cart {

void IgnoreWrite(uint32_t, uint8_t) {}
void NoLineWork() {}
uint32_t PlainChrAddress(uint32_t address) { return address; }

Mapper currentMapper = {IgnoreWrite, NoLineWork, nullptr};

namespace {

constexpr BoardKind BOARDS[] = {
//   number  submapper      name                          initialisation
    {0,      ANY_SUBMAPPER, "NROM",                       InitNrom},
    {1,      ANY_SUBMAPPER, "MMC1",                       InitMmc1},
    {2,      ANY_SUBMAPPER, "UNROM",                      InitUnrom},
    {3,      ANY_SUBMAPPER, "CNROM",                      InitCnrom},
    {4,      ANY_SUBMAPPER, "MMC3",                       InitMmc3},
    {7,      ANY_SUBMAPPER, "AOROM",                      InitAorom},
    {10,     ANY_SUBMAPPER, "MMC4",                       InitMmc4},
};

}  // namespace

std::span<const BoardKind> Boards() { return BOARDS; }

int32_t CreateMapper() {
    ppu::ppuAccessHook = nullptr;
    currentMapper = {IgnoreWrite, NoLineWork, nullptr};
    ppu::MapChrAddress = PlainChrAddress;

    for (const BoardKind& kind : BOARDS) {
        if (kind.number != header.mapperNumber) continue;
        if (kind.submapper != ANY_SUBMAPPER && kind.submapper != header.submapper) continue;
        kind.Init();
        if (kind.number != 2) CopyChrImage();  // UNROM keeps its CHR RAM as it is
        return 0;
    }
    return E_FAIL;
}

}  // namespace cart
