#include "video/palette.h"

#include <algorithm>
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
uint8_t customTints[FULL_PALETTE_SIZE - PALETTE_SIZE];
bool customHasTints = false;
uint16_t emphasisTable16[EMPHASIS_SETS][64];
uint32_t emphasisTable32[EMPHASIS_SETS][64];
uint16_t (&colourTable16)[64] = emphasisTable16[0];
uint32_t (&colourTable32)[64] = emphasisTable32[0];
uint16_t greyTable16[EMPHASIS_SETS][64];
uint32_t greyTable32[EMPHASIS_SETS][64];
bool effectsShown = true;
bool palEmphasis = false;
uint16_t shownColours16[64];
uint32_t shownColours32[64];

namespace {

void SelectShownTables() {
    ppu::UpdatePaletteColours();  // entries written under the colours shown so far take them
    const uint8_t mask = ppu::state.mask;
    uint32_t set = mask >> 5;
    if (palEmphasis) set = (set & 4) | (set & 1) << 1 | (set & 2) >> 1;
    if (!effectsShown) set = 0;
    const bool grey = effectsShown && (mask & 1);
    std::memcpy(shownColours16, grey ? greyTable16[set] : emphasisTable16[set], sizeof shownColours16);
    std::memcpy(shownColours32, grey ? greyTable32[set] : emphasisTable32[set], sizeof shownColours32);
}

}  // namespace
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

void TintColour(const uint8_t* rgb, int set, uint8_t tinted[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        bool attenuated = set != 0 && (set == 7 || !(set & (1 << channel)));
        tinted[channel] = attenuated ? static_cast<uint8_t>(rgb[channel] * EMPHASIS_ATTENUATION + 0.5) : rgb[channel];
    }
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
    const uint8_t* tints = choice == PALETTE_CUSTOM && customHasTints ? customTints : nullptr;
    for (int set = 0; set < EMPHASIS_SETS; ++set) {
        for (int i = 0; i < 64; ++i) {
            uint8_t rgb[3];
            if (tints && set > 0)
                std::memcpy(rgb, tints + (set - 1) * PALETTE_SIZE + 3 * i, 3);
            else
                TintColour(palette + 3 * i, set, rgb);
            PixelValues pixels = ConvertColour(rgb[0], rgb[1], rgb[2]);
            emphasisTable16[set][i] = pixels.pixel16;
            emphasisTable32[set][i] = pixels.pixel32;
        }
        for (int i = 0; i < 64; ++i) {
            greyTable16[set][i] = emphasisTable16[set][i & 0x30];
            greyTable32[set][i] = emphasisTable32[set][i & 0x30];
        }
    }
    effectsShown = choice != PALETTE_PAUSE;
    SelectShownTables();
}

void RefreshPaletteColours() {
    SelectShownTables();
    ppu::MakeWrittenColours(~0u);  // every entry, as if all were written
}

bool ReadPaletteFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // One byte more than the largest form, to tell a file of all eight sets
    // from a longer one.
    uint8_t bytes[FULL_PALETTE_SIZE + 1];
    size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    customHasTints = count == FULL_PALETTE_SIZE;
    std::memcpy(customPalette, bytes, std::min<size_t>(count, PALETTE_SIZE));
    if (customHasTints) std::memcpy(customTints, bytes + PALETTE_SIZE, sizeof customTints);
    return true;
}

}  // namespace video
