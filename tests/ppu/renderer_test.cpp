// The scanline renderer: which sprites each line finds, the sprite-0 and
// eight-sprite conditions, the pixels painted at 16 and 32 bits (each line with its own colours) and
// the scroll steps they take, and the sprite-0 hit as a running program sees
// it through the frame driver.
#include "ppu/renderer.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"
#include "video/palette.h"

namespace {

using ppu::FRAME_HEIGHT;
using ppu::FRAME_WIDTH;

// $2000 bits.
constexpr uint8_t TALL_SPRITES = 0x20;
constexpr uint8_t SPRITES_AT_1000 = 0x08;
// $2001 bits.
constexpr uint8_t SHOW_SPRITES = 0x10;
constexpr uint8_t SHOW_BACKGROUND = 0x08;
constexpr uint8_t SPRITE_LEFT = 0x04;
constexpr uint8_t BACKGROUND_LEFT = 0x02;
constexpr uint8_t SHOW_ALL = SHOW_SPRITES | SHOW_BACKGROUND | SPRITE_LEFT | BACKGROUND_LEFT;
// Sprite attribute bits.
constexpr uint8_t FLIP_V = 0x80;
constexpr uint8_t FLIP_H = 0x40;
constexpr uint8_t BEHIND = 0x20;

// Colour entry k is drawn as a pixel value that names k, in either depth.
uint16_t Colour16(int k) { return static_cast<uint16_t>(0x5A00 | k); }
uint32_t Colour32(int k) { return 0x00A50000u | static_cast<uint32_t>(k); }
// Palette entry `entry` gets the pixel values that name k, in both depths
// (the caller counts the change with ppu::InvalidateCaches).
void GiveColour(int entry, int k) {
    ppu::paletteColours16[entry] = Colour16(k);
    ppu::paletteColours32[entry] = Colour32(k);
}

constexpr int LINE_PADDING = 40;  // bytes after each line's pixels that nothing may touch
constexpr uint8_t UNTOUCHED = 0xCD;

void Control(uint8_t value) { ppu::WritePpuRegister(0, value); }
void Mask(uint8_t value) { ppu::WritePpuRegister(1, value); }

void PutSprite(int number, int y, int tile, int attributes, int x) {
    const uint8_t entry[4] = {static_cast<uint8_t>(y), static_cast<uint8_t>(tile), static_cast<uint8_t>(attributes),
                              static_cast<uint8_t>(x)};
    ppu::WriteSpriteMemory(4 * static_cast<uint32_t>(number), entry);
}
// Sprite memory byte `address` through $2003 and $2004.
void WriteOam(uint8_t address, uint8_t value) {
    ppu::WritePpuRegister(3, address);
    ppu::WritePpuRegister(4, value);
}

// Pattern data at an offset of chrMemory (the tile's first byte).
void SetRow(uint32_t tile, int row, uint8_t lo, uint8_t hi) {
    ppu::chrMemory[tile + static_cast<uint32_t>(row)] = lo;
    ppu::chrMemory[tile + static_cast<uint32_t>(row) + 8] = hi;
}
void CodedTile(uint32_t tile, uint8_t lo, uint8_t hi) {
    for (int row = 0; row < 8; ++row) SetRow(tile, row, lo, hi);
}
// Every pixel has value `value` (0-3).
void SolidTile(uint32_t tile, int value) {
    CodedTile(tile, (value & 1) ? 0xFF : 0x00, (value & 2) ? 0xFF : 0x00);
}
// Row r has a single opaque pixel, of value `value`, in column r.
void DiagonalTile(uint32_t tile, int value) {
    for (int row = 0; row < 8; ++row) {
        uint8_t bit = static_cast<uint8_t>(0x80 >> row);
        SetRow(tile, row, (value & 1) ? bit : 0, (value & 2) ? bit : 0);
    }
}

// The two pattern bytes read back from eight pixels; -1 when a pixel is not
// one of the colour entries.
struct Bits {
    int lo;
    int hi;
    bool operator==(const Bits&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bits& bits) {
    return out << "{lo " << bits.lo << ", hi " << bits.hi << "}";
}

std::vector<std::pair<int, int>> ListOf(const ppu::SpriteEntry* list, int count) {
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < count; ++i) entries.emplace_back(list[i].offset, list[i].row);
    return entries;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRenderLine = ppu::RenderLine;
        savedFrameBuffer = ppu::frameBuffer;
        std::memcpy(saved16, ppu::paletteColours16, sizeof saved16);
        std::memcpy(saved32, ppu::paletteColours32, sizeof saved32);
        ResetState();
    }
    void TearDown() override {
        ppu::RenderLine = savedRenderLine;
        ppu::frameBuffer = savedFrameBuffer;
        std::memcpy(ppu::paletteColours16, saved16, sizeof saved16);
        std::memcpy(ppu::paletteColours32, saved32, sizeof saved32);
        ppu::InvalidateCaches();
        ppu::rendererSettings = {};
        ppu::MapChrAddress = cart::PlainChrAddress;
    }

    // A cleared machine, every sprite below the picture, identifiable colours
    // and the 32-bit form drawing into a fresh buffer.
    void ResetState() {
        testing_support::ResetMachine();
        ppu::rendererSettings = {};
        ppu::WriteSpriteMemory(0, testing_support::Filled(256, 0xFF));
        ppu::frontCount = ppu::behindCount = 0;
        for (int k = 0; k < 32; ++k) GiveColour(k, k);
        ppu::InvalidateCaches();  // pixel values of their own, not made from palette RAM
        UseDepth(32);
    }

    void UseDepth(int bits) {
        ppu::SetUpRenderer(bits);
        bytesPerPixel = bits == 16 ? 2 : 4;
        pitch = FRAME_WIDTH * bytesPerPixel + LINE_PADDING;
        pixels.assign(static_cast<size_t>(pitch) * FRAME_HEIGHT, UNTOUCHED);
        ppu::frameBuffer = {pixels.data(), pitch, bytesPerPixel};
    }

    // Evaluates and draws `line`, owed to its place in the buffer (PixelAt
    // paints the lines drawn).
    void Draw(int line) {
        ppu::frameBuffer.linePointer = pixels.data() + line * pitch;
        ppu::EvaluateSprites(line);
        ppu::RenderLine();
    }

    uint32_t PixelAt(int line, int column) const {
        ppu::PaintLines();  // the lines drawn so far get their pixels
        const uint8_t* p = pixels.data() + line * pitch + column * bytesPerPixel;
        if (bytesPerPixel == 2) {
            uint16_t value;
            std::memcpy(&value, p, 2);
            return value;
        }
        uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    }
    // The colour entry a pixel shows, or -1.
    int EntryAt(int line, int column) const {
        uint32_t value = PixelAt(line, column);
        for (int k = 0; k < 32; ++k)
            if (value == (bytesPerPixel == 2 ? Colour16(k) : Colour32(k))) return k;
        return -1;
    }
    std::vector<int> EntriesAt(int line, int first, int count) const {
        std::vector<int> entries;
        for (int column = first; column < first + count; ++column) entries.push_back(EntryAt(line, column));
        return entries;
    }
    // The pattern bytes of the eight pixels from `column` on, whatever their
    // palette (entries 0, 4, 8, ... all read as value 0).
    Bits BitsAt(int line, int column) const {
        Bits bits{0, 0};
        for (int i = 0; i < 8; ++i) {
            int entry = EntryAt(line, column + i);
            if (entry < 0) return {-1, -1};
            bits.lo |= (entry & 1) << (7 - i);
            bits.hi |= ((entry >> 1) & 1) << (7 - i);
        }
        return bits;
    }

    // Behind sprites with nothing to show on lines 1-16, or none. With them
    // the background is laid over the behind sprites' pass, without them
    // straight over the backdrop; the picture must be the same. Their
    // patterns come from $1000, which these tests leave empty.
    void TransparentBehindSprites(bool present) {
        Control(SPRITES_AT_1000);
        PutSprite(62, present ? 0 : 0xFF, 0, BEHIND, 40);
        PutSprite(63, present ? 8 : 0xFF, 0, BEHIND, 200);
    }

    std::vector<uint8_t> pixels;
    int pitch = 0;
    int bytesPerPixel = 4;

private:
    void (*savedRenderLine)() = nullptr;
    ppu::FrameBuffer savedFrameBuffer{};
    uint16_t saved16[32];
    uint32_t saved32[32];
};

// ---------------------------------------------------------------------------
// Sprite evaluation

class RendererEvaluation : public RendererTest {};

