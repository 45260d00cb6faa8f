#include "ppu/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "core/vector_width.h"
#include "ppu/caches.h"
#include "ppu/registers.h"

#if WIDE_VECTORS_POSSIBLE
#include <immintrin.h>
#endif

namespace ppu {

FrameBuffer frameBuffer;
RendererSettings rendererSettings;
SpriteEntry frontSprites[64];
SpriteEntry behindSprites[64];
int frontCount;
int behindCount;
void (*FetchBackgroundRow)(FetchedRow& row) = nullptr;

namespace {

// Whether two blocks of BYTES bytes (a multiple of 8) are equal: one pass
// without early exit over 8-byte words, which the compiler turns into a few
// vector operations (a library memcmp call costs more for such short blocks).
template <size_t BYTES>
inline bool SameBytes(const void* a, const void* b) {
    static_assert(BYTES % 8 == 0);
    uint64_t difference = 0;
    for (size_t i = 0; i < BYTES; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, static_cast<const uint8_t*>(a) + i, 8);
        std::memcpy(&y, static_cast<const uint8_t*>(b) + i, 8);
        difference |= x ^ y;
    }
    return difference == 0;
}

// The mapper's pattern mapping adds one offset per window of at least 1 KB,
// and every mapper derives it from chrBankOffsets alone. The offsets of the
// eight 1 KB windows are therefore looked up again only when the mapping or
// chrBankOffsets changed since the last line.
struct PatternWindows {
    uint32_t (*map)(uint32_t) = nullptr;
    int32_t bankOffsets[16];
    int32_t offsets[8];
    uint32_t generation = 0;  // counts the remappings, for the tables derived from the offsets
};
PatternWindows patternWindows;

[[gnu::noinline]] void RemapPatternWindows() {
    PatternWindows& windows = patternWindows;
    ++windows.generation;
    windows.map = MapChrAddress;
    std::memcpy(windows.bankOffsets, chrBankOffsets, sizeof chrBankOffsets);
    for (uint32_t window = 0; window < 8; ++window)
        windows.offsets[window] = static_cast<int32_t>(MapChrAddress(window << 10) - (window << 10));
}

inline void MapPatternWindows() {
    if (patternWindows.map != MapChrAddress ||
        !SameBytes<sizeof chrBankOffsets>(patternWindows.bankOffsets, chrBankOffsets))
        RemapPatternWindows();
}

// The 16 bytes of the tile whose pattern starts at `address` ($0000-$1FFF).
inline const uint8_t* Tile(uint32_t address) { return &chrMemory[address + patternWindows.offsets[address >> 10]]; }

// Where each of the 256 background tiles starts in chrMemory, for the
// background pattern base and the pattern windows; rebuilt when either
// changes, so that a name-table byte reaches its pattern in one look-up.
struct BackgroundTiles {
    uint32_t base = ~0u;
    uint32_t generation = 0;  // of the pattern windows it was built from
    size_t tiles[256];        // pointer-sized, so that tile + 8 folds into the load's address
};
BackgroundTiles backgroundTiles;

[[gnu::noinline]] void RebuildBackgroundTiles(uint32_t base) {
    BackgroundTiles& table = backgroundTiles;
    table.base = base;
    table.generation = patternWindows.generation;
    const int32_t* offsets = &patternWindows.offsets[base >> 10];
    for (uint32_t tile = 0; tile < 256; ++tile)
        table.tiles[tile] = base + 16 * tile + static_cast<uint32_t>(offsets[tile >> 6]);
}

inline const size_t* BackgroundTileTable() {
    uint32_t base = state.backgroundPatternBase & 0x1000u;
    if (backgroundTiles.base != base || backgroundTiles.generation != patternWindows.generation)
        RebuildBackgroundTiles(base);
    return backgroundTiles.tiles;
}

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

// A pixel is a palette entry (0-31), painted into the frame buffer later
// with the colours the line had (PaintLines). Pixels are drawn four at a
// time. For each palette a table holds the 256 possible runs of four pixels
// (their 2-bit values in bits 7-6 for the leftmost down to 1-0 for the
// rightmost; value 0 gives the backdrop). For
// each pattern byte a table gives the byte offsets of the left and right
// runs in a palette's table (bits 0-15 and 16-31) as far as that byte's bits
// go; the high byte's bits count twice. The offsets of the two bytes add up
// without carries, their bits being disjoint. A run is either stored whole
// (the background over nothing) or through a mask of its pixels of non-zero
// value (the background over behind sprites, and sprites).
using Pixel = uint8_t;
using Quad = std::array<Pixel, 4>;

template <size_t QUAD_BYTES, int SHIFT>
constexpr std::array<uint32_t, 256> MakeQuadOffsets() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t left = 0;
        uint32_t right = 0;
        for (uint32_t pixel = 0; pixel < 4; ++pixel) {
            if (byte & (0x80u >> pixel)) left |= 1u << (2 * (3 - pixel) + SHIFT);
            if (byte & (0x08u >> pixel)) right |= 1u << (2 * (3 - pixel) + SHIFT);
        }
        table[byte] = static_cast<uint32_t>(left * QUAD_BYTES | (right * QUAD_BYTES) << 16);
    }
    return table;
}
constexpr std::array<uint32_t, 256> QUAD_OFFSETS_LO = MakeQuadOffsets<sizeof(Quad), 0>();
constexpr std::array<uint32_t, 256> QUAD_OFFSETS_HI = MakeQuadOffsets<sizeof(Quad), 1>();

