// Palettes: which RGB colour each of the console's 64 colour indices is shown
// as, turned into pixel values for both display depths.
#pragma once
#include <cstdint>
#include <string>

namespace video {

enum PaletteChoice : int {
    PALETTE_DEFAULT = 0,
    PALETTE_ALTERNATIVE = 1,
    PALETTE_CUSTOM = 2,
    PALETTE_PAUSE = 4,  // never stored in the setting
};

constexpr int PALETTE_SIZE = 192;  // 64 triples of red, green, blue

extern uint8_t defaultPalette[PALETTE_SIZE];
extern uint8_t alternativePalette[PALETTE_SIZE];
extern uint8_t pausePalette[PALETTE_SIZE];
extern uint8_t customPalette[PALETTE_SIZE];
// The selected palette as pixel values.
extern uint16_t colourTable16[64];
extern uint32_t colourTable32[64];
// The palette setting (0 default, 1 alternative, 2 custom).
extern int paletteSetting;

struct PixelValues {
    uint16_t pixel16;  // red bits 11-15, green 6-10, blue 0-4; bit 5 always 0
    uint32_t pixel32;  // red bits 16-23, green 8-15, blue 0-7
};

// Fills the three built-in palettes from the program's data; the pause
// palette is the default one with red and green removed.
void LoadBuiltInPalettes();
// Fills both colour tables from the palette `choice` names; any other value
// leaves them as they are.
void SelectPalette(int choice);
PixelValues ConvertColour(uint8_t red, uint8_t green, uint8_t blue);
// paletteColours16/32 of the picture unit from its palette RAM.
void RefreshPaletteColours();
// Reads up to 192 bytes of a palette file into customPalette; a shorter file
// leaves the rest as it was. False when the file cannot be opened.
bool ReadPaletteFile(const std::string& path);

}  // namespace video