TEST_F(RendererEvaluation, ListsTakeTheLineSpritesHighestNumberFirstByClass) {
    // On line 20: sprite 0 row 0, sprite 3 row 7 (behind), sprite 5 row 8
    // (only when tall), sprite 10 row 6 (behind), sprite 63 row 4. Sprite 40
    // starts on the next line.
    PutSprite(0, 19, 0, 0, 0);
    PutSprite(3, 12, 0, BEHIND, 0);
    PutSprite(5, 11, 0, 0, 0);
    PutSprite(10, 13, 0, BEHIND | FLIP_V, 0);
    PutSprite(40, 20, 0, 0, 0);
    PutSprite(63, 15, 0, FLIP_H | 3, 0);
    struct Case {
        uint8_t control;
        std::vector<std::pair<int, int>> front;  // (oam offset, row)
        std::vector<std::pair<int, int>> behind;
    };
    for (const Case& c : {Case{0, {{252, 4}, {0, 0}}, {{40, 6}, {12, 7}}},
                          Case{TALL_SPRITES, {{252, 4}, {20, 8}, {0, 0}}, {{40, 6}, {12, 7}}}}) {
        Control(c.control);
        ppu::EvaluateSprites(20);
        EXPECT_EQ(ListOf(ppu::frontSprites, ppu::frontCount), c.front) << "control " << int{c.control};
        EXPECT_EQ(ListOf(ppu::behindSprites, ppu::behindCount), c.behind) << "control " << int{c.control};
    }
}

TEST_F(RendererEvaluation, SpriteCoversTheLinesAfterItsY) {
    struct Case {
        uint8_t control;
        int y;
        int first;  // first and last line it is on; none when last < first
        int last;
    };
    const Case cases[] = {
        {0, 0, 1, 8},       {0, 1, 2, 9},           {0, 100, 101, 108},      {0, 231, 232, 239},
        {0, 238, 239, 239}, {0, 239, 1, 0},         {0, 240, 1, 0},          {0, 255, 1, 0},
        {TALL_SPRITES, 0, 1, 16}, {TALL_SPRITES, 230, 231, 239}, {TALL_SPRITES, 239, 1, 0},
    };
    for (const Case& c : cases) {
        Control(c.control);
        PutSprite(7, c.y, 0, 0, 0);
        for (int line = 0; line < FRAME_HEIGHT; ++line) {
            ppu::EvaluateSprites(line);
            bool on = line >= c.first && line <= c.last;
            ASSERT_EQ(ppu::frontCount, on ? 1 : 0) << "Y " << c.y << " line " << line;
            if (on) {
                EXPECT_EQ(ppu::frontSprites[0].row, line - c.first) << "Y " << c.y << " line " << line;
            }
        }
    }
}

TEST_F(RendererEvaluation, ListsFollowSpriteMemoryAndHeightChangedBetweenLines) {
    struct Span {
        int first;  // lines on which sprite 4 is listed
        int last;
        bool behind;
        int firstRow;
    };
    auto check = [](int line, const std::vector<Span>& spans, const char* when) {
        ppu::EvaluateSprites(line);
        std::vector<std::pair<int, int>> front, behind;
        for (const Span& s : spans)
            if (line >= s.first && line <= s.last) (s.behind ? behind : front).emplace_back(16, s.firstRow + line - s.first);
        EXPECT_EQ(ListOf(ppu::frontSprites, ppu::frontCount), front) << when << ", line " << line;
        EXPECT_EQ(ListOf(ppu::behindSprites, ppu::behindCount), behind) << when << ", line " << line;
    };
    // First frame: sprite 4 starts 8x8 at Y 5; before line 9 it moves to Y 20,
    // before line 23 sprites become 8x16, before line 25 it goes behind.
    PutSprite(4, 5, 0, 0, 0);
    const std::vector<Span> changing = {{6, 8, false, 0}, {21, 24, false, 0}, {25, 36, true, 4}};
    for (int line = 1; line < FRAME_HEIGHT; ++line) {
        if (line == 9) WriteOam(16, 20);
        if (line == 23) Control(TALL_SPRITES);
        if (line == 25) WriteOam(18, BEHIND);
        check(line, changing, "changing frame");
    }
    // The next frames: unchanged, then moved back to Y 5 before line 1.
    for (int line = 1; line < FRAME_HEIGHT; ++line) check(line, {{21, 36, true, 0}}, "unchanged frame");
    WriteOam(16, 5);
    for (int line = 1; line < FRAME_HEIGHT; ++line) check(line, {{6, 21, true, 0}}, "moved frame");
    // Lines asked for out of order.
    for (int line : {200, 7, 30, 21, 6, 239, 1}) check(line, {{6, 21, true, 0}}, "out of order");
}

TEST_F(RendererEvaluation, EightSpriteFlagCountsEachClassOnItsOwn) {
    struct Case {
        int front;
        int behind;
        bool flag;
    };
    const Case cases[] = {{0, 0, false}, {7, 0, false}, {8, 0, true},  {0, 7, false}, {0, 8, true},
                          {7, 7, false}, {4, 4, false}, {9, 3, true},  {3, 9, true},  {20, 30, true}};
    for (const Case& c : cases) {
        ppu::WriteSpriteMemory(0, testing_support::Filled(256, 0xFF));
        int number = 1;
        for (int i = 0; i < c.front; ++i) PutSprite(number++, 49, 0, 0, 8 * i);
        for (int i = 0; i < c.behind; ++i) PutSprite(number++, 49, 0, BEHIND, 8 * i);
        // The evaluation rewrites bit 4 only; bits 7 and 6 are the frame
        // driver's, bit 5 is never set.
        for (uint8_t before : {uint8_t{0x00}, uint8_t{0xD0}}) {
            ppu::state.status = before;
            ppu::EvaluateSprites(50);
            EXPECT_EQ(ppu::state.status, (before & 0xC0) | (c.flag ? 0x10 : 0x00))
                << c.front << " front, " << c.behind << " behind, status before " << int{before};
        }
    }
}

TEST_F(RendererEvaluation, LineZeroShowsNoSpritesAndKeepsTheFlag) {
    SolidTile(0x0000, 3);
    Mask(SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT);
    // Line 239 of the previous frame: nine front and two behind sprites.
    for (int n = 1; n <= 9; ++n) PutSprite(n, 238, 0, 0, 16 * n);
    for (int n = 10; n <= 11; ++n) PutSprite(n, 238, 0, BEHIND, 16 * n);
    for (bool flagBefore : {true, false}) {
        ppu::EvaluateSprites(239);
        ASSERT_EQ(ppu::frontCount, 9);
        ASSERT_EQ(ppu::behindCount, 2);
        ASSERT_EQ(ppu::state.status & 0x10, 0x10);
        if (!flagBefore) ppu::state.status = 0;

        Draw(0);
        EXPECT_EQ(ppu::frontCount, 0);
        EXPECT_EQ(ppu::behindCount, 0);
        EXPECT_EQ(ppu::state.status & 0x10, flagBefore ? 0x10 : 0x00);
        EXPECT_EQ(EntriesAt(0, 0, FRAME_WIDTH), std::vector<int>(FRAME_WIDTH, 0)) << "flag before " << flagBefore;
    }
}

TEST_F(RendererEvaluation, SpriteZeroHitNeedsOnlyAnOpaqueRowOfSpriteZero) {
    // Sprite 0 uses tile 2: as an 8x8 tile at $0020 only row 3 is opaque
    // (value 1); as an 8x16 pair $0020/$0030 rows 3 and 13 (value 2, high
    // byte only) are. Tile 0 is the solid background, tile 1 an empty one.
    SolidTile(0x0000, 3);
    SetRow(0x0020, 3, 0x01, 0x00);
    SetRow(0x0030, 5, 0x00, 0x80);
    struct Case {
        const char* what;
        uint8_t control;
        uint8_t attributes;
        uint8_t x;
        uint8_t mask;
        bool layers;
        bool opaqueBackground;
        int row;
        bool hit;
    };
    const Case cases[] = {
        {"opaque row", 0, 0, 0, SHOW_ALL, true, true, 3, true},
        {"transparent row over an opaque background", 0, 0, 0, SHOW_ALL, true, true, 2, false},
        {"opaque row over an empty background", 0, 0, 0, SHOW_ALL, true, false, 3, true},
        {"nothing shown", 0, 0, 0, 0x00, true, true, 3, true},
        {"at X 255", 0, 0, 255, SHOW_ALL, true, true, 3, true},
        {"behind the background", 0, BEHIND, 0, SHOW_ALL, true, true, 3, true},
        {"both layers off", 0, 0, 0, SHOW_ALL, false, true, 3, true},
        {"left columns hidden, X 0", 0, 0, 0, SHOW_SPRITES | SHOW_BACKGROUND, true, true, 3, true},
        {"flipped vertically, row 4 shows row 3", 0, FLIP_V, 0, SHOW_ALL, true, true, 4, true},
        {"flipped vertically, row 3 shows row 4", 0, FLIP_V, 0, SHOW_ALL, true, true, 3, false},
        {"flipped horizontally", 0, FLIP_H, 0, SHOW_ALL, true, true, 3, true},
        {"8x16, second tile", TALL_SPRITES, 0, 0, SHOW_ALL, true, true, 13, true},
        {"8x16, transparent row of the second tile", TALL_SPRITES, 0, 0, SHOW_ALL, true, true, 11, false},
        {"8x16 flipped, row 2 shows row 13", TALL_SPRITES, FLIP_V, 0, SHOW_ALL, true, true, 2, true},
        {"8x16 flipped, row 12 shows row 3", TALL_SPRITES, FLIP_V, 0, SHOW_ALL, true, true, 12, true},
        {"8x16 flipped, row 3 shows row 12", TALL_SPRITES, FLIP_V, 0, SHOW_ALL, true, true, 3, false},
    };
    for (const Case& c : cases) {
        Control(c.control);
        Mask(c.mask);
        ppu::rendererSettings.showBackgroundLayer = ppu::rendererSettings.showSpriteLayer = c.layers;
        ppu::WriteNameTableRam(0, testing_support::Filled(960, c.opaqueBackground ? 0 : 1));
        PutSprite(0, 50, 2, c.attributes, c.x);
        ppu::state.spriteZeroPending = 0;
        ppu::state.status = 0;
        ppu::EvaluateSprites(51 + c.row);
        EXPECT_EQ(ppu::state.spriteZeroPending != 0, c.hit) << c.what;
        EXPECT_EQ(ppu::state.status & 0x40, 0) << c.what << ": the frame driver sets the status bit";
    }
}