// [palette][four 2-bit values]: palettes 0-3 of the background, 4-7 of the
// sprites (whose value 0, being transparent, is never stored).
struct PaletteQuads {
    alignas(16) Quad quads[8][256];
};

// The palette entries of the runs: palette p's value v is entry 4p + v,
// and the background's value 0 is entry 0, the backdrop (the sprites' value
// 0 is never stored). Lines are drawn as entries, which do not depend on
// the colours, so this one table serves every line.
constexpr PaletteQuads MakeEntryQuads() {
    PaletteQuads table{};
    for (uint32_t palette = 0; palette < 8; ++palette)
        for (uint32_t values = 0; values < 256; ++values)
            for (uint32_t pixel = 0; pixel < 4; ++pixel) {
                const uint32_t value = (values >> (6 - 2 * pixel)) & 3;
                table.quads[palette][values][pixel] =
                    static_cast<uint8_t>(value == 0 && palette < 4 ? 0 : 4 * palette + value);
            }
    return table;
}
constexpr PaletteQuads ENTRY_QUADS = MakeEntryQuads();

// For the same runs of four 2-bit values, all ones in the pixels whose value
// is not 0: where a run drawn over other pixels replaces them.
constexpr std::array<Quad, 256> MakeOpaqueMasks() {
    std::array<Quad, 256> masks{};
    for (uint32_t values = 0; values < 256; ++values)
        for (uint32_t pixel = 0; pixel < 4; ++pixel)
            masks[values][pixel] = ((values >> (6 - 2 * pixel)) & 3) ? static_cast<Pixel>(~Pixel{0}) : Pixel{0};
    return masks;
}
constexpr std::array<Quad, 256> OPAQUE_MASKS = MakeOpaqueMasks();

// Four tile rows of 8 pixels as one host word of 32 bytes; in the baseline
// forms two 16-byte words, which stay in registers where a 32-byte vector
// would be kept in memory.
using Vector128 = uint64_t __attribute__((vector_size(16)));
using Vector256 = uint64_t __attribute__((vector_size(32)));
struct Vector128Pair {
    Vector128 low, high;
};
template <bool WIDE>
using FourRows = std::conditional_t<WIDE, Vector256, Vector128Pair>;
// `rows` made of the tile row `row` four times over.
template <typename Rows>
inline void RepeatRow(Rows& rows, uint64_t row) {
    if constexpr (std::is_same_v<Rows, Vector128Pair>) rows = {Vector128{} + row, Vector128{} + row};
    else rows = Rows{} + row;
}

// Four pixels of a run over what `destination` holds, transparent where the
// value is 0. `offset` is the run's byte offset into a palette's table and
// into the masks alike.
inline void BlendQuad(Pixel* destination, const uint8_t* paletteQuads, uint32_t offset) {
    uint32_t under, run, mask;
    std::memcpy(&under, destination, sizeof under);
    std::memcpy(&run, paletteQuads + offset, sizeof run);
    std::memcpy(&mask, reinterpret_cast<const uint8_t*>(OPAQUE_MASKS.data()) + offset, sizeof mask);
    under = (under & ~mask) | (run & mask);
    std::memcpy(destination, &under, sizeof under);
}

// A pattern byte with its bits in the opposite order, for sprites flipped
// horizontally.
constexpr std::array<uint8_t, 256> MakeReversed() {
    std::array<uint8_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (uint32_t bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit)) table[byte] = static_cast<uint8_t>(table[byte] | (0x80u >> bit));
    return table;
}
constexpr std::array<uint8_t, 256> REVERSED = MakeReversed();

// The sprites of a list in its order over the line: each row as two runs of
// four pixels through the masks of its opaque pixels.
void DrawSprites(Pixel* line, const SpriteEntry* list, int count) {
    if (rendererSettings.spriteLimit) count = std::min(count, 8);
    for (int i = 0; i < count; ++i) {
        uint32_t offset = list[i].offset;
        PatternBytes pattern = SpritePattern(offset, list[i].row);
        if ((pattern.lo | pattern.hi) == 0) continue;  // a blank row
        uint8_t attributes = oam[offset + 2];
        if (attributes & 0x40) pattern = {REVERSED[pattern.lo], REVERSED[pattern.hi]};
        uint32_t offsets = QUAD_OFFSETS_LO[pattern.lo] + QUAD_OFFSETS_HI[pattern.hi];
        Pixel* destination = line + oam[offset + 3] + FRAME_MARGIN;
        const auto* paletteQuads = reinterpret_cast<const uint8_t*>(ENTRY_QUADS.quads[4 + (attributes & 3)]);
        BlendQuad(destination, paletteQuads, offsets & 0xFFFF);
        BlendQuad(destination + 4, paletteQuads, offsets >> 16);
    }
}

