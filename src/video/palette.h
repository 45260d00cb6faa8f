// Palettes: colour index (0-63) to pixel values for both display depths.
#pragma once
#include <cstdint>

namespace video {

extern uint16_t colourTable16[64];
extern uint32_t colourTable32[64];
// The palette setting (0 default, 1 alternative, 2 custom).
extern int paletteSetting;

// Fills both colour tables from the palette `choice` names.
void SelectPalette(int choice);

}  // namespace video