TEST_F(RendererEvaluation, OnlySpriteZeroCanHit) {
    SetRow(0x0020, 3, 0xFF, 0xFF);
    PutSprite(1, 50, 2, 0, 0);
    PutSprite(63, 50, 2, 0, 0);
    ppu::EvaluateSprites(54);
    ASSERT_EQ(ppu::frontCount, 2);
    EXPECT_EQ(ppu::state.spriteZeroPending, 0);
}

// ---------------------------------------------------------------------------
// Drawing, in both pixel depths

class RendererDrawing : public RendererTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        UseDepth(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Renderer, RendererDrawing, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& depth) {
                             return "Pixels" + std::to_string(depth.param);
                         });

TEST_P(RendererDrawing, BackgroundWalksTheRowFromTheLatchedColumnAcrossTables) {
    ppu::state.mirroring = ppu::MIRROR_VERTICAL;  // $2000 table 0, $2400 table 1
    // Coarse row 2: column c of table 0 holds tile c, of table 1 tile $80 + c.
    // Pattern row r of tile t reads back as (t, r).
    for (int column = 0; column < 32; ++column) {
        ppu::WriteNameTableRam(2 * 32 + column, std::vector<uint8_t>{static_cast<uint8_t>(column)});
        ppu::WriteNameTableRam(1024 + 2 * 32 + column, std::vector<uint8_t>{static_cast<uint8_t>(0x80 + column)});
    }
    for (uint32_t t = 0; t < 256; ++t)
        for (int row = 0; row < 8; ++row) SetRow(16 * t, row, static_cast<uint8_t>(t), static_cast<uint8_t>(row));
    Mask(SHOW_ALL);

    struct Case {
        int fineX;
        int coarseX;
        int table;
        uint16_t after;  // 33 columns on from the latched column, fine Y 5 -> 6
    };
    const Case cases[] = {
        {0, 0, 0, 0x6441}, {7, 0, 0, 0x6441}, {3, 30, 0, 0x645F}, {5, 17, 1, 0x6052},
        {7, 31, 1, 0x6440},  // crosses into table 0 and back into table 1
    };
    for (bool behind : {false, true}) {
        TransparentBehindSprites(behind);
        for (const Case& c : cases) {
            // The latch holds the column and table; the current address holds
            // another column and table but the line's rows.
            ppu::state.tempAddress = static_cast<uint16_t>((1 << 12) | (20 << 5) | (c.table << 10) | c.coarseX);
            ppu::state.vramAddress = static_cast<uint16_t>((5 << 12) | (2 << 5) | ((c.table ^ 1) << 10) | 9);
            ppu::state.fineX = static_cast<uint8_t>(c.fineX);
            Draw(1);
            for (int k = 0; k < 33; ++k) {
                int place = c.coarseX + k;
                int table = c.table ^ ((place >> 5) & 1);
                int tile = (place & 31) + 0x80 * table;
                EXPECT_EQ(BitsAt(1, 8 - c.fineX + 8 * k), (Bits{tile, 5}))
                    << "fine X " << c.fineX << " column " << c.coarseX << " table " << c.table << " tile " << k
                    << (behind ? " over behind sprites" : "");
            }
            // Outside the 33 tiles the margins keep the backdrop.
            EXPECT_EQ(EntriesAt(1, 0, 8 - c.fineX), std::vector<int>(static_cast<size_t>(8 - c.fineX), 0))
                << "fine X " << c.fineX << (behind ? " over behind sprites" : "");
            EXPECT_EQ(EntriesAt(1, FRAME_WIDTH - c.fineX, c.fineX), std::vector<int>(static_cast<size_t>(c.fineX), 0))
                << "fine X " << c.fineX << (behind ? " over behind sprites" : "");
            EXPECT_EQ(ppu::state.vramAddress, c.after) << "fine X " << c.fineX << " column " << c.coarseX;
        }
    }
}

TEST_P(RendererDrawing, FineXSevenPutsTheFirstTilesLastPixelInColumn8) {
    ppu::WriteNameTableRam(0, std::vector<uint8_t>{1});
    SetRow(0x0010, 0, 0x01, 0x00);  // tile 1: only its last pixel is opaque
    Mask(SHOW_BACKGROUND | BACKGROUND_LEFT);
    ppu::state.fineX = 7;
    Draw(1);
    std::vector<int> expected(24, 0);
    expected[8] = 1;
    EXPECT_EQ(EntriesAt(1, 0, 24), expected);
}

TEST_P(RendererDrawing, FineYStepsEachLineAndCrossesIntoTheTableBelow) {
    // Horizontal arrangement: the table below $2000 is table 1 at $2800.
    // Row y of table 0 holds tile y, of table 1 tile $80 + y.
    for (int row = 0; row < 30; ++row) {
        ppu::WriteNameTableRam(row * 32, testing_support::Filled(32, row));
        ppu::WriteNameTableRam(1024 + row * 32, testing_support::Filled(32, 0x80 + row));
    }
    for (uint32_t t = 0; t < 256; ++t)
        for (int row = 0; row < 8; ++row) SetRow(16 * t, row, static_cast<uint8_t>(t), static_cast<uint8_t>(row));
    Mask(SHOW_ALL);
    const Bits expected[] = {{28, 6}, {28, 7}, {29, 0}, {29, 1},   {29, 2},   {29, 3},
                             {29, 4}, {29, 5}, {29, 6}, {29, 7}, {0x80, 0}, {0x80, 1}};
    for (bool behind : {false, true}) {
        TransparentBehindSprites(behind);
        ppu::state.vramAddress = ppu::state.tempAddress = (6 << 12) | (28 << 5);
        for (int line = 0; line < 12; ++line) {
            Draw(line);
            EXPECT_EQ(BitsAt(line, 8), expected[line]) << "line " << line << (behind ? " over behind sprites" : "");
        }
        // Fine Y 2 of row 0 in the table below, and 33 columns on from column 0.
        EXPECT_EQ(ppu::state.vramAddress, 0x2C01);
    }
}

TEST_P(RendererDrawing, AttributeBytesGiveEachQuadrantItsPalette) {
    ppu::state.mirroring = ppu::MIRROR_VERTICAL;
    SolidTile(0x0000, 3);
    // Quadrant palettes (top-left, top-right, bottom-left, bottom-right):
    // $E4 = 0 1 2 3, $1B = 3 2 1 0, $4E = 2 3 0 1, $39 = 1 2 3 0.
    ppu::WriteNameTableRam(0x3C0, std::vector<uint8_t>{0xE4});         // table 0, rows 0-3, columns 0-3
    ppu::WriteNameTableRam(0x3C1, std::vector<uint8_t>{0x1B});         // table 0, rows 0-3, columns 4-7
    ppu::WriteNameTableRam(0x3C8, std::vector<uint8_t>{0x4E});         // table 0, rows 4-7, columns 0-3
    ppu::WriteNameTableRam(1024 + 0x3C0, std::vector<uint8_t>{0x39});  // table 1, rows 0-3, columns 0-3
    Mask(SHOW_ALL);
    struct Case {
        int table;
        int row;
        int column;
        int palette;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 2, 1}, {0, 1, 3, 1}, {0, 2, 0, 2}, {0, 3, 1, 2}, {0, 2, 2, 3},
        {0, 3, 3, 3}, {0, 0, 4, 3}, {0, 0, 6, 2}, {0, 2, 5, 1}, {0, 3, 7, 0}, {0, 4, 0, 2}, {0, 5, 2, 3},
        {0, 6, 1, 0}, {0, 7, 3, 1}, {1, 0, 0, 1}, {1, 1, 2, 2}, {1, 2, 1, 3}, {1, 3, 3, 0},
    };
    for (bool behind : {false, true}) {
        TransparentBehindSprites(behind);
        for (const Case& c : cases) {
            ppu::state.vramAddress = ppu::state.tempAddress =
                static_cast<uint16_t>((c.table << 10) | (c.row << 5) | c.column);
            Draw(1);
            EXPECT_EQ(EntriesAt(1, 8, 8), std::vector<int>(8, 4 * c.palette + 3))
                << "table " << c.table << " row " << c.row << " column " << c.column
                << (behind ? " over behind sprites" : "");
        }
    }
}