// One tile row of 8 pixels: the tile's pattern bytes at `tile` and `tile` + 8
// of `rows` (chrMemory from the line's fine Y), the entries from its
// palette's table. OPAQUE: every pixel is stored (value 0 as the backdrop);
// otherwise only those of non-zero value, over what the line holds.
// TileRowPixels gives the 8 pixels of such a row as one word, for stores
// of a whole row, which a later read of the row can take back at once.
inline uint64_t TileRowPixels(const uint8_t* rows, size_t tile, const uint8_t* paletteQuads) {
    const uint32_t offsets = QUAD_OFFSETS_LO[rows[tile]] + QUAD_OFFSETS_HI[rows[tile + 8]];
    uint32_t left, right;
    std::memcpy(&left, paletteQuads + (offsets & 0xFFFF), sizeof left);
    std::memcpy(&right, paletteQuads + (offsets >> 16), sizeof right);
    return left | uint64_t{right} << 32;
}
template <bool OPAQUE>
inline void DrawTileRow(Pixel* destination, const uint8_t* rows, size_t tile, const uint8_t* paletteQuads) {
    if constexpr (OPAQUE) {
        const uint64_t row = TileRowPixels(rows, tile, paletteQuads);
        std::memcpy(destination, &row, sizeof row);
        return;
    }
    const uint32_t offsets = QUAD_OFFSETS_LO[rows[tile]] + QUAD_OFFSETS_HI[rows[tile + 8]];
    if (offsets != 0) {  // else a blank row
        BlendQuad(destination, paletteQuads, offsets & 0xFFFF);
        BlendQuad(destination + 4, paletteQuads, offsets >> 16);
    }
}

// For each attribute byte, in the upper (0) and lower (1) half of its
// quadrants: the byte offsets, from the first palette's table, of the
// tables of its left two columns (bits 0-15) and its right two (bits
// 16-31). Columns 4g and 4g + 1 take the palette in the byte's low two bits
// (after the shift for the lower half), 4g + 2 and 4g + 3 the next two.
constexpr uint32_t TABLE_BYTES = 256 * sizeof(Quad);  // one palette's runs
constexpr std::array<std::array<uint32_t, 256>, 2> MakeAttributePalettes() {
    std::array<std::array<uint32_t, 256>, 2> offsets{};
    for (uint32_t half = 0; half < 2; ++half)
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t palettes = byte >> (4 * half);
            offsets[half][byte] = (palettes & 3) * TABLE_BYTES | ((palettes >> 2) & 3) * TABLE_BYTES << 16;
        }
    return offsets;
}
constexpr std::array<std::array<uint32_t, 256>, 2> ATTRIBUTE_PALETTES = MakeAttributePalettes();

// Draws the columns `first` to `end` - 1 of a background row (names and
// attribute bytes side by side, as DrawBackground puts them) from
// `destination` on.
template <bool OPAQUE, bool WIDE>
inline void DrawColumns(Pixel* destination, const uint8_t* names, const uint8_t* attributes, const uint32_t* palettes,
                        const uint8_t* rows, const size_t* tiles, const uint8_t* paletteQuads, uint32_t first,
                        uint32_t end) {
    // Columns are drawn in groups of the four under one attribute byte,
    // column by column where the run starts or stops inside a group.
    auto partial = [&](uint32_t column, uint32_t stop) {
        uint32_t pair = palettes[attributes[column >> 2]];
        for (; column < stop; ++column, destination += 8)
            DrawTileRow<OPAQUE>(destination, rows, tiles[names[column]],
                                paletteQuads + ((column & 2) ? pair >> 16 : pair & 0xFFFF));
    };
    uint32_t column = first;
    if (column & 3) {
        partial(column, (column | 3) + 1);
        column = (column | 3) + 1;
    }
    // Where every pixel is stored, a group whose four columns show the tile
    // and palette of the column just drawn (a blank stretch, sky, a wall)
    // repeats that column's 8 pixels. `repeated` holds such a group's names
    // (never matched before a group was drawn), `repeatedPair` its palettes.
    uint64_t repeated = ~uint64_t{0};
    uint32_t repeatedPair = 0;
    for (; column + 4 <= end; column += 4, destination += 32) {
        uint32_t pair = palettes[attributes[column >> 2]];
        const uint8_t* group = names + column;
        if constexpr (OPAQUE) {
            uint32_t four;
            std::memcpy(&four, group, sizeof four);
            if (four == repeated && pair == repeatedPair) {
                uint64_t row;
                std::memcpy(&row, destination - 8, sizeof row);
                FourRows<WIDE> rows4;
                RepeatRow(rows4, row);
                std::memcpy(destination, &rows4, sizeof rows4);
                continue;
            }
            repeated = group[3] * 0x01010101u;
            repeatedPair = (pair >> 16) * 0x10001u;
        }
        const uint8_t* left = paletteQuads + (pair & 0xFFFF);
        const uint8_t* right = paletteQuads + (pair >> 16);
        DrawTileRow<OPAQUE>(destination, rows, tiles[group[0]], left);
        DrawTileRow<OPAQUE>(destination + 8, rows, tiles[group[1]], left);
        DrawTileRow<OPAQUE>(destination + 16, rows, tiles[group[2]], right);
        DrawTileRow<OPAQUE>(destination + 24, rows, tiles[group[3]], right);
    }
    if (column < end) partial(column, end);
}

