#include "ppu/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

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

// The background's eight pixels of one tile row, two pixels per store. For
// each pattern byte a table spreads its bits into four bytes, one per pixel
// pair: byte j of PAIR_BITS_LO[lo] | PAIR_BITS_HI[hi] is the index of pixels
// 2j and 2j + 1 in a table of the 16 possible pairs of 2-bit values (left
// value in bits 3-2, right value in bits 1-0). Value 0 gives the backdrop,
// so this form draws opaque rows over nothing; it serves lines without
// behind sprites.
constexpr std::array<uint32_t, 256> MakePairBits(int shift) {
    std::array<uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int pixel = 0; pixel < 8; ++pixel)
            if (byte & (0x80 >> pixel)) {
                int pair = pixel / 2;
                int bit = (pixel % 2 == 0 ? 2 : 0) + shift;  // left pixel's value in bits 3-2
                table[byte] |= 1u << (8 * pair + bit);
            }
    return table;
}
constexpr std::array<uint32_t, 256> PAIR_BITS_LO = MakePairBits(0);
constexpr std::array<uint32_t, 256> PAIR_BITS_HI = MakePairBits(1);

template <typename Pixel>
struct PixelPairs {
    using Pair = std::conditional_t<sizeof(Pixel) == 2, uint32_t, uint64_t>;
    Pixel colours[16];    // background palette entries the table was built from
    Pair pairs[4][16];    // [palette][(left value << 2) | right value]
    bool built = false;
};
PixelPairs<uint16_t> pairs16;
PixelPairs<uint32_t> pairs32;

template <typename Pixel>
PixelPairs<Pixel>& Pairs() {
    if constexpr (sizeof(Pixel) == 2) return pairs16;
    else return pairs32;
}

// Rebuilt only when a background palette entry changed since the last line.
template <typename Pixel>
const PixelPairs<Pixel>& CurrentPairs(const Pixel* colours) {
    PixelPairs<Pixel>& cache = Pairs<Pixel>();
    if (cache.built && std::memcmp(cache.colours, colours, sizeof cache.colours) == 0) return cache;
    std::memcpy(cache.colours, colours, sizeof cache.colours);
    using Pair = typename PixelPairs<Pixel>::Pair;
    for (int palette = 0; palette < 4; ++palette) {
        Pixel four[4] = {colours[0], colours[4 * palette + 1], colours[4 * palette + 2], colours[4 * palette + 3]};
        for (int left = 0; left < 4; ++left)
            for (int right = 0; right < 4; ++right)
                cache.pairs[palette][left << 2 | right] =
                    static_cast<Pair>(four[left]) | static_cast<Pair>(four[right]) << (8 * sizeof(Pixel));
    }
    cache.built = true;
    return cache;
}

// Draws the 33 tiles of the line's background row and advances the scroll
// position as 33 coarse-X steps and one fine-Y step would. The tiles are
// walked as runs along one name table's row, up to column 31 and then on
// from column 0 of the horizontally neighbouring table. OPAQUE: every pixel
// is written (transparent ones with the backdrop); otherwise only non-zero
// values are drawn, over what the line already holds.
template <typename Pixel, bool OPAQUE>
void DrawBackground(Pixel* line, const Pixel* colours) {
    CopyHorizontalScroll();
    const uint32_t start = state.vramAddress;
    const uint32_t fineY = (start >> 12) & 7;
    const uint32_t coarseY = (start >> 5) & 31;
    // The attribute quadrant's vertical half: bit 2 of the palette shift.
    const uint32_t verticalShift = (coarseY & 2) << 1;
    const uint16_t* tableBase = NAME_TABLE_BASE[state.mirroring & 3];
    const uint32_t patternBase = state.backgroundPatternBase + fineY;
    const PixelPairs<Pixel>* pairs = OPAQUE ? &CurrentPairs(colours) : nullptr;
    Pixel* destination = line + FRAME_MARGIN - state.fineX;
    uint32_t tableSelect = (start >> 10) & 3;
    uint32_t column = start & 31;
    int tilesLeft = BACKGROUND_TILES_PER_LINE;
    while (tilesLeft > 0) {
        const uint8_t* table = &nameTableRam[tableBase[tableSelect]];
        const uint8_t* names = table + 32 * coarseY;
        const uint8_t* attributes = table + 0x3C0 + 8 * (coarseY >> 2);
        uint32_t end = std::min<uint32_t>(32, column + static_cast<uint32_t>(tilesLeft));
        tilesLeft -= static_cast<int>(end - column);
        for (; column < end; ++column, destination += 8) {
            uint32_t address = patternBase + 16u * names[column];
            const uint8_t* row = &chrMemory[address + patternWindows[address >> 10]];
            if constexpr (OPAQUE) {
                uint32_t indexes = PAIR_BITS_LO[row[0]] | PAIR_BITS_HI[row[8]];
                if (indexes == 0) {
                    // A blank row (sky, empty screen areas) is all backdrop.
                    for (int pair = 0; pair < 4; ++pair)
                        std::memcpy(destination + 2 * pair, &pairs->pairs[0][0], sizeof pairs->pairs[0][0]);
                    continue;
                }
                uint32_t palette = (attributes[column >> 2] >> (verticalShift | (column & 2))) & 3;
                const auto* pairTable = pairs->pairs[palette];
                for (int pair = 0; pair < 4; ++pair) {
                    auto twoPixels = pairTable[(indexes >> (8 * pair)) & 0xFF];
                    std::memcpy(destination + 2 * pair, &twoPixels, sizeof twoPixels);
                }
            } else {
                uint32_t palette = (attributes[column >> 2] >> (verticalShift | (column & 2))) & 3;
                Plot<Pixel, false>(destination, row[0], row[8], colours + 4 * palette);
            }
        }
        // Past column 31 the address goes on at column 0 of the next table.
        if (column == 32) {
            tableSelect ^= 1;
            column = 0;
        }
    }
    state.vramAddress = static_cast<uint16_t>((start & ~0x0C1Fu) | (tableSelect << 10) | column);
    IncrementFineY();
}