// The eight lines of a tile row share what the renderer finds in the row
// (one tile all along, or not) until a name is written through the data
// port or the mirroring changes between them.
TEST_P(RendererDrawing, RowOfOneTileFollowsNameWritesAndMirroringBetweenLines) {
    SolidTile(0x0010, 3);  // tile 1; tile 0 is blank
    ppu::WriteNameTableRam(1024, testing_support::Filled(960, 1));  // the second table: tile 1 in palette 0
    Mask(SHOW_BACKGROUND | BACKGROUND_LEFT);
    // Lines 1-2 start at column 16 of table 0, the first at fine Y 0.
    auto drawLine = [this](int line) {
        ppu::state.tempAddress = 16;
        ppu::state.vramAddress = static_cast<uint16_t>((line - 1) << 12);
        ppu::frameBuffer.linePointer = pixels.data() + line * pitch;
        ppu::EvaluateSprites(line);
        ppu::RenderLine();
    };
    struct Case {
        const char* change;
        uint32_t mirroring;
        uint16_t nameAddress;  // written with tile 1 between the lines, or 0
        int column;            // a tile column of line 2 ...
        int entry;             // ... and the entry it shows
    };
    const Case cases[] = {
        {"nothing", ppu::MIRROR_HORIZONTAL, 0, 20, 0},
        {"a name", ppu::MIRROR_HORIZONTAL, 0x2014, 4, 3},
        {"a name of the neighbour", ppu::MIRROR_HORIZONTAL, 0x2402, 18, 3},
        {"the mirroring", ppu::MIRROR_VERTICAL, 0, 16, 3},
    };
    for (const Case& c : cases) {
        ppu::WriteNameTableRam(0, testing_support::Filled(1024, 0));
        ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;
        drawLine(1);  // tables 0 and 1 are both the first: tile 0 all along
        ASSERT_EQ(EntriesAt(1, 8, 256), std::vector<int>(256, 0)) << c.change;
        ppu::state.mirroring = c.mirroring;
        if (c.nameAddress != 0) ppu::WriteVideoMemory(c.nameAddress, 1);
        drawLine(2);
        EXPECT_EQ(EntriesAt(2, 8 + 8 * c.column, 8), std::vector<int>(8, c.entry)) << c.change;
    }
}

// Every tile of the line, whichever column the line starts at and across the
// table boundary, shows the palette of its own quadrant.
TEST_P(RendererDrawing, EveryTileOfTheLineTakesItsQuadrantsPalette) {
    ppu::state.mirroring = ppu::MIRROR_VERTICAL;
    SolidTile(0x0000, 3);
    // Attribute bytes of both tables' top row of quadrants, no two alike.
    const uint8_t attributes[2][8] = {{0xE4, 0x1B, 0x4E, 0x39, 0x93, 0xC6, 0x6C, 0xB1},
                                      {0x27, 0x8D, 0xD2, 0x72, 0x1E, 0xE1, 0x4B, 0xB4}};
    for (int table = 0; table < 2; ++table)
        ppu::WriteNameTableRam(1024 * table + 0x3C0, {attributes[table], 8});
    Mask(SHOW_ALL);
    for (bool behind : {false, true}) {
        TransparentBehindSprites(behind);
        for (int row : {0, 2}) {  // the upper and the lower half of the quadrants
            for (int first = 0; first < 32; ++first) {
                ppu::state.vramAddress = ppu::state.tempAddress = static_cast<uint16_t>((row << 5) | first);
                Draw(1);
                std::vector<int> expected;
                for (int k = 0; k < 32; ++k) {
                    int column = (first + k) % 32;
                    int table = first + k < 32 ? 0 : 1;
                    int shift = (row & 2) * 2 + (column & 2);
                    int palette = (attributes[table][column / 4] >> shift) & 3;
                    expected.insert(expected.end(), 8, 4 * palette + 3);
                }
                EXPECT_EQ(EntriesAt(1, 8, 256), expected)
                    << "row " << row << " from column " << first << (behind ? " over behind sprites" : "");
            }
        }
    }
}

// A row of one tile in one palette (sky, a blank stretch) is drawn whole;
// a single column of another tile or palette, anywhere among the 33, shows
// in its place, and one out of sight changes nothing.
TEST_P(RendererDrawing, RowOfOneTileAndOneColumnDifferentAnywhere) {
    ppu::state.mirroring = ppu::MIRROR_VERTICAL;
    CodedTile(16 * 0x21, 0x96, 0x5A);  // the row's tile: values 1 2 1 3 3 1 2 1
    CodedTile(16 * 0x22, 0x0F, 0xFF);  // the odd one out: values 2 2 2 2 3 3 3 3
    constexpr uint8_t ROW = 6;         // the lower half of its quadrants
    struct Case {
        const char* what;
        int place;        // the column, from the first, that differs (-1: none; past 32: not shown)
        bool name;        // in its name, or else in its palette
        uint8_t attribute;  // every attribute byte: palette 2 in this row's half, unless the case says otherwise
    };
    const Case cases[] = {
        {"uniform", -1, true, 0xA0},       {"other upper half", -1, true, 0xA7},
        {"left and right columns differ", -1, true, 0x90},
        {"first name", 0, true, 0xA0},     {"middle name", 17, true, 0xA0},  {"last name", 32, true, 0xA0},
        {"first palette", 0, false, 0xA0}, {"middle palette", 13, false, 0xA0}, {"last palette", 32, false, 0xA0},
        {"name out of sight", 40, true, 0xA0}, {"palette out of sight", 40, false, 0xA0},
    };
    Mask(SHOW_ALL);
    for (const Case& c : cases) {
        for (int first : {0, 2, 19, 31}) {
            for (int fineX : {0, 5}) {
                uint8_t names[2][32];
                uint8_t attributes[2][8];
                std::memset(names, 0x21, sizeof names);
                std::memset(attributes, c.attribute, sizeof attributes);
                if (c.place >= 0) {
                    const int table = (first + c.place) / 32 % 2;
                    const int column = (first + c.place) % 32;
                    if (c.name)
                        names[table][column] = 0x22;
                    else  // palette 1 for the column's half of its quadrant pair
                        attributes[table][column / 4] = static_cast<uint8_t>(
                            (attributes[table][column / 4] & ~(0x30 << (column & 2))) | (0x10 << (column & 2)));
                }
                for (int table = 0; table < 2; ++table) {
                    ppu::WriteNameTableRam(1024 * table + 32 * ROW, {names[table], 32});
                    ppu::WriteNameTableRam(1024 * table + 0x3C0 + 8 * (ROW / 4), {attributes[table], 8});
                }
                ppu::state.vramAddress = ppu::state.tempAddress = static_cast<uint16_t>((ROW << 5) | first);
                ppu::state.fineX = static_cast<uint8_t>(fineX);
                Draw(1);
                std::vector<int> expected;
                for (int x = 0; x < 256; ++x) {
                    const int k = (fineX + x) / 8;
                    const int table = (first + k) / 32;
                    const int column = (first + k) % 32;
                    const uint8_t name = names[table][column];
                    const int bit = 7 - (fineX + x) % 8;
                    const uint8_t lo = name == 0x21 ? 0x96 : 0x0F;
                    const uint8_t hi = name == 0x21 ? 0x5A : 0xFF;
                    const int value = ((lo >> bit) & 1) | ((hi >> bit) & 1) << 1;
                    const int palette = (attributes[table][column / 4] >> (4 + (column & 2))) & 3;
                    expected.push_back(value != 0 ? 4 * palette + value : 0);
                }
                EXPECT_EQ(EntriesAt(1, 8, 256), expected)
                    << c.what << ", from column " << first << ", fine X " << fineX;
            }
        }
    }
}