// Whether a line shows one tile in one palette across the whole row of the
// current name table and of its neighbour (wider than the 33 columns shown,
// and cheaper to test): every name of both rows the same, and the attribute
// bytes of both, in the fields of the row's half `half`, naming one palette
// for left and right columns alike.
inline bool UniformRows(const uint8_t* currentRow, const uint8_t* neighbourRow, const uint8_t* currentAttributes,
                        const uint8_t* neighbourAttributes, uint32_t half) {
    constexpr uint64_t EACH_BYTE = 0x0101010101010101u;
    const uint64_t name = currentRow[0] * EACH_BYTE;
    uint64_t difference = 0;
    for (int i = 0; i < 32; i += 8) {
        uint64_t here, there;
        std::memcpy(&here, currentRow + i, sizeof here);
        std::memcpy(&there, neighbourRow + i, sizeof there);
        difference |= (here ^ name) | (there ^ name);
    }
    uint64_t here, there;
    std::memcpy(&here, currentAttributes, sizeof here);
    std::memcpy(&there, neighbourAttributes, sizeof there);
    const uint64_t field = ((currentAttributes[0] >> (4 * half)) & 0x0F) * EACH_BYTE;
    difference |= (((here >> (4 * half)) ^ field) | ((there >> (4 * half)) ^ field)) & (0x0F * EACH_BYTE);
    difference |= (field & 3) ^ ((field >> 2) & 3);  // left and right columns alike
    return difference == 0;
}

// UniformRows of the last row looked at, with what it depends on: the
// row's place (coarse Y, table, mirroring) and the name tables' writes. The
// eight lines of a tile row ask the same question.
struct UniformRowsAnswer {
    uint32_t place = ~0u;
    uint32_t generation = 0;
    bool uniform = false;
};
UniformRowsAnswer lastUniformRows;

// Draws the 33 tiles of the line's background row and advances the scroll
// position as 33 coarse-X steps and one fine-Y step would. The row of the
// current name table and the same row of its horizontal neighbour are put
// side by side (names and attribute bytes), so that the tiles, from the
// current column on, are one run of columns. OPAQUE: every pixel is written
// (transparent ones with the backdrop); otherwise only non-zero values are
// drawn, over what the line already holds.
template <bool OPAQUE, bool WIDE>
void DrawBackground(Pixel* line) {
    CopyHorizontalScroll();
    const uint32_t start = state.vramAddress;
    const uint32_t fineY = (start >> 12) & 7;
    const uint32_t coarseY = (start >> 5) & 31;
    const uint32_t tableSelect = (start >> 10) & 3;
    const uint32_t mirroring = state.mirroring;
    const uint8_t* current = &nameTableRam[NameTableBase(mirroring, tableSelect)];
    const uint8_t* currentRow = current + 32 * coarseY;
    const uint8_t* currentAttributes = current + 0x3C0 + 8 * (coarseY >> 2);
    // The neighbour's row and attribute bytes, looked up only where needed:
    // a tile row of one tile, once found, needs neither.
    const uint8_t* neighbour = &nameTableRam[NameTableBase(mirroring, tableSelect ^ 1)];
    auto neighbourRow = [&] { return neighbour + 32 * coarseY; };
    auto neighbourAttributes = [&] { return neighbour + 0x3C0 + 8 * (coarseY >> 2); };
    const uint32_t* palettes = ATTRIBUTE_PALETTES[(coarseY >> 1) & 1].data();
    const auto* paletteQuads = reinterpret_cast<const uint8_t*>(ENTRY_QUADS.quads);
    const size_t* tiles = BackgroundTileTable();
    const uint8_t* rows = chrMemory + fineY;
    Pixel* destination = line + FRAME_MARGIN - state.fineX;
    const uint32_t first = start & 31;
    const uint32_t end = first + BACKGROUND_TILES_PER_LINE;
    bool uniform = false;
    if constexpr (OPAQUE) {
        const uint32_t place = (start >> 5 & 0x7F) | NameTablePages(mirroring) << 7;
        UniformRowsAnswer& answer = lastUniformRows;
        if (answer.place != place || answer.generation != nameTableGeneration)
            answer = {place, nameTableGeneration,
                      UniformRows(currentRow, neighbourRow(), currentAttributes, neighbourAttributes(),
                                  (coarseY >> 1) & 1)};
        uniform = answer.uniform;
    }
    if (uniform) {
        // One tile row repeated over the line.
        const uint64_t row =
            TileRowPixels(rows, tiles[currentRow[0]], paletteQuads + (palettes[currentAttributes[0]] & 0xFFFF));
        std::memcpy(destination, &row, sizeof row);
        FourRows<WIDE> rows4;
        RepeatRow(rows4, row);
        static_assert((BACKGROUND_TILES_PER_LINE - 1) % 4 == 0);
#pragma GCC unroll 8
        for (uint32_t column = 1; column < BACKGROUND_TILES_PER_LINE; column += 4)
            std::memcpy(destination + 8 * column, &rows4, sizeof rows4);
    } else {
        uint8_t names[64];
        uint8_t attributes[16];
        std::memcpy(names, currentRow, 32);
        std::memcpy(names + 32, neighbourRow(), 32);
        std::memcpy(attributes, currentAttributes, 8);
        std::memcpy(attributes + 8, neighbourAttributes(), 8);
        DrawColumns<OPAQUE, WIDE>(destination, names, attributes, palettes, rows, tiles, paletteQuads, first, end);
    }
    // Past column 31 the address goes on at column 0 of the next table, once
    // or, from column 31, twice.
    const uint32_t tablesCrossed = end >> 5;
    state.vramAddress =
        static_cast<uint16_t>((start & ~0x0C1Fu) | ((tableSelect ^ (tablesCrossed & 1)) << 10) | (end & 31));
    IncrementFineY();
}

