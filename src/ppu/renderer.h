// The scanline renderer: per-line sprite evaluation and drawing. The picture
// is drawn a whole line at a time from the state the CPU left at the end of
// the line's time, so a register change during a line applies to all of it.
#pragma once
#include <cstdint>

namespace ppu {

constexpr int FRAME_WIDTH = 272;   // the picture in columns 8-263
constexpr int FRAME_HEIGHT = 240;
constexpr int FRAME_MARGIN = 8;    // absorbs fine scroll and sprites past the right edge
constexpr int BACKGROUND_TILES_PER_LINE = 33;

// Where the picture of a drawn frame goes. The display points linePointer at
// line 0 and sets the pitch when it makes the storage ready; RenderLine moves
// linePointer on by one line. A line's pixels are written there when it is
// painted (PaintLines).
struct FrameBuffer {
    uint8_t* linePointer;
    int32_t pitch;          // bytes from one line to the next
    int32_t bytesPerPixel;  // 2 or 4
};

// One sprite on the current line: its offset in oam (4 x number) and its
// pattern row (0-7, or 0-15 for 8x16 sprites, before any flip).
struct SpriteEntry {
    uint8_t offset;
    uint8_t row;
};

// One line's background as a board with fetch rules of its own makes it:
// the 33 tiles from the one the fine X scroll starts in, each its two
// pattern bytes for the line and its palette (0-3).
struct FetchedRow {
    uint8_t low[BACKGROUND_TILES_PER_LINE];
    uint8_t high[BACKGROUND_TILES_PER_LINE];
    uint8_t palette[BACKGROUND_TILES_PER_LINE];
};
// Null but on a board that fetches the background by rules of its own (the
// MMC5's fill table, extended attributes and split), which sets it: then it
// fetches each drawn line's background row from the scroll position
// (vramAddress after the horizontal copy), without changing anything, and
// the renderer draws the row and moves the scroll position on as after its
// own fetches. The renderer's own fetches take one test of it per line.
extern void (*FetchBackgroundRow)(FetchedRow& row);

// The display toggles and the eight-sprite limit.
struct RendererSettings {
    bool showBackgroundLayer = true;
    bool showSpriteLayer = true;
    bool spriteLimit = false;  // draw at most 8 sprites per line and priority class
};

extern FrameBuffer frameBuffer;
extern RendererSettings rendererSettings;
// The sprites of the current line, in descending sprite number.
extern SpriteEntry frontSprites[64];
extern SpriteEntry behindSprites[64];
extern int frontCount;
extern int behindCount;

// Finds the sprites of `line` (0-239), sets the eight-sprite flag and may set
// spriteZeroPending. Line 0 shows no sprites.
// (Inline: one call a line, into the form chosen for the processor.)
extern void (*evaluateForm)(int line);
inline void EvaluateSprites(int line) { evaluateForm(line); }
// Draws the current line, owed to the frame buffer's next line, and advances
// the scroll position. Lines are drawn as palette entries, each line with
// the colours its entries have as it is drawn.
extern void (*RenderLine)();
// Writes the pixels of the lines drawn since the last call (or since the
// picture began) into their places in the frame buffer, at its depth. The
// display and the runner call it for the pictures they show or keep, so a
// frame nobody looks at (run-ahead, a benchmark's loop) never has its
// pixels made.
void PaintLines();
// A drawn frame's start: lines of an earlier picture still owed are dropped
// (so does SetUpRenderer).
void BeginPicture();
// Chooses RenderLine for the display depth (16, 32, or anything else: draw
// nothing), which PaintLines writes and the forms of the line operations: those compiled for AVX2
// (same results, fewer instructions) while host::UseWideVectors(). The mapper's line hook is left alone, so a change of display
// while a game runs never disturbs the cartridge's line counter.
void SetUpRenderer(int bitsPerPixel);

}  // namespace ppu