TEST_P(RendererDrawing, ColourChangesBetweenLinesShowOnTheNextLine) {
    // Columns 0-15 of the row are solid value 3, the rest empty.
    SolidTile(0x0010, 3);
    ppu::WriteNameTableRam(0, testing_support::Filled(16, 1));
    Mask(SHOW_BACKGROUND | BACKGROUND_LEFT);
    struct Step {
        int backdrop;  // the colours entries 0 and 3 are given
        int colour3;
    };
    const Step steps[] = {{0, 3}, {9, 7}, {9, 3}, {0, 3}, {0, 12}};
    int line = 1;
    for (const Step& step : steps) {
        GiveColour(0, step.backdrop);
        GiveColour(3, step.colour3);
        ppu::InvalidateCaches();
        ppu::state.vramAddress = ppu::state.tempAddress = 0;
        Draw(line);
        EXPECT_EQ(EntryAt(line, 0), step.backdrop) << "line " << line;
        EXPECT_EQ(EntryAt(line, 8), step.colour3) << "line " << line;
        EXPECT_EQ(EntryAt(line, 135), step.colour3) << "line " << line;
        EXPECT_EQ(EntryAt(line, 136), step.backdrop) << "line " << line;
        EXPECT_EQ(EntryAt(line, 263), step.backdrop) << "line " << line;
        ++line;
    }
}

// Lines are drawn as palette entries and get their pixels only when
// painted, each with the colours it was drawn with, however they changed
// since; a new picture drops the lines still owed.
TEST_P(RendererDrawing, LinesPaintedLaterKeepTheColoursTheyWereDrawnWith) {
    // Columns 0-15 of the row are solid value 3, the rest empty.
    SolidTile(0x0010, 3);
    ppu::WriteNameTableRam(0, testing_support::Filled(16, 1));
    struct Step {
        uint8_t mask;
        int backdrop;  // the colours entries 0 and 3 are given
        int colour3;
    };
    const Step steps[] = {{SHOW_BACKGROUND | BACKGROUND_LEFT, 0, 3}, {SHOW_BACKGROUND | BACKGROUND_LEFT, 9, 7},
                          {0, 9, 7}, {0, 12, 7}, {SHOW_BACKGROUND | BACKGROUND_LEFT, 12, 3}};
    int line = 1;
    for (const Step& step : steps) {
        GiveColour(0, step.backdrop);
        GiveColour(3, step.colour3);
        ppu::InvalidateCaches();
        Mask(step.mask);
        ppu::state.vramAddress = ppu::state.tempAddress = 0;
        Draw(line++);  // not painted: nothing reads its pixels yet
    }
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), UNTOUCHED)) << "nothing is written before painting";
    ppu::PaintLines();
    line = 1;
    for (const Step& step : steps) {
        EXPECT_EQ(EntryAt(line, 136), step.backdrop) << "line " << line;
        if (step.mask != 0) {
            EXPECT_EQ(EntryAt(line, 8), step.colour3) << "line " << line;
        }
        ++line;
    }
    const std::vector<uint8_t> painted = pixels;
    Draw(100);
    ppu::BeginPicture();
    ppu::PaintLines();
    EXPECT_EQ(pixels, painted) << "the line owed before the new picture is dropped";
}

// A frame's worth of lines owed is painted before another line is drawn,
// so that none is lost when nobody painted.
TEST_P(RendererDrawing, AFullListOfOwedLinesIsPaintedBeforeTheNextLine) {
    Mask(0);
    ppu::frameBuffer.linePointer = pixels.data();
    for (int line = 0; line < FRAME_HEIGHT; ++line) ppu::RenderLine();
    GiveColour(0, 5);
    ppu::InvalidateCaches();
    ppu::frameBuffer.linePointer = pixels.data();
    ppu::RenderLine();
    const size_t drawn = static_cast<size_t>(FRAME_WIDTH * bytesPerPixel);
    const uint8_t* last = pixels.data() + (FRAME_HEIGHT - 1) * pitch;
    EXPECT_NE(std::vector<uint8_t>(last, last + drawn), std::vector<uint8_t>(drawn, UNTOUCHED))
        << "painted when the list was full";
    ppu::PaintLines();
    EXPECT_EQ(EntriesAt(0, 0, FRAME_WIDTH), std::vector<int>(FRAME_WIDTH, 5));
    EXPECT_EQ(EntriesAt(FRAME_HEIGHT - 1, 0, FRAME_WIDTH), std::vector<int>(FRAME_WIDTH, 0));
}

// Palette writes through the data port store only the byte; the line drawn
// next shows them: a line of only the backdrop its entry, any other line
// every entry written.
TEST_P(RendererDrawing, PaletteWritesShowOnTheNextLineDrawn) {
    video::SelectPalette(video::PALETTE_DEFAULT);
    video::RefreshPaletteColours();
    // Columns 0-15 of the row are solid value 3, the rest empty.
    SolidTile(0x0010, 3);
    ppu::WriteNameTableRam(0, testing_support::Filled(16, 1));
    auto shown = [this](uint8_t colour) {
        return bytesPerPixel == 4 ? video::shownColours32[colour] : uint32_t{video::shownColours16[colour]};
    };
    struct Step {
        uint8_t mask;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint8_t backdrop;  // the colours expected at column 136 and, with the background, at column 8
        uint8_t colour3;
    };
    const Step steps[] = {
        {0, {{0x3F00, 0x16}, {0x3F03, 0x2A}}, 0x16, 0},
        {SHOW_BACKGROUND | BACKGROUND_LEFT, {}, 0x16, 0x2A},
        {SHOW_BACKGROUND | BACKGROUND_LEFT, {{0x3F10, 0x01}, {0x3F03, 0x30}}, 0x01, 0x30},
        {0, {{0x3F03, 0x05}}, 0x01, 0},
        {0, {{0x3F1C, 0x06}, {0x3F00, 0x07}}, 0x07, 0},
        {SHOW_BACKGROUND | BACKGROUND_LEFT, {}, 0x07, 0x05},
    };
    int line = 1;
    for (const Step& step : steps) {
        Mask(step.mask);
        for (auto [address, colour] : step.writes) ppu::WriteVideoMemory(address, colour);
        ppu::state.vramAddress = ppu::state.tempAddress = 0;
        Draw(line);
        EXPECT_EQ(PixelAt(line, 136), shown(step.backdrop)) << "line " << line;
        if (step.mask != 0) {
            EXPECT_EQ(PixelAt(line, 8), shown(step.colour3)) << "line " << line;
        }
        ++line;
    }
}

TEST_P(RendererDrawing, SpriteRowsFollowFlipsAndTheTallLayout) {
    // 8x16 tile $21 is the pair $1200 (upper, value 1) / $1210 (lower,
    // value 2); 8x8 tile $20 with sprites at $1000 is the upper one. Where a
    // wrong pattern base would lead, every pixel has value 3.
    DiagonalTile(0x1200, 1);
    DiagonalTile(0x1210, 2);
    SolidTile(0x0200, 3);
    SolidTile(0x0210, 3);
    Mask(SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT);
    struct Case {
        uint8_t control;
        uint8_t attributes;
        int row;     // the sprite's row on the line
        int column;  // where its one opaque pixel lands
        int value;   // 1 upper tile, 2 lower tile
    };
    const Case cases[] = {
        {SPRITES_AT_1000, 0, 0, 0, 1},
        {SPRITES_AT_1000, 0, 5, 5, 1},
        {SPRITES_AT_1000, FLIP_V, 0, 7, 1},
        {SPRITES_AT_1000, FLIP_H, 2, 5, 1},
        {SPRITES_AT_1000, FLIP_V | FLIP_H, 1, 1, 1},  // row 6, mirrored
        {TALL_SPRITES, 0, 0, 0, 1},
        {TALL_SPRITES, 0, 9, 1, 2},
        {TALL_SPRITES, FLIP_V, 0, 7, 2},  // the lower tile's last row on the first line
        {TALL_SPRITES, FLIP_V, 15, 0, 1},
        {TALL_SPRITES, FLIP_V, 5, 2, 2},
        {TALL_SPRITES, FLIP_H, 12, 3, 2},
        {TALL_SPRITES | SPRITES_AT_1000, 0, 3, 3, 1},  // the sprite base plays no part
    };
    const int line = 120;
    const int x = 100;
    int palette = 0;
    for (const Case& c : cases) {
        palette = (palette + 1) & 3;
        Control(c.control);
        // Attribute bits 2-4 mean nothing.
        PutSprite(0, line - 1 - c.row, (c.control & TALL_SPRITES) ? 0x21 : 0x20, c.attributes | 0x1C | palette, x);
        Draw(line);
        std::vector<int> expected(8, 0);
        expected[static_cast<size_t>(c.column)] = 16 + 4 * palette + c.value;
        EXPECT_EQ(EntriesAt(line, x + 8, 8), expected)
            << "control " << int{c.control} << " attributes " << int{c.attributes} << " row " << c.row;
    }
}