// DrawBackground for a board that fetches the background itself
// (FetchBackgroundRow): the row it fetched, drawn tile by tile, and the
// scroll position moved on as DrawBackground moves it. Out of line, so that
// the other boards' line operations stay as they are.
template <bool OPAQUE>
[[gnu::noinline]] void DrawFetchedBackground(Pixel* line) {
    CopyHorizontalScroll();
    const uint32_t start = state.vramAddress;
    FetchedRow row;
    FetchBackgroundRow(row);
    const auto* paletteQuads = reinterpret_cast<const uint8_t*>(ENTRY_QUADS.quads);
    Pixel* destination = line + FRAME_MARGIN - state.fineX;
    for (int i = 0; i < BACKGROUND_TILES_PER_LINE; ++i, destination += 8) {
        const uint8_t pattern[9] = {row.low[i], 0, 0, 0, 0, 0, 0, 0, row.high[i]};
        DrawTileRow<OPAQUE>(destination, pattern, 0, paletteQuads + (row.palette[i] & 3u) * TABLE_BYTES);
    }
    const uint32_t end = (start & 31) + BACKGROUND_TILES_PER_LINE;
    const uint32_t tableSelect = (start >> 10) & 3;
    state.vramAddress =
        static_cast<uint16_t>((start & ~0x0C1Fu) | ((tableSelect ^ ((end >> 5) & 1)) << 10) | (end & 31));
    IncrementFineY();
}

// Sets `count` pixels (a multiple of 8) to `entry`: 32 at a time, then 8 at
// a time (a library or string fill costs more for such short runs).
template <bool WIDE>
inline void FillPixels(Pixel* destination, int count, Pixel entry) {
    const uint64_t row = entry * 0x0101010101010101u;
    FourRows<WIDE> rows4;
    RepeatRow(rows4, row);
    int i = 0;
#pragma GCC unroll 9
    for (; i + 32 <= count; i += 32) std::memcpy(destination + i, &rows4, sizeof rows4);
#pragma GCC unroll 4
    for (; i < count; i += 8) std::memcpy(destination + i, &row, sizeof row);
}

// The lines drawn and not yet painted: each line's palette entries, where
// its pixels go, and the colours its entries had when it was drawn. Lines
// that share their colours share one set.
struct LineColours {
    uint32_t colours32[32];
    uint16_t colours16[32];
};
struct OwedLines {
    alignas(32) uint8_t entries[FRAME_HEIGHT][FRAME_WIDTH];
    uint8_t* destinations[FRAME_HEIGHT];
    uint8_t colourSets[FRAME_HEIGHT];
    LineColours sets[FRAME_HEIGHT];
    int count = 0;
    int setCount = 0;
    uint32_t setGeneration = 0;  // paletteGeneration when the last set was taken
};
OwedLines owed;

// The next owed line: its entries, with its destination taken from the
// frame buffer, which moves on by one line. A full list is painted first.
inline int BeginOwedLine() {
    if (owed.count == FRAME_HEIGHT) PaintLines();
    const int line = owed.count++;
    owed.destinations[line] = frameBuffer.linePointer;
    frameBuffer.linePointer += frameBuffer.pitch;
    return line;
}

// The colours of owed line `line`: the palette entries' pixel values as they
// stand, with entry 0 as the line's backdrop.
[[gnu::noinline]] void TakeLineColours(int line, uint16_t backdrop16, uint32_t backdrop32) {
    LineColours taken;
    std::memcpy(taken.colours32, paletteColours32, sizeof taken.colours32);
    std::memcpy(taken.colours16, paletteColours16, sizeof taken.colours16);
    taken.colours32[0] = backdrop32;
    taken.colours16[0] = backdrop16;
    owed.setGeneration = paletteGeneration;
    if (owed.setCount == 0 || !SameBytes<sizeof taken>(&owed.sets[owed.setCount - 1], &taken))
        owed.sets[owed.setCount++] = taken;
    owed.colourSets[line] = static_cast<uint8_t>(owed.setCount - 1);
}

