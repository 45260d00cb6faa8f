// The scanline renderer: per-line sprite evaluation and drawing.
#pragma once

namespace ppu {

// Finds the sprites of `line` (0-239); may set spriteZeroPending.
void EvaluateSprites(int line);
// Draws the current line into the frame buffer (the form chosen by depth).
extern void (*RenderLine)();
// Chooses RenderLine for the display depth and installs the default line hook.
void SetUpRenderer(int bitsPerPixel);

}  // namespace ppu