TEST_P(RendererDrawing, LayersStackBackdropBehindSpritesBackgroundFrontSprites) {
    // Background tiles 4 and 5 of the row are opaque (entry 1), the rest empty.
    SolidTile(0x0010, 1);
    ppu::WriteNameTableRam(4, std::vector<uint8_t>{1, 1});
    SolidTile(0x0020, 3);  // sprite tile 2: entry 16 + 4 x palette + 3
    struct Placed {
        int number;
        uint8_t attributes;
        int x;
    };
    const Placed sprites[] = {
        {10, BEHIND | 1, 0},   // entry 23, columns 8-15
        {2, BEHIND | 2, 4},    // entry 27, columns 12-19, over sprite 10
        {40, 3, 10},           // entry 31, columns 18-25, over sprite 2 although numbered higher
        {7, BEHIND | 1, 36},   // columns 44-51, hidden by the background
        {30, 3, 44},           // entry 31, columns 52-59, over the background
        {4, 0, 48},            // entry 19, columns 56-63, over sprite 30
    };
    for (const Placed& s : sprites) PutSprite(s.number, 0, 2, s.attributes, s.x);
    Mask(SHOW_ALL);
    Draw(1);

    struct Span {
        int first;
        int last;
        int entry;
    };
    const Span spans[] = {{0, 7, 0},    {8, 11, 23},  {12, 17, 27}, {18, 25, 31}, {26, 39, 0},
                          {40, 51, 1},  {52, 55, 31}, {56, 63, 19}, {64, FRAME_WIDTH - 1, 0}};
    std::vector<int> expected;
    for (const Span& s : spans) expected.insert(expected.end(), static_cast<size_t>(s.last - s.first + 1), s.entry);
    EXPECT_EQ(EntriesAt(1, 0, FRAME_WIDTH), expected);
}

TEST_P(RendererDrawing, EightSpriteLimitDrawsTheEightHighestOfEachClass) {
    // Sprite n shows tile $40 + n, whose pixels read back as its number.
    for (uint32_t n = 0; n < 29; ++n) CodedTile(16 * (0x40 + n), static_cast<uint8_t>(0x40 + n), static_cast<uint8_t>(~(0x40 + n)));
    // Front sprites 1-8 at X = 16n, sprite 0 exactly over sprite 1; behind
    // sprites 20-28 in the gaps between them.
    PutSprite(0, 0, 0x40, 0, 16);
    for (int n = 1; n <= 8; ++n) PutSprite(n, 0, 0x40 + n, 0, 16 * n);
    for (int n = 20; n <= 28; ++n) PutSprite(n, 0, 0x40 + n, BEHIND, 8 + 16 * (n - 20));
    Mask(SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT);
    for (bool limit : {true, false}) {
        ppu::rendererSettings.spriteLimit = limit;
        Draw(1);
        EXPECT_EQ(ppu::state.status & 0x10, 0x10);
        EXPECT_EQ(BitsAt(1, 8 + 16).lo, limit ? 0x41 : 0x40) << "limit " << limit << ": sprite 0 or 1 on top";
        for (int n = 2; n <= 8; ++n) EXPECT_EQ(BitsAt(1, 8 + 16 * n).lo, 0x40 + n) << "limit " << limit;
        for (int n = 21; n <= 28; ++n) EXPECT_EQ(BitsAt(1, 16 + 16 * (n - 20)).lo, 0x40 + n) << "limit " << limit;
        if (limit) {
            EXPECT_EQ(EntriesAt(1, 16, 8), std::vector<int>(8, 0)) << "behind sprite 20 is the ninth";
        } else {
            EXPECT_EQ(BitsAt(1, 16).lo, 0x40 + 20);
        }
    }
}

TEST_P(RendererDrawing, ClearedLeftColumnFlagBlanksBackgroundAndSprites) {
    ppu::WriteNameTableRam(0, testing_support::Filled(960, 1));
    SolidTile(0x0010, 1);  // background entry 1 everywhere
    SolidTile(0x0020, 3);  // the sprite: entry 19
    PutSprite(5, 0, 2, 0, 0);
    PutSprite(6, 0, 2, BEHIND, 0);
    struct Case {
        uint8_t mask;
        int left;    // columns 8-15
        int column16;
    };
    const Case cases[] = {
        {SHOW_ALL, 19, 1},
        {SHOW_ALL & ~BACKGROUND_LEFT, 0, 1},
        {SHOW_ALL & ~SPRITE_LEFT, 19, 1},  // the sprite flag is held, not used
        {SHOW_SPRITES | SPRITE_LEFT, 0, 0},
        {SHOW_SPRITES | BACKGROUND_LEFT, 19, 0},
        {SHOW_BACKGROUND, 0, 1},
    };
    for (const Case& c : cases) {
        Mask(c.mask);
        ppu::state.vramAddress = 0;
        Draw(1);
        EXPECT_EQ(EntriesAt(1, 8, 8), std::vector<int>(8, c.left)) << "mask " << int{c.mask};
        EXPECT_EQ(EntryAt(1, 16), c.column16) << "mask " << int{c.mask};
    }
}

TEST_P(RendererDrawing, LayerSettingsAndShowFlagsDecideWhatIsDrawnAndWhetherTheScrollMoves) {
    // Background entry 1 wherever it is drawn; a front sprite (entry 19) at
    // columns 108-115 and a behind one.
    ppu::WriteNameTableRam(0, testing_support::Filled(960, 1));
    ppu::WriteNameTableRam(1024, testing_support::Filled(960, 1));
    SolidTile(0x0010, 1);
    SolidTile(0x0020, 3);
    PutSprite(9, 0, 2, 0, 100);
    PutSprite(10, 0, 2, BEHIND | 1, 150);  // entry 23, columns 158-165, under the background
    // The line starts at fine Y 7, coarse row 29, column 5; the latch holds column 16.
    constexpr uint16_t START = 0x73A5;
    constexpr uint16_t DRAWN = 0x0C11;       // column 16 + 33 in the other table, then the table below
    constexpr uint16_t ROW_STEP = 0x0805;    // fine Y step alone
    struct Case {
        bool backgroundLayer;
        bool spriteLayer;
        uint8_t mask;
        bool background;
        bool sprite;
        uint16_t after;
    };
    const Case cases[] = {
        {true, true, SHOW_ALL, true, true, DRAWN},
        {false, true, SHOW_ALL, false, true, START},
        {true, false, SHOW_ALL, true, false, DRAWN},
        {false, false, SHOW_ALL, false, false, START},
        {true, true, SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT, false, true, ROW_STEP},
        {true, false, SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT, false, false, ROW_STEP},
        {false, true, SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT, false, true, START},
        {true, true, SHOW_BACKGROUND | BACKGROUND_LEFT, true, false, DRAWN},
        {true, true, SPRITE_LEFT | BACKGROUND_LEFT, false, false, START},
    };
    for (const Case& c : cases) {
        ppu::rendererSettings.showBackgroundLayer = c.backgroundLayer;
        ppu::rendererSettings.showSpriteLayer = c.spriteLayer;
        Mask(c.mask);
        ppu::state.vramAddress = START;
        ppu::state.tempAddress = 0x0010;
        Draw(1);
        std::string what = "layers " + std::to_string(c.backgroundLayer) + std::to_string(c.spriteLayer) +
                           " mask " + std::to_string(c.mask);
        EXPECT_EQ(EntryAt(1, 50), c.background ? 1 : 0) << what;
        EXPECT_EQ(EntryAt(1, 110), c.sprite ? 19 : c.background ? 1 : 0) << what;
        EXPECT_EQ(EntryAt(1, 160), c.background ? 1 : c.sprite ? 23 : 0) << what;
        EXPECT_EQ(ppu::state.vramAddress, c.after) << what;
    }
}

TEST_P(RendererDrawing, SpritesShowOnlyOnTheLinesAfterTheirY) {
    SolidTile(0x0020, 3);
    PutSprite(1, 0, 2, 0, 20);    // lines 1-8, columns 28-35
    PutSprite(2, 239, 2, 0, 60);  // never
    PutSprite(3, 255, 2, 0, 100); // never
    Mask(SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT);
    ppu::frameBuffer.linePointer = pixels.data();
    for (int line = 0; line < FRAME_HEIGHT; ++line) {
        ppu::EvaluateSprites(line);
        ppu::RenderLine();
    }
    for (int line = 0; line < FRAME_HEIGHT; ++line) {
        EXPECT_EQ(EntryAt(line, 28), line >= 1 && line <= 8 ? 19 : 0) << "line " << line;
        EXPECT_EQ(EntryAt(line, 68), 0) << "line " << line;
        EXPECT_EQ(EntryAt(line, 108), 0) << "line " << line;
    }
}