inline void NoteLineColours(int line, uint16_t backdrop16, uint32_t backdrop32) {
    if (owed.setCount > 0 && owed.setGeneration == paletteGeneration) {
        const LineColours& last = owed.sets[owed.setCount - 1];
        if (last.colours32[0] == backdrop32 && last.colours16[0] == backdrop16) {
            owed.colourSets[line] = static_cast<uint8_t>(owed.setCount - 1);
            return;
        }
    }
    TakeLineColours(line, backdrop16, backdrop32);
}

// The backdrop of a line that shows nothing else: taken from its byte while
// the pixel values wait for a line that draws more.
inline void NoteBackdropColours(int line) {
    if (paletteWritten & 1) {
        const uint8_t colour = paletteRam[0] & 0x3F;
        NoteLineColours(line, video::shownColours16[colour], video::shownColours32[colour]);
    } else {
        NoteLineColours(line, paletteColours16[0], paletteColours32[0]);
    }
}

// A line with background and sprites off: the backdrop all along, without
// the set-up of the layers (DrawLine would draw the same).
template <bool WIDE>
inline void DrawBackdropLine() {
    const int line = BeginOwedLine();
    NoteBackdropColours(line);
    FillPixels<WIDE>(owed.entries[line], FRAME_WIDTH, 0);
}

// Passes over a backdrop fill: behind sprites, background, front sprites,
// then the left column; the order alone gives the priorities. Without
// behind sprites the background pass itself lays down the backdrop, and only
// the margins it leaves need filling. WIDE: compiled for AVX2.
template <bool WIDE>
void DrawLine() {
    const int number = BeginOwedLine();
    Pixel* line = owed.entries[number];
    bool sprites = rendererSettings.showSpriteLayer && state.showSprites;
    bool background = rendererSettings.showBackgroundLayer && state.showBackground;
    constexpr Pixel backdrop = 0;
    if (sprites || background) {
        UpdatePaletteColours();
        MapPatternWindows();
        NoteLineColours(number, paletteColours16[0], paletteColours32[0]);
    } else {
        NoteBackdropColours(number);
    }
    if (background && !(sprites && behindCount > 0)) {
        FillPixels<WIDE>(line, FRAME_MARGIN, backdrop);
        FillPixels<WIDE>(line + FRAME_WIDTH - FRAME_MARGIN, FRAME_MARGIN, backdrop);
        if (FetchBackgroundRow)
            DrawFetchedBackground<true>(line);
        else
            DrawBackground<true, WIDE>(line);
    } else {
        FillPixels<WIDE>(line, FRAME_WIDTH, backdrop);
        if (sprites) DrawSprites(line, behindSprites, behindCount);
        if (background && FetchBackgroundRow)
            DrawFetchedBackground<false>(line);
        else if (background)
            DrawBackground<false, WIDE>(line);
        else if (rendererSettings.showBackgroundLayer && state.showSprites)
            IncrementFineY();
    }
    if (sprites && frontCount > 0) DrawSprites(line, frontSprites, frontCount);
    if (!state.backgroundLeftColumn) FillPixels<WIDE>(line + FRAME_MARGIN, FRAME_MARGIN, backdrop);
}

// Every line operation has everything it calls compiled into it; the lines
// with layers are drawn out of line, so that a backdrop line (games turn
// the picture off to write the palette or name tables) needs none of their
// set-up.
template <bool WIDE>
inline void RenderLineWith(void (*drawLayers)()) {
    if (state.showBackground | state.showSprites)
        drawLayers();
    else
        DrawBackdropLine<WIDE>();
}
[[gnu::flatten, gnu::noinline]] void DrawLineBaseline() { DrawLine<false>(); }
[[gnu::flatten]] void RenderLineBaseline() { RenderLineWith<false>(DrawLineBaseline); }
void DrawNothing() {}

// The same line operations compiled for AVX2, whose 32-byte registers halve
// the work of the per-line comparisons (pattern windows, sprite memory) and
// of the backdrop fills; everything they call is compiled into them.
#if WIDE_VECTORS_POSSIBLE
[[gnu::target("avx2"), gnu::flatten, gnu::noinline]] void DrawLineWide() { DrawLine<true>(); }
[[gnu::target("avx2"), gnu::flatten]] void RenderLineWide() { RenderLineWith<true>(DrawLineWide); }
#endif

