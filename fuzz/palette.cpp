// A palette file chosen as the custom palette, then drawn with at both
// display depths.
#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "ppu/renderer.h"
#include "video/palette.h"

namespace fuzzing {

int RunPaletteFile(const uint8_t* data, size_t size) {
    BeginRun();
    std::string path = WriteScratchFile("custom.pal", data, size);
    if (video::ReadPaletteFile(path)) video::paletteSetting = video::PALETTE_CUSTOM;
    if (LoadImage(DemoImage(0, false, false)) == cart::LOAD_OK) {
        RunFrames(2);
        ppu::SetUpRenderer(16);
        video::SelectPalette(video::paletteSetting);
        video::RefreshPaletteColours();
        RunFrames(1);
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
