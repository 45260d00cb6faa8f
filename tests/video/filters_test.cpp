// The stretch filters: the 2 x 2 block of each filter for chosen pixels at
// both depths, the rows the NTSC viewport writes, column 511, the last
// picture line, and the choice of filter by setting.
#include "video/filters.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ppu/renderer.h"

namespace {

using video::StretchFilter;

constexpr int W = ppu::FRAME_WIDTH;
constexpr int H = ppu::FRAME_HEIGHT;
constexpr int OUT_W = video::STRETCHED_WIDTH;
constexpr int OUT_H = video::STRETCHED_HEIGHT;

struct NamedFilter {
    const char* name;
    StretchFilter filter;
    bool clearsLastColumn;
};
const std::vector<NamedFilter> FILTERS = {
    {"interpolation", video::InterpolationFilter, true},
    {"smart scale", video::SmartScaleFilter, true},
    {"pixel double", video::PixelDoubleFilter, false},
    {"black scanlines", video::ScanlinesFullFilter, false},
    {"75% scanlines", video::Scanlines75Filter, false},
    {"50% scanlines", video::Scanlines50Filter, false},
    {"25% scanlines", video::Scanlines25Filter, false},
    {"dot matrix", video::LedFilter, false},
};

// A picture and a stretched image of one depth; the image starts filled with
// a value no filter writes, so unwritten pixels show. The picture is exactly
// one frame, so a read past it is caught by the sanitizer build.
template <typename Pixel>
struct Frame {
    static constexpr Pixel UNWRITTEN = static_cast<Pixel>(0xDEADBEEF);
    std::vector<Pixel> picture = std::vector<Pixel>(W * H, 0);
    std::vector<Pixel> image = std::vector<Pixel>(OUT_W * OUT_H, UNWRITTEN);
    Pixel& At(int column, int line) { return picture[line * W + column]; }
    Pixel Out(int column, int row) const { return image[row * OUT_W + column]; }
    void Run(StretchFilter filter, int lineCount) {
        filter(sizeof(Pixel) * 8, picture.data(), image.data(), lineCount);
    }
};

struct BlockCase {
    const char* what;
    StretchFilter filter;
    uint32_t a, b, c, d;                         // A, its right, below and below-right neighbours
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

// Puts A..D at picture column 8 + x of line y and the next, runs the filter
// and checks the block at destination columns 2x, 2x + 1 of rows 2y, 2y + 1.
template <typename Pixel>
void CheckBlocks(const std::vector<BlockCase>& cases) {
    constexpr int x = 10, y = 20;
    for (const BlockCase& c : cases) {
        Frame<Pixel> frame;
        frame.At(8 + x, y) = static_cast<Pixel>(c.a);
        frame.At(9 + x, y) = static_cast<Pixel>(c.b);
        frame.At(8 + x, y + 1) = static_cast<Pixel>(c.c);
        frame.At(9 + x, y + 1) = static_cast<Pixel>(c.d);
        frame.Run(c.filter, H);
        EXPECT_EQ(frame.Out(2 * x, 2 * y), c.topLeft) << c.what;
        EXPECT_EQ(frame.Out(2 * x + 1, 2 * y), c.topRight) << c.what;
        EXPECT_EQ(frame.Out(2 * x, 2 * y + 1), c.bottomLeft) << c.what;
        EXPECT_EQ(frame.Out(2 * x + 1, 2 * y + 1), c.bottomRight) << c.what;
    }
}

TEST(StretchFilters, BlocksAt16Bits) {
    constexpr uint32_t RED = 0xF800, BLUE = 0x001F, WHITE = 0xFFDF, MAGENTA = 0xF81F;
    // Red and blue mixed: red 15, blue 15.
    constexpr uint32_t PURPLE = 0x780F;
    CheckBlocks<uint16_t>({
        {"pixel doubling copies A", video::PixelDoubleFilter, MAGENTA, 0, 0, 0, MAGENTA, MAGENTA, MAGENTA, MAGENTA},
        {"50% scanlines halve the odd row", video::Scanlines50Filter, WHITE, 0, 0, 0, WHITE, WHITE, 0x7BCF, 0x7BCF},
        {"75% scanlines keep a quarter", video::Scanlines75Filter, WHITE, 0, 0, 0, WHITE, WHITE, 0x39C7, 0x39C7},
        {"25% scanlines keep three quarters", video::Scanlines25Filter, WHITE, 0, 0, 0, WHITE, WHITE, 0xBDD7,
         0xBDD7},
        {"black scanlines", video::ScanlinesFullFilter, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, 0, 0},
        {"dot matrix", video::LedFilter, WHITE, WHITE, WHITE, WHITE, WHITE, 0, 0, 0},
        {"interpolation of red beside blue", video::InterpolationFilter, RED, BLUE, RED, BLUE, RED, PURPLE, RED,
         PURPLE},
        {"edge-preserving with red A, D and blue B, C blends all four", video::SmartScaleFilter, RED, BLUE, BLUE, RED,
         RED, PURPLE, PURPLE, PURPLE},
        // A bit 5 set in a source pixel is copied with A but never computed.
        {"computed pixels clear bit 5", video::InterpolationFilter, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFDF,
         0xFFDF, 0xFFDF},
    });
}

TEST(StretchFilters, BlocksAt32Bits) {
    constexpr uint32_t WHITE = 0xFFFFFF, RED = 0xFF0000, BLUE = 0x0000FF;
    CheckBlocks<uint32_t>({
        {"pixel doubling copies A", video::PixelDoubleFilter, 0x123456, 0, 0, 0, 0x123456, 0x123456, 0x123456,
         0x123456},
        {"25% scanlines keep three quarters", video::Scanlines25Filter, 0x00FF8040, 0, 0, 0, 0x00FF8040, 0x00FF8040,
         0x00BF6030, 0x00BF6030},
        {"50% scanlines", video::Scanlines50Filter, 0x00FF8040, 0, 0, 0, 0x00FF8040, 0x00FF8040, 0x007F4020,
         0x007F4020},
        {"75% scanlines", video::Scanlines75Filter, 0x00FF8040, 0, 0, 0, 0x00FF8040, 0x00FF8040, 0x003F2010,
         0x003F2010},
        {"interpolation of black left of white", video::InterpolationFilter, 0, WHITE, 0, WHITE, 0, 0x007F7F7F, 0,
         0x007F7F7F},
        {"interpolation's eight-term blend", video::InterpolationFilter, 0x000000, 0x000010, 0x000020, 0x000031,
         0x000000, 0x000008, 0x000010, 0x000018},
        // The rules of the edge-preserving corner, in order.
        {"edge rule 1: crossed pairs blend", video::SmartScaleFilter, RED, BLUE, BLUE, RED, RED, 0x7F007F, 0x7F007F,
         0x7F007F},
        {"edge rule 2: A equals D", video::SmartScaleFilter, RED, BLUE, WHITE, RED, RED, 0x7F007F, 0xFF7F7F, RED},
        {"edge rule 3: B equals C", video::SmartScaleFilter, RED, BLUE, BLUE, WHITE, RED, 0x7F007F, 0x7F007F, BLUE},
        {"edge rule 4: avg(A, C) = avg(B, D)", video::SmartScaleFilter, 0x10, 0x14, 0x20, 0x1C, 0x10, 0x12, 0x18,
         0x18},
        {"edge rule 5: avg(A, B) = avg(C, D)", video::SmartScaleFilter, 0x10, 0x20, 0x14, 0x1C, 0x10, 0x18, 0x12,
         0x18},
        {"edge rule 6: otherwise blend", video::SmartScaleFilter, 0x00, 0x10, 0x20, 0x31, 0x00, 0x08, 0x10, 0x18},
        {"all four equal", video::SmartScaleFilter, RED, RED, RED, RED, RED, RED, RED, RED},
        {"computed pixels clear the top byte", video::InterpolationFilter, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
         0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
    });
}

// A picture where every pixel differs from its neighbours.
template <typename Pixel>
void FillPattern(Frame<Pixel>& frame) {
    for (int line = 0; line < H; ++line)
        for (int column = 0; column < W; ++column)
            frame.At(column, line) = static_cast<Pixel>((line * 7 + column * 13 + 1) * (sizeof(Pixel) == 2 ? 0x0841 : 0x010101));
}

template <typename Pixel>
void CheckWrittenRows(const char* depth) {
    struct Case {
        int lineCount;
        int firstRow, endRow;
    };
    for (const Case& c : {Case{240, 0, 480}, Case{224, 16, 464}}) {
        for (const NamedFilter& f : FILTERS) {
            Frame<Pixel> frame;
            FillPattern(frame);
            frame.Run(f.filter, c.lineCount);
            int unwrittenInside = 0, writtenOutside = 0;
            for (int row = 0; row < OUT_H; ++row) {
                bool inside = row >= c.firstRow && row < c.endRow;
                for (int column = 0; column < OUT_W; ++column) {
                    bool unwritten = frame.Out(column, row) == Frame<Pixel>::UNWRITTEN;
                    if (inside && unwritten) ++unwrittenInside;
                    if (!inside && !unwritten) ++writtenOutside;
                }
            }
            EXPECT_EQ(unwrittenInside, 0) << f.name << " at " << depth << " bits, " << c.lineCount << " lines";
            EXPECT_EQ(writtenOutside, 0) << f.name << " at " << depth << " bits, " << c.lineCount << " lines";
        }
    }
}

TEST(StretchFilters, NtscViewportWritesOnlyRows16To463) {
    CheckWrittenRows<uint16_t>("16");
    CheckWrittenRows<uint32_t>("32");
}

// Interpolation and edge-preserving scaling blacken column 511 on every row
// they write; the others leave there what their block computes from picture
// column 263.
template <typename Pixel>
void CheckLastColumn(const char* depth) {
    for (const NamedFilter& f : FILTERS) {
        Frame<Pixel> frame;
        FillPattern(frame);
        frame.Run(f.filter, H);
        Frame<Pixel> expected;
        FillPattern(expected);
        for (int row = 0; row < OUT_H; ++row) {
            Pixel value = frame.Out(OUT_W - 1, row);
            if (f.clearsLastColumn) {
                EXPECT_EQ(value, 0) << f.name << " row " << row << " at " << depth << " bits";
            } else {
                // The right half of the block: A in the top row of every filter
                // but the dot matrix, which leaves 3 of its 4 pixels black.
                bool top = row % 2 == 0;
                Pixel a = expected.At(263, row / 2);
                if (f.filter == video::LedFilter) {
                    EXPECT_EQ(value, 0) << f.name << " row " << row;
                } else if (top || f.filter == video::PixelDoubleFilter) {
                    EXPECT_EQ(value, a) << f.name << " row " << row << " at " << depth << " bits";
                }
            }
        }
        // The pattern is not black there, so the zeros above are the rule's.
        EXPECT_NE(expected.At(263, 0), 0);
        if (f.filter == video::LedFilter) {
            EXPECT_EQ(frame.Out(OUT_W - 2, 0), expected.At(263, 0));
        }
    }
}

TEST(StretchFilters, Column511) {
    CheckLastColumn<uint16_t>("16");
    CheckLastColumn<uint32_t>("32");
}

TEST(StretchFilters, DotMatrixLeavesThreeOfFourPixelsBlack) {
    Frame<uint32_t> frame;
    for (uint32_t& pixel : frame.picture) pixel = 0xFFFFFF;
    frame.Run(video::LedFilter, H);
    int black = 0;
    for (int row = 0; row < OUT_H; ++row) {
        for (int column = 0; column < OUT_W; ++column) {
            bool lit = row % 2 == 0 && column % 2 == 0;
            EXPECT_EQ(frame.Out(column, row), lit ? 0xFFFFFFu : 0u) << column << "," << row;
            if (!lit) ++black;
        }
    }
    EXPECT_EQ(black, OUT_W * OUT_H * 3 / 4);
}

// There is no line below line 239: the line itself stands in for it. A white
// last line over black therefore gives white, not a blend with black, in the
// last row of the blending filters.
TEST(StretchFilters, LastLineUsesItselfAsTheLineBelow) {
    for (StretchFilter filter : {video::InterpolationFilter, video::SmartScaleFilter}) {
        Frame<uint16_t> frame;
        for (int column = 0; column < W; ++column) frame.At(column, H - 1) = 0xFFDF;
        frame.Run(filter, H);
        for (int column = 0; column < OUT_W - 1; ++column) EXPECT_EQ(frame.Out(column, OUT_H - 1), 0xFFDF) << column;
        // Line 238, black over the white line, blends with it.
        EXPECT_EQ(frame.Out(0, OUT_H - 3), 0x7BCF);
    }
}

TEST(StretchFilters, OtherDepthsWriteNothing) {
    for (int depth : {0, 8, 15, 24}) {
        for (const NamedFilter& f : FILTERS) {
            Frame<uint32_t> frame;
            FillPattern(frame);
            f.filter(depth, frame.picture.data(), frame.image.data(), H);
            for (uint32_t pixel : frame.image) {
                ASSERT_EQ(pixel, Frame<uint32_t>::UNWRITTEN) << f.name << " at " << depth;
            }
        }
    }
}

TEST(StretchFilters, SettingSelectsTheFilter) {
    EXPECT_EQ(video::SelectStretchFilter(video::FILTER_NONE), nullptr);
    for (size_t i = 0; i < FILTERS.size(); ++i)
        EXPECT_EQ(video::SelectStretchFilter(static_cast<int>(i) + 1), FILTERS[i].filter) << FILTERS[i].name;
    for (int outside : {-1, 9, 1000}) EXPECT_EQ(video::SelectStretchFilter(outside), nullptr) << outside;
}

}  // namespace