TEST_P(RendererDrawing, EachLineMovesTheLinePointerOnByThePitch) {
    ppu::frameBuffer.linePointer = pixels.data();
    for (int line = 0; line < 5; ++line) {
        Mask(line % 2 ? 0 : SHOW_ALL);  // lines with the layers and lines of only the backdrop
        ppu::RenderLine();
    }
    EXPECT_EQ(ppu::frameBuffer.linePointer, pixels.data() + 5 * pitch);
    const size_t drawn = static_cast<size_t>(FRAME_WIDTH * bytesPerPixel);
    for (int line = 0; line < 6; ++line) {
        const uint8_t* start = pixels.data() + line * pitch;
        if (line < 5) {
            EXPECT_EQ(EntriesAt(line, 0, FRAME_WIDTH), std::vector<int>(FRAME_WIDTH, 0)) << "line " << line;
        }
        const uint8_t* rest = line < 5 ? start + drawn : start;
        const uint8_t* end = start + pitch;
        EXPECT_EQ(std::vector<uint8_t>(rest, end), std::vector<uint8_t>(static_cast<size_t>(end - rest), UNTOUCHED))
            << "line " << line;
    }
}

// The cartridge's pattern mapping in 1 KB or 4 KB windows, as the mappers
// keep it.
uint32_t MapBy1K(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[address >> 10]);
}
uint32_t MapBy4K(uint32_t address) {
    return address + static_cast<uint32_t>(ppu::chrBankOffsets[address >> 12]);
}

TEST_P(RendererDrawing, PatternFetchesGoThroughTheCartridgeMapping) {
    struct Case {
        const char* what;
        uint32_t (*map)(uint32_t);
        int windowBits;
        uint32_t banks[8];     // where each window's bank starts in chrMemory
        int firstLine[8];      // what tiles in windows 0-7 show
        int secondLine[8];     // the same after every window has been pointed at bank 0
    };
    const Case cases[] = {
        {"1 KB windows", MapBy1K, 10,
         {0x21C00, 0x21800, 0x21400, 0x21000, 0x20C00, 0x20800, 0x20400, 0x20000},
         {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37},
         {0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}},
        {"4 KB windows", MapBy4K, 12,
         {0x30000, 0x08000},
         {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37},
         {0x30, 0x31, 0x32, 0x33, 0x30, 0x31, 0x32, 0x33}},
    };
    // Background tiles $00, $40, $80, $C0 ($0000 base: windows 0-3) in the
    // first four columns; sprites 1-4 with the same tiles ($1000 base:
    // windows 4-7) at X 100, 116, 132, 148. (Sprite 0 stays away: its hit
    // test fetches patterns during evaluation.)
    Control(SPRITES_AT_1000);
    Mask(SHOW_ALL);
    for (int k = 0; k < 4; ++k) {
        ppu::WriteNameTableRam(k, std::vector<uint8_t>{static_cast<uint8_t>(0x40 * k)});
        PutSprite(1 + k, 0, 0x40 * k, 0, 100 + 16 * k);
    }
    for (const Case& c : cases) {
        ppu::MapChrAddress = c.map;
        std::memset(ppu::chrMemory, 0, ppu::CHR_MEMORY_SIZE);
        std::memset(ppu::chrBankOffsets, 0, sizeof ppu::chrBankOffsets);
        const uint32_t windows = 0x2000u >> c.windowBits;
        for (uint32_t w = 0; w < windows; ++w)
            ppu::chrBankOffsets[w] = static_cast<int32_t>(c.banks[w] - (w << c.windowBits));
        // Unmapped, every used tile reads $EE; mapped, the 1 KB window's own
        // code. All their pixels are opaque.
        for (uint32_t w = 0; w < 8; ++w) {
            CodedTile(w << 10, 0xEE, 0x11);
            CodedTile(ppu::MapChrAddress(w << 10), static_cast<uint8_t>(0x30 + w), static_cast<uint8_t>(~(0x30 + w)));
        }
        ppu::state.vramAddress = ppu::state.tempAddress = 0;
        Draw(1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(BitsAt(1, 8 + 8 * k).lo, c.firstLine[k]) << c.what << ", background window " << k;
            EXPECT_EQ(BitsAt(1, 108 + 16 * k).lo, c.firstLine[4 + k]) << c.what << ", sprite window " << 4 + k;
        }
        // A bank switch between lines shows from the next line.
        for (uint32_t w = 0; w < windows; ++w)
            ppu::chrBankOffsets[w] = static_cast<int32_t>(c.banks[0] - (w << c.windowBits));
        Draw(2);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(BitsAt(2, 8 + 8 * k).lo, c.secondLine[k]) << c.what << ", background window " << k;
            EXPECT_EQ(BitsAt(2, 108 + 16 * k).lo, c.secondLine[4 + k]) << c.what << ", sprite window " << 4 + k;
        }
    }
}

TEST_F(RendererEvaluation, SpriteZeroTestReadsThroughTheCartridgeMapping) {
    ppu::MapChrAddress = MapBy4K;
    ppu::chrBankOffsets[0] = 0x10000;
    ppu::chrBankOffsets[1] = 0x20000 - 0x1000;
    struct Case {
        uint8_t control;
        uint8_t unmapped;
        uint8_t mapped;
        bool hit;
    };
    const Case cases[] = {{0, 0x00, 0x80, true}, {0, 0xFF, 0x00, false},
                          {SPRITES_AT_1000, 0x00, 0x01, true}, {SPRITES_AT_1000, 0xFF, 0x00, false}};
    for (const Case& c : cases) {
        const uint32_t tile = (c.control & SPRITES_AT_1000) ? 0x1050 : 0x0050;
        SetRow(tile, 0, c.unmapped, c.unmapped);
        SetRow(ppu::MapChrAddress(tile), 0, c.mapped, 0x00);
        Control(c.control);
        PutSprite(0, 9, 5, 0, 0);
        ppu::state.spriteZeroPending = 0;
        ppu::EvaluateSprites(10);
        EXPECT_EQ(ppu::state.spriteZeroPending != 0, c.hit) << "control " << int{c.control} << " mapped " << int{c.mapped};
    }
}

// Pattern window 7 ($1C00-$1FFF) mapped onto the last 1 KB of chrMemory, so
// tile $FF of $1000 is its last 16 bytes.
uint32_t MapToTheEnd(uint32_t address) { return address + (ppu::CHR_MEMORY_SIZE - 0x2000); }

TEST_P(RendererDrawing, SpriteRowStaysInsideTheTileWhenTheHeightChangesDuringTheLine) {
    ppu::MapChrAddress = MapToTheEnd;
    DiagonalTile(MapToTheEnd(0x1FE0), 1);  // tile $FE: value 1
    DiagonalTile(MapToTheEnd(0x1FF0), 2);  // tile $FF: value 2
    Mask(SHOW_SPRITES | SPRITE_LEFT | BACKGROUND_LEFT);
    struct Case {
        uint8_t evaluated;  // $2000 when the line is evaluated
        uint8_t drawn;      // and when it is drawn
        uint8_t attributes;
        int row;
        int column;
        int value;
    };
    const Case cases[] = {
        {TALL_SPRITES | SPRITES_AT_1000, SPRITES_AT_1000, 0, 12, 4, 2},        // row 12 drawn as row 4 of $FF
        {TALL_SPRITES | SPRITES_AT_1000, SPRITES_AT_1000, FLIP_V, 12, 3, 2},   // row 4, flipped to row 3
        {TALL_SPRITES | SPRITES_AT_1000, SPRITES_AT_1000, FLIP_V, 15, 0, 2},   // row 7, flipped to row 0
        {SPRITES_AT_1000, TALL_SPRITES | SPRITES_AT_1000, 0, 5, 5, 1},         // row 5 of the upper tile $FE
        {SPRITES_AT_1000, TALL_SPRITES | SPRITES_AT_1000, FLIP_V, 7, 0, 2},    // row 7 flipped to 8: lower tile
    };
    for (const Case& c : cases) {
        PutSprite(0, 99 - c.row, 0xFF, c.attributes, 40);
        Control(c.evaluated);
        ppu::frameBuffer.linePointer = pixels.data() + 100 * pitch;
        ppu::EvaluateSprites(100);
        Control(c.drawn);
        ppu::RenderLine();
        std::vector<int> expected(8, 0);
        expected[static_cast<size_t>(c.column)] = 16 + c.value;
        EXPECT_EQ(EntriesAt(100, 48, 8), expected) << "from " << int{c.evaluated} << " to " << int{c.drawn}
                                                    << " attributes " << int{c.attributes} << " row " << c.row;
    }
}

// ---------------------------------------------------------------------------
// Depths