// The sprite lists of every line, derived from sprite memory and the sprite
// height: each line's entries of both priority classes in descending sprite
// number with their counts, and sprite 0's row when it is on the line. Games change sprite memory about once a frame, so the index is
// rebuilt only when sprite memory or the height differs from the copy it was
// built from (compared at each line), and then only for the lines from the
// current one on.
constexpr uint8_t NO_SPRITE_ZERO = 0xFF;
struct LineSprites {
    uint8_t oamCopy[256];
    uint32_t generation = 0;  // oamGeneration when oamCopy was compared last
    uint8_t tall;
    int firstLine = FRAME_HEIGHT;  // lines before this one are not indexed
    uint8_t frontCount[FRAME_HEIGHT];
    uint8_t behindCount[FRAME_HEIGHT];
    uint8_t spriteZeroRow[FRAME_HEIGHT];  // NO_SPRITE_ZERO when sprite 0 is not on the line
    SpriteEntry front[FRAME_HEIGHT][64];
    SpriteEntry behind[FRAME_HEIGHT][64];
};
LineSprites lineSprites;

[[gnu::noinline]] void IndexSprites(int line, bool tall) {
    LineSprites& index = lineSprites;
    std::memcpy(index.oamCopy, oam, sizeof oam);
    index.tall = tall;
    index.firstLine = line;
    std::fill(index.frontCount + line, index.frontCount + FRAME_HEIGHT, 0);
    std::fill(index.behindCount + line, index.behindCount + FRAME_HEIGHT, 0);
    std::fill(index.spriteZeroRow + line, index.spriteZeroRow + FRAME_HEIGHT, NO_SPRITE_ZERO);
    int height = tall ? 16 : 8;
    for (int n = 63; n >= 0; --n) {
        // A sprite at Y covers lines Y + 1 to Y + height.
        int y = oam[4 * n];
        bool behind = oam[4 * n + 2] & 0x20;
        uint8_t* counts = behind ? index.behindCount : index.frontCount;
        SpriteEntry(*lists)[64] = behind ? index.behind : index.front;
        int first = std::max(y + 1, line);
        int last = std::min(y + height, FRAME_HEIGHT - 1);
        for (int covered = first; covered <= last; ++covered)
            lists[covered][counts[covered]++] = {static_cast<uint8_t>(4 * n), static_cast<uint8_t>(covered - 1 - y)};
        if (n == 0)
            for (int covered = first; covered <= last; ++covered)
                index.spriteZeroRow[covered] = static_cast<uint8_t>(covered - 1 - y);
    }
}

// Copies `count` entries: up to eight as one block of 16 bytes (both arrays
// hold 64, and entries past the count mean nothing), the rest when there
// are more.
inline void CopyEntries(SpriteEntry* destination, const SpriteEntry* source, int count) {
    static_assert(sizeof(SpriteEntry) == 2);
    if (count == 0) return;
    std::memcpy(destination, source, 8 * sizeof(SpriteEntry));
    if (count > 8) std::memcpy(destination + 8, source + 8, (count - 8) * sizeof(SpriteEntry));
}

// The lists, indexed again from `line` on when sprite memory (compared only
// after a write was counted) or the sprite height changed, or an earlier
// line is asked for.
inline const LineSprites& SpritesByLine(int line) {
    LineSprites& index = lineSprites;
    bool tall = state.tallSprites != 0;
    bool oamChanged = false;
    if (index.generation != oamGeneration) {
        index.generation = oamGeneration;
        oamChanged = !SameBytes<sizeof oam>(index.oamCopy, oam);
    }
    if (line < index.firstLine || index.tall != tall || oamChanged) IndexSprites(line, tall);
    return index;
}

}  // namespace

void (*RenderLine)() = DrawNothing;

namespace {

inline void Evaluate(int line) {
    // Sprites start on line 1 at the earliest (Y = 0 covers lines 1-8), so
    // line 0 shows none: the lists of the previous frame's last line are
    // dropped, and the eight-sprite flag keeps its value.
    frontCount = behindCount = 0;
    if (line == 0) return;
    state.status &= static_cast<uint8_t>(~STATUS_EIGHT_SPRITES);
    const LineSprites& index = SpritesByLine(line);
    frontCount = index.frontCount[line];
    behindCount = index.behindCount[line];
    CopyEntries(frontSprites, index.front[line], frontCount);
    CopyEntries(behindSprites, index.behind[line], behindCount);
    // Each priority class counts on its own towards the eight-sprite flag.
    if (frontCount >= 8 || behindCount >= 8) state.status |= STATUS_EIGHT_SPRITES;
    if (index.spriteZeroRow[line] != NO_SPRITE_ZERO) {
        // Any opaque pixel in sprite 0's row is a hit, whatever else.
        MapPatternWindows();
        PatternBytes pattern = SpritePattern(0, index.spriteZeroRow[line]);
        if (pattern.lo | pattern.hi) state.spriteZeroPending = 1;
    }
}

[[gnu::flatten]] void EvaluateBaseline(int line) { Evaluate(line); }
#if WIDE_VECTORS_POSSIBLE
[[gnu::target("avx2"), gnu::flatten]] void EvaluateWide(int line) { Evaluate(line); }
#endif

}  // namespace

void (*evaluateForm)(int line) = EvaluateBaseline;

