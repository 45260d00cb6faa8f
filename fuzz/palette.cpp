// A palette file chosen as the custom palette (192 bytes, or 1536 with all
// eight emphasis sets), then drawn with at both display depths, with every
// emphasis and greyscale.
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "ppu/renderer.h"
#include "video/palette.h"

namespace fuzzing {

int RunPaletteFile(const uint8_t* data, size_t size) {
    BeginRun();
    std::string path = WriteScratchFile("custom.pal", data, size);
    if (video::ReadPaletteFile(path)) video::paletteSetting = video::PALETTE_CUSTOM;
    if (LoadImage(DemoImage(PickBoard(0), false, false)) == cart::LOAD_OK) {
        RunFrames(2);
        // Every emphasis set and greyscale, as a $2001 write picks them.
        for (uint8_t mask : {0x3E, 0xFF, 0x7F, 0xBF, 0xDF}) {
            cpu::CpuWrite(0x2001, mask);
            RunFrames(1);
        }
        ppu::SetUpRenderer(16);
        video::SelectPalette(video::paletteSetting);
        video::RefreshPaletteColours();
        RunFrames(1);
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
