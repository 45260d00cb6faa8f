// Until the palettes are built every colour is black.
#include "video/palette.h"

namespace video {

uint16_t colourTable16[64];
uint32_t colourTable32[64];
int paletteSetting = 0;

void SelectPalette(int) {}

}  // namespace video
