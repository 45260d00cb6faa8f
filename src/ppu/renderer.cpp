#include "ppu/renderer.h"

#include <algorithm>

#include "ppu/registers.h"

namespace ppu {

FrameBuffer frameBuffer;
RendererSettings rendererSettings;
SpriteEntry frontSprites[64];
SpriteEntry behindSprites[64];
int frontCount;
int behindCount;

namespace {

// The mapper's pattern mapping adds one offset per window of at least 1 KB,
// and mappers change it only between lines, so one look-up per 1 KB window
// at the start of a line serves every pattern fetch of that line.
int32_t patternWindows[8];

void MapPatternWindows() {
    for (uint32_t window = 0; window < 8; ++window)
        patternWindows[window] = static_cast<int32_t>(MapChrAddress(window << 10) - (window << 10));
}

// The 16 bytes of the tile whose pattern starts at `address` ($0000-$1FFF).
inline const uint8_t* Tile(uint32_t address) { return &chrMemory[address + patternWindows[address >> 10]]; }

// The two pattern bytes of a sprite for its row on this line, with the
// vertical flip and the 8x16 rules. The row is kept within the sprite's
// height as drawn, in case the height changed during the line.
struct PatternBytes {
    uint8_t lo;
    uint8_t hi;
};
PatternBytes SpritePattern(uint32_t offset, uint32_t row) {
    uint8_t tile = oam[offset + 1];
    uint8_t attributes = oam[offset + 2];
    const uint8_t* pattern;
    if (state.tallSprites) {
        row &= 15;
        if (attributes & 0x80) row = 15 - row;
        if (row >= 8) row += 8;  // the second tile
        pattern = Tile(((tile & 0xFEu) * 16) + ((tile & 1u) * 0x1000));
    } else {
        row &= 7;
        if (attributes & 0x80) row = 7 - row;
        pattern = Tile(state.spritePatternBase + 16u * tile);
    }
    return {pattern[row], pattern[row + 8]};
}

// Eight pixels from two pattern bytes, bit 7 first (bit 0 first when
// flipped); value 0 is transparent.
template <typename Pixel, bool FLIP>
inline void Plot(Pixel* destination, uint8_t lo, uint8_t hi, const Pixel* colours) {
    if ((lo | hi) == 0) return;
    for (int i = 0; i < 8; ++i) {
        int bit = FLIP ? i : 7 - i;
        int value = ((hi >> bit) & 1) << 1 | ((lo >> bit) & 1);
        if (value) destination[i] = colours[value];
    }
}

template <typename Pixel>
void DrawSprites(Pixel* line, const Pixel* colours, const SpriteEntry* list, int count) {
    if (rendererSettings.spriteLimit) count = std::min(count, 8);
    for (int i = 0; i < count; ++i) {
        uint32_t offset = list[i].offset;
        PatternBytes pattern = SpritePattern(offset, list[i].row);
        uint8_t attributes = oam[offset + 2];
        Pixel* destination = line + oam[offset + 3] + FRAME_MARGIN;
        const Pixel* spriteColours = colours + 16 + 4 * (attributes & 3);
        if (attributes & 0x40)
            Plot<Pixel, true>(destination, pattern.lo, pattern.hi, spriteColours);
        else
            Plot<Pixel, false>(destination, pattern.lo, pattern.hi, spriteColours);
    }
}

template <typename Pixel>
void DrawBackground(Pixel* line, const Pixel* colours) {
    CopyHorizontalScroll();
    uint32_t fineY = (state.vramAddress >> 12) & 7;
    Pixel* destination = line + FRAME_MARGIN - state.fineX;
    for (int tile = 0; tile < BACKGROUND_TILES_PER_LINE; ++tile, destination += 8) {
        uint32_t v = state.vramAddress;
        uint8_t number = NameTableByte(0x2000 + (v & 0x0FFF));
        uint8_t attribute =
            NameTableByte(0x2000 + (0x3C0 | (v & 0x0C00) | ((v >> 4) & 0x38) | ((v >> 2) & 7)));
        uint32_t palette = (attribute >> (((v >> 4) & 4) | (v & 2))) & 3;
        const uint8_t* pattern = Tile(state.backgroundPatternBase + 16u * number);
        Plot<Pixel, false>(destination, pattern[fineY], pattern[fineY + 8], colours + 4 * palette);
        IncrementCoarseX();
    }
    IncrementFineY();
}

// Passes over a backdrop fill: behind sprites, background, front sprites,
// then the left column; the order alone gives the priorities.
template <typename Pixel>
void DrawLine(const Pixel* colours) {
    Pixel* line = reinterpret_cast<Pixel*>(frameBuffer.linePointer);
    const Pixel backdrop = colours[0];
    std::fill(line, line + FRAME_WIDTH, backdrop);
    bool sprites = rendererSettings.showSpriteLayer && state.showSprites;
    if (sprites || state.showBackground) MapPatternWindows();
    if (sprites) DrawSprites(line, colours, behindSprites, behindCount);
    if (rendererSettings.showBackgroundLayer) {
        if (state.showBackground)
            DrawBackground(line, colours);
        else if (state.showSprites)
            IncrementFineY();
    }
    if (sprites) DrawSprites(line, colours, frontSprites, frontCount);
    if (!state.backgroundLeftColumn) std::fill(line + FRAME_MARGIN, line + 2 * FRAME_MARGIN, backdrop);
    frameBuffer.linePointer += frameBuffer.pitch;
}

void RenderLine16() { DrawLine<uint16_t>(paletteColours16); }
void RenderLine32() { DrawLine<uint32_t>(paletteColours32); }
void DrawNothing() {}

}  // namespace

void (*RenderLine)() = DrawNothing;

void EvaluateSprites(int line) {
    // Sprites start on line 1 at the earliest (Y = 0 covers lines 1-8), so
    // line 0 shows none: the lists of the previous frame's last line are
    // dropped, and the eight-sprite flag keeps its value.
    frontCount = behindCount = 0;
    if (line == 0) return;
    state.status &= static_cast<uint8_t>(~0x10);
    uint32_t height = state.tallSprites ? 16 : 8;
    for (int n = 63; n >= 0; --n) {
        uint32_t offset = 4u * static_cast<uint32_t>(n);
        uint32_t row = static_cast<uint32_t>(line - 1 - oam[offset]);  // wraps above the sprite
        if (row >= height) continue;
        SpriteEntry entry{static_cast<uint8_t>(offset), static_cast<uint8_t>(row)};
        // Each priority class counts on its own towards the eight-sprite flag.
        int count = (oam[offset + 2] & 0x20) ? (behindSprites[behindCount] = entry, ++behindCount)
                                             : (frontSprites[frontCount] = entry, ++frontCount);
        if (count >= 8) state.status |= 0x10;
        if (n == 0) {
            // Any opaque pixel in sprite 0's row is a hit, whatever else.
            MapPatternWindows();
            PatternBytes pattern = SpritePattern(0, row);
            if (pattern.lo | pattern.hi) state.spriteZeroPending = 1;
        }
    }
}

void SetUpRenderer(int bitsPerPixel) {
    RenderLine = bitsPerPixel == 16 ? RenderLine16 : bitsPerPixel == 32 ? RenderLine32 : DrawNothing;
    frameBuffer.bytesPerPixel = bitsPerPixel == 16 ? 2 : 4;
}

}  // namespace ppu