void SetUpRenderer(int bitsPerPixel) {
    const bool drawing = bitsPerPixel == 16 || bitsPerPixel == 32;
    RenderLine = drawing ? RenderLineBaseline : DrawNothing;
    evaluateForm = EvaluateBaseline;
#if WIDE_VECTORS_POSSIBLE
    if (host::UseWideVectors()) {
        RenderLine = drawing ? RenderLineWide : DrawNothing;
        evaluateForm = EvaluateWide;
    }
#endif
    frameBuffer.bytesPerPixel = bitsPerPixel == 16 ? 2 : 4;
    BeginPicture();  // lines owed to the display before are not painted at the new depth
}

void BeginPicture() { owed.count = owed.setCount = 0; }

namespace {

// The pixel values of `count` entries from `first` on.
template <typename Value>
void PaintPixels(uint8_t* destination, const uint8_t* entries, const Value* colours, int first, int count) {
    for (int x = first; x < first + count; ++x)
        std::memcpy(destination + sizeof(Value) * x, &colours[entries[x] & 31], sizeof(Value));
}

void PaintLine16(uint8_t* destination, const uint8_t* entries, const LineColours& set) {
    PaintPixels(destination, entries, set.colours16, 0, FRAME_WIDTH);
}
void PaintLine32(uint8_t* destination, const uint8_t* entries, const LineColours& set) {
    PaintPixels(destination, entries, set.colours32, 0, FRAME_WIDTH);
}

#if WIDE_VECTORS_POSSIBLE
// 32 pixels at a time: the low and the high bytes of the 32 colours are each
// two tables of 16 bytes, looked up by the entries' low four bits and chosen
// between by bit 4, then interleaved into pixels.
[[gnu::target("avx2")]] void PaintLine16Wide(uint8_t* destination, const uint8_t* entries, const LineColours& set) {
    alignas(32) uint8_t bytes[2][32];  // [low, high][entry]
    for (int entry = 0; entry < 32; ++entry) {
        bytes[0][entry] = static_cast<uint8_t>(set.colours16[entry]);
        bytes[1][entry] = static_cast<uint8_t>(set.colours16[entry] >> 8);
    }
    __m256i tables[2][2];  // [low, high][entries 0-15, 16-31], in both halves of the vector
    for (int byte = 0; byte < 2; ++byte)
        for (int half = 0; half < 2; ++half)
            tables[byte][half] =
                _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(&bytes[byte][16 * half])));
    constexpr int WHOLE = FRAME_WIDTH / 32 * 32;
    for (int x = 0; x < WHOLE; x += 32) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + x));
        const __m256i bit4 = _mm256_slli_epi16(index, 3);  // each byte's bit 4 to its bit 7
        const __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[0][0], index),
                                               _mm256_shuffle_epi8(tables[0][1], index), bit4);
        const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[1][0], index),
                                                _mm256_shuffle_epi8(tables[1][1], index), bit4);
        const __m256i first = _mm256_unpacklo_epi8(low, high);  // pixels 0-7 and 16-23
        const __m256i second = _mm256_unpackhi_epi8(low, high);  // pixels 8-15 and 24-31
        auto* out = reinterpret_cast<__m256i*>(destination + 2 * x);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(first, second, 0x31));
    }
    PaintPixels(destination, entries, set.colours16, WHOLE, FRAME_WIDTH - WHOLE);
}

// Each 32-bit lane of `a` or `b` as the sign of the same lane of `by` says.
[[gnu::target("avx2")]] inline __m256i Pick(__m256i a, __m256i b, __m256i by) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(by)));
}

// 8 pixels at a time: the 32 colours are four vectors of 8, looked up by
// the entries' low three bits and chosen between by bits 3 and 4.
[[gnu::target("avx2")]] void PaintLine32Wide(uint8_t* destination, const uint8_t* entries, const LineColours& set) {
    __m256i quarters[4];
    for (int i = 0; i < 4; ++i)
        quarters[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&set.colours32[8 * i]));
    static_assert(FRAME_WIDTH % 8 == 0);
    for (int x = 0; x < FRAME_WIDTH; x += 8) {
        const __m256i index =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entries + x)));
        const __m256i bit3 = _mm256_slli_epi32(index, 28);
        const __m256i low = Pick(_mm256_permutevar8x32_epi32(quarters[0], index),
                                 _mm256_permutevar8x32_epi32(quarters[1], index), bit3);
        const __m256i high = Pick(_mm256_permutevar8x32_epi32(quarters[2], index),
                                  _mm256_permutevar8x32_epi32(quarters[3], index), bit3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * x),
                            Pick(low, high, _mm256_slli_epi32(index, 27)));
    }
}
#endif

}  // namespace

void PaintLines() {
    void (*paint)(uint8_t*, const uint8_t*, const LineColours&) =
        frameBuffer.bytesPerPixel == 2 ? PaintLine16 : PaintLine32;
#if WIDE_VECTORS_POSSIBLE
    if (host::UseWideVectors()) paint = frameBuffer.bytesPerPixel == 2 ? PaintLine16Wide : PaintLine32Wide;
#endif
    for (int line = 0; line < owed.count; ++line)
        paint(owed.destinations[line], owed.entries[line], owed.sets[owed.colourSets[line]]);
    owed.count = owed.setCount = 0;
}

}  // namespace ppu
