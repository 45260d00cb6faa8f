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
// The eight combinations of the colour-emphasis bits, each a set of 64
// colours: set 0 is the palette itself, sets 1-7 tint it (bit 0 red, bit 1
// green, bit 2 blue emphasised).
constexpr int EMPHASIS_SETS = 8;
// A palette file that holds all eight sets, one after the other.
constexpr int FULL_PALETTE_SIZE = EMPHASIS_SETS * PALETTE_SIZE;
// What a channel that is not emphasised keeps of its level when any is:
// the share of the video signal left during the tinted phases, as measured
// on the console, applied to the palette's own values.
constexpr double EMPHASIS_ATTENUATION = 0.746;

extern uint8_t defaultPalette[PALETTE_SIZE];
extern uint8_t alternativePalette[PALETTE_SIZE];
extern uint8_t pausePalette[PALETTE_SIZE];
extern uint8_t customPalette[PALETTE_SIZE];
// Sets 1-7 of a palette file that held all eight, while customHasTints is
// set; otherwise the custom palette's tints are computed like the others'.
extern uint8_t customTints[FULL_PALETTE_SIZE - PALETTE_SIZE];
extern bool customHasTints;
// The selected palette as pixel values in the eight emphasis sets, and the
// same under greyscale (each index ANDed with $30).
extern uint16_t emphasisTable16[EMPHASIS_SETS][64];
extern uint32_t emphasisTable32[EMPHASIS_SETS][64];
// The selected palette itself: set 0.
extern uint16_t (&colourTable16)[64];
extern uint32_t (&colourTable32)[64];
extern uint16_t greyTable16[EMPHASIS_SETS][64];
extern uint32_t greyTable32[EMPHASIS_SETS][64];
// Whether the picture shows emphasis and greyscale: not in the pause palette.
extern bool effectsShown;
// Set in PAL timing, where the console swaps the emphasis bits of red and
// green ($2001 bits 5 and 6).
extern bool palEmphasis;
// The colours the picture unit's palette entries take their pixel values
// from: a copy of the set that greyscale and the emphasis bits of $2001
// choose, or of the plain colours, made again by SelectPalette and
// RefreshPaletteColours (a copy, so that making a palette entry's pixel
// value costs no more than a look-up in a fixed table).
extern uint16_t shownColours16[64];
extern uint32_t shownColours32[64];
// The palette setting (0 default, 1 alternative, 2 custom).
extern int paletteSetting;

struct PixelValues {
    uint16_t pixel16;  // red bits 11-15, green 6-10, blue 0-4; bit 5 always 0
    uint32_t pixel32;  // red bits 16-23, green 8-15, blue 0-7
};

// Fills the three built-in palettes from the program's data; the pause
// palette is the default one with red and green removed.
void LoadBuiltInPalettes();
// Fills both colour tables and their emphasis sets from the palette `choice`
// names; any other value leaves them as they are.
void SelectPalette(int choice);
// The palette colour `rgb` (three bytes) under emphasis set `set` (0-7): the
// channels not emphasised keep EMPHASIS_ATTENUATION of their level, all three
// when every bit is set; set 0 leaves it as it is.
void TintColour(const uint8_t* rgb, int set, uint8_t tinted[3]);
PixelValues ConvertColour(uint8_t red, uint8_t green, uint8_t blue);
// paletteColours16/32 of the picture unit from its palette RAM, through the
// table its $2001 greyscale and emphasis bits choose (the plain colours when
// they are clear).
void RefreshPaletteColours();
// Reads up to 192 bytes of a palette file into customPalette; a shorter file
// leaves the rest as it was. A file of exactly 1536 bytes holds all eight
// emphasis sets: the first goes to customPalette, the others to customTints.
// False when the file cannot be opened.
bool ReadPaletteFile(const std::string& path);

}  // namespace video
