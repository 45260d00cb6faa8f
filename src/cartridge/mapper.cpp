#include "cartridge/mapper.h"

#include "cartridge/rom_image.h"
#include "ppu/registers.h"

namespace cart {

void IgnoreWrite(uint32_t, uint8_t) {}
void NoLineWork() {}
uint32_t PlainChrAddress(uint32_t address) { return address; }

Mapper currentMapper = {IgnoreWrite, NoLineWork, nullptr};

namespace {

struct MapperKind {
    int32_t number;
    void (*Init)();
};

constexpr MapperKind KINDS[] = {
    {0, InitNrom},    // NROM
    {1, InitMmc1},    // MMC1
    {2, InitUnrom},   // UNROM
    {3, InitCnrom},   // CNROM
    {4, InitMmc3},    // MMC3
    {7, InitAorom},   // AOROM
    {10, InitMmc4},   // MMC4
};

}  // namespace

int32_t CreateMapper() {
    ppu::ppuAccessHook = nullptr;
    currentMapper = {IgnoreWrite, NoLineWork, nullptr};
    ppu::MapChrAddress = PlainChrAddress;

    // Only the low six bits select: 65 acts as 1, 130 as 2.
    int32_t number = header.mapperNumber & 0x3F;
    for (const MapperKind& kind : KINDS) {
        if (kind.number != number) continue;
        kind.Init();
        if (number != 2) CopyChrImage();  // UNROM keeps its CHR RAM as it is
        return 0;
    }
    return E_FAIL;
}

}  // namespace cart