// Passes over a backdrop fill: behind sprites, background, front sprites,
// then the left column; the order alone gives the priorities. Without
// behind sprites the background pass itself lays down the backdrop, and only
// the margins it leaves need filling.
template <typename Pixel>
void DrawLine(const Pixel* colours) {
    Pixel* line = reinterpret_cast<Pixel*>(frameBuffer.linePointer);
    const Pixel backdrop = colours[0];
    bool sprites = rendererSettings.showSpriteLayer && state.showSprites;
    bool background = rendererSettings.showBackgroundLayer && state.showBackground;
    if (sprites || background) MapPatternWindows();
    if (background && !(sprites && behindCount > 0)) {
        std::fill(line, line + FRAME_MARGIN, backdrop);
        std::fill(line + FRAME_WIDTH - FRAME_MARGIN, line + FRAME_WIDTH, backdrop);
        DrawBackground<Pixel, true>(line, colours);
    } else {
        std::fill(line, line + FRAME_WIDTH, backdrop);
        if (sprites) DrawSprites(line, colours, behindSprites, behindCount);
        if (background)
            DrawBackground<Pixel, false>(line, colours);
        else if (rendererSettings.showBackgroundLayer && state.showSprites)
            IncrementFineY();
    }
    if (sprites) DrawSprites(line, colours, frontSprites, frontCount);
    if (!state.backgroundLeftColumn) std::fill(line + FRAME_MARGIN, line + 2 * FRAME_MARGIN, backdrop);
    frameBuffer.linePointer += frameBuffer.pitch;
}

void RenderLine16() { DrawLine<uint16_t>(paletteColours16); }
void RenderLine32() { DrawLine<uint32_t>(paletteColours32); }
void DrawNothing() {}

// Which sprites cover each line, in descending sprite number, derived from
// sprite memory and the sprite height. Games change sprite memory about once
// a frame, so the index is rebuilt only when sprite memory or the height
// differs from the copy it was built from (compared at each line), and then
// only for the lines from the current one on.
struct LineSprites {
    uint8_t oamCopy[256];
    uint8_t tall;
    int firstLine = FRAME_HEIGHT;  // lines before this one are not indexed
    uint8_t count[FRAME_HEIGHT];
    uint8_t numbers[FRAME_HEIGHT][64];
};
LineSprites lineSprites;

const LineSprites& SpritesByLine(int line) {
    LineSprites& index = lineSprites;
    bool tall = state.tallSprites != 0;
    if (line >= index.firstLine && index.tall == tall && std::memcmp(index.oamCopy, oam, sizeof oam) == 0)
        return index;
    std::memcpy(index.oamCopy, oam, sizeof oam);
    index.tall = tall;
    index.firstLine = line;
    std::fill(index.count + line, index.count + FRAME_HEIGHT, 0);
    int height = tall ? 16 : 8;
    for (int n = 63; n >= 0; --n) {
        // A sprite at Y covers lines Y + 1 to Y + height.
        int first = std::max(oam[4 * n] + 1, line);
        int last = std::min(oam[4 * n] + height, FRAME_HEIGHT - 1);
        for (int covered = first; covered <= last; ++covered)
            index.numbers[covered][index.count[covered]++] = static_cast<uint8_t>(n);
    }
    return index;
}

}  // namespace

void (*RenderLine)() = DrawNothing;

void EvaluateSprites(int line) {
    // Sprites start on line 1 at the earliest (Y = 0 covers lines 1-8), so
    // line 0 shows none: the lists of the previous frame's last line are
    // dropped, and the eight-sprite flag keeps its value.
    frontCount = behindCount = 0;
    if (line == 0) return;
    state.status &= static_cast<uint8_t>(~0x10);
    const LineSprites& lines = SpritesByLine(line);
    for (int i = 0; i < lines.count[line]; ++i) {
        uint32_t n = lines.numbers[line][i];
        uint32_t offset = 4 * n;
        uint32_t row = static_cast<uint32_t>(line - 1 - oam[offset]);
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