// Greyscale ANDs every colour index with $30 and the emphasis bits choose a
// tinted set, for the whole line, backdrop included; a PAL console swaps the
// red and green bits; the pause palette shows neither.
TEST_P(RendererDrawing, GreyscaleAndEmphasisTintTheLine) {
    video::SelectPalette(video::PALETTE_DEFAULT);
    ppu::WriteVideoMemory(0x3F00, 0x16);  // FF 37 1A; $10 is C8 C8 C8
    struct Case {
        uint8_t mask;
        bool pal;
        bool paused;
        uint32_t rgb;
    };
    const Case cases[] = {
        {0x00, false, false, 0xFF371A}, {0x20, false, false, 0xFF2913}, {0x40, false, false, 0xBE3713},
        {0x80, false, false, 0xBE291A}, {0xE0, false, false, 0xBE2913}, {0x20, true, false, 0xBE3713},
        {0x40, true, false, 0xFF2913},  {0x80, true, false, 0xBE291A},  {0x01, false, false, 0xC8C8C8},
        {0x81, false, false, 0x9595C8}, {0x19, false, false, 0xC8C8C8}, {0xE1, false, true, 0x00001A},
    };
    for (const Case& c : cases) {
        video::palEmphasis = c.pal;
        video::SelectPalette(c.paused ? video::PALETTE_PAUSE : video::PALETTE_DEFAULT);
        video::RefreshPaletteColours();
        ppu::WritePpuRegister(1, c.mask);
        Draw(10);
        const uint32_t expected =
            bytesPerPixel == 4 ? c.rgb : video::ConvertColour(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF).pixel16;
        for (int column : {0, 8, 100, 263})
            EXPECT_EQ(PixelAt(10, column), expected) << "mask " << int{c.mask} << (c.pal ? " PAL" : "")
                                                     << (c.paused ? " paused" : "") << ", column " << column;
    }
    // A colour written while the effects are on shows with them.
    video::palEmphasis = false;
    video::SelectPalette(video::PALETTE_DEFAULT);
    ppu::WritePpuRegister(1, 0x20);
    ppu::WriteVideoMemory(0x3F00, 0x30);
    Draw(11);
    EXPECT_EQ(PixelAt(11, 8), bytesPerPixel == 4 ? 0xFFBEBEu : video::ConvertColour(0xFF, 0xBE, 0xBE).pixel16);
    ppu::WritePpuRegister(1, 0);
}

class RendererDepth : public RendererTest {};

TEST_F(RendererDepth, OtherDepthsDrawNothing) {
    SolidTile(0x0000, 3);
    PutSprite(0, 0, 0, 0, 0);
    Mask(SHOW_ALL);
    for (int bits : {0, 8, 15, 24, 64}) {
        UseDepth(bits);
        ppu::state.vramAddress = ppu::state.tempAddress = 0x1234;
        ppu::frameBuffer.linePointer = pixels.data() + pitch;
        ppu::EvaluateSprites(1);
        ppu::RenderLine();
        EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), UNTOUCHED)) << bits << " bits";
        EXPECT_EQ(ppu::frameBuffer.linePointer, pixels.data() + pitch) << bits << " bits";
        EXPECT_EQ(ppu::state.vramAddress, 0x1234) << bits << " bits";
    }
}

TEST_F(RendererDepth, SixteenBitLineIsTheThirtyTwoBitLineRepacked) {
    uint16_t tables16[64];
    uint32_t tables32[64];
    std::memcpy(tables16, video::colourTable16, sizeof tables16);
    std::memcpy(tables32, video::colourTable32, sizeof tables32);
    video::LoadBuiltInPalettes();
    video::SelectPalette(video::PALETTE_DEFAULT);
    for (uint32_t i = 0; i < 32; ++i) ppu::WriteVideoMemory(0x3F00 + i, static_cast<uint8_t>((i * 11 + 0x30) & 0x3F));
    // A busy line: varied tiles and palettes, and sprites of every palette.
    for (uint32_t t = 0; t < 256; ++t) CodedTile(16 * t, static_cast<uint8_t>(t * 37), static_cast<uint8_t>(t * 91));
    std::vector<uint8_t> names(32), attributes(8);
    for (int column = 0; column < 32; ++column) names[column] = static_cast<uint8_t>(column * 5 + 1);
    for (int i = 0; i < 8; ++i) attributes[i] = static_cast<uint8_t>(0x1B * i + 0x4E);
    ppu::WriteNameTableRam(0, names);
    ppu::WriteNameTableRam(0x3C0, attributes);
    for (int n = 0; n < 8; ++n) PutSprite(n, 0, 0x60 + n, (n & 3) | (n & 4 ? BEHIND : 0), 30 * n);
    Mask(SHOW_ALL);

    std::vector<uint32_t> line32;
    for (int bits : {32, 16}) {
        UseDepth(bits);
        ppu::state.vramAddress = ppu::state.tempAddress = 0;
        Draw(1);
        if (bits == 32)
            for (int column = 0; column < FRAME_WIDTH; ++column) line32.push_back(PixelAt(1, column));
    }
    std::set<uint32_t> distinct(line32.begin(), line32.end());
    EXPECT_GE(distinct.size(), 10u);
    for (int column = 0; column < FRAME_WIDTH; ++column) {
        uint32_t p = line32[static_cast<size_t>(column)];
        uint32_t packed = (((p >> 16) & 0xFF) >> 3) << 11 | (((p >> 8) & 0xFF) >> 3) << 6 | ((p & 0xFF) >> 3);
        EXPECT_EQ(PixelAt(1, column), packed) << "column " << column;
        EXPECT_EQ(PixelAt(1, column) & 0x20, 0u) << "column " << column;
    }
    std::memcpy(video::colourTable16, tables16, sizeof tables16);
    std::memcpy(video::colourTable32, tables32, sizeof tables32);
}

// ---------------------------------------------------------------------------
// Through the frame driver

// The line number the frame driver is on, published in zero page $00 by the
// cartridge's line hook.
int publishedLine = 0;
void PublishLine() {
    cpu::workRam[0] = static_cast<uint8_t>(publishedLine);
    publishedLine = (publishedLine + 1) % FRAME_HEIGHT;
}

class RendererFrame : public RendererTest {};

TEST_F(RendererFrame, SpriteZeroHitReachesTheCpuOnTheNextLineAndEndsWithTheFrame) {
    // Each frame the program notes in $10,X the line on which it first sees
    // the sprite-0 bit, then in $20,X the line on which it sees it clear.
    const std::vector<uint8_t> program = {
        0xA2, 0x00,        // $8000 LDX #$00
        0xAD, 0x02, 0x20,  // $8002 LDA $2002
        0x29, 0x40,        //       AND #$40
        0xF0, 0xF9,        //       BEQ $8002
        0xA5, 0x00,        //       LDA $00
        0x95, 0x10,        //       STA $10,X
        0xAD, 0x02, 0x20,  // $800D LDA $2002
        0x29, 0x40,        //       AND #$40
        0xD0, 0xF9,        //       BNE $800D
        0xA5, 0x00,        //       LDA $00
        0x95, 0x20,        //       STA $20,X
        0xE8,              //       INX
        0x4C, 0x02, 0x80,  //       JMP $8002
    };
    struct Case {
        int line;  // where sprite 0's opaque row lies
        bool drawn;
    };
    for (const Case& c : {Case{1, false}, Case{100, true}, Case{100, false}, Case{238, true}}) {
        ResetState();
        std::memcpy(cpu::PrgMemory, program.data(), program.size());
        cpu::PrgMemory[0x7FFC] = 0x00;  // reset vector $8000
        cpu::PrgMemory[0x7FFD] = 0x80;
        cart::currentMapper.OnScanline = PublishLine;
        publishedLine = 0;
        std::memset(&cpu::workRam[0x10], 0xFF, 0x20);
        // Sprite 0's first row is opaque; nothing is shown.
        SolidTile(0x0000, 3);
        PutSprite(0, c.line - 1, 0, 0, 255);
        cpu::ResetCpu();

        for (int frame = 0; frame < 2; ++frame) {
            ppu::frameBuffer.linePointer = pixels.data();
            machine::RunFrame(machine::NTSC, c.drawn);
            EXPECT_EQ(cpu::workRam[0x10 + frame], c.line + 1) << "line " << c.line << ", frame " << frame;
            EXPECT_EQ(ppu::state.status & 0x40, 0) << "line " << c.line << ", frame " << frame;
        }
        EXPECT_EQ(cpu::workRam[0x20], 0) << "line " << c.line << ": clear from the next frame's first line";
        if (c.drawn) {
            EXPECT_EQ(EntriesAt(c.line, 0, FRAME_WIDTH), std::vector<int>(FRAME_WIDTH, 0)) << "line " << c.line;
        }
    }
}

}  // namespace
