#include "video/palette.h"

#include <cstdio>
#include <cstring>

#include "ppu/registers.h"

namespace resources {
extern const unsigned char defaultPaletteData[192];
extern const unsigned char alternativePaletteData[192];
}  // namespace resources

namespace video {

uint8_t defaultPalette[PALETTE_SIZE];
uint8_t alternativePalette[PALETTE_SIZE];
uint8_t pausePalette[PALETTE_SIZE];
uint8_t customPalette[PALETTE_SIZE];
uint16_t colourTable16[64];
uint32_t colourTable32[64];
int paletteSetting = PALETTE_DEFAULT;

void LoadBuiltInPalettes() {
    std::memcpy(defaultPalette, resources::defaultPaletteData, PALETTE_SIZE);
    std::memcpy(alternativePalette, resources::alternativePaletteData, PALETTE_SIZE);
    // A paused game shows in shades of blue: each entry keeps only its blue.
    for (int i = 0; i < PALETTE_SIZE; ++i) pausePalette[i] = i % 3 == 2 ? defaultPalette[i] : 0;
}

PixelValues ConvertColour(uint8_t red, uint8_t green, uint8_t blue) {
    return {static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 3) << 6) | (blue >> 3)),
            static_cast<uint32_t>((red << 16) | (green << 8) | blue)};
}

void SelectPalette(int choice) {
    const uint8_t* palette = nullptr;
    switch (choice) {
        case PALETTE_DEFAULT: palette = defaultPalette; break;
        case PALETTE_ALTERNATIVE: palette = alternativePalette; break;
        case PALETTE_CUSTOM: palette = customPalette; break;
        case PALETTE_PAUSE: palette = pausePalette; break;
        default: return;
    }
    for (int i = 0; i < 64; ++i) {
        PixelValues pixels = ConvertColour(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
        colourTable16[i] = pixels.pixel16;
        colourTable32[i] = pixels.pixel32;
    }
}

void RefreshPaletteColours() {
    for (int i = 0; i < 32; ++i) {
        uint8_t colour = ppu::paletteRam[i] & 0x3F;
        ppu::paletteColours16[i] = colourTable16[colour];
        ppu::paletteColours32[i] = colourTable32[colour];
    }
}

bool ReadPaletteFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t bytes[PALETTE_SIZE];
    size_t count = std::fread(bytes, 1, PALETTE_SIZE, file);
    std::fclose(file);
    std::memcpy(customPalette, bytes, count);
    return true;
}

}  // namespace video
