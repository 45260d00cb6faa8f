// Stretch filters: pure functions that turn the 256 picture columns of a
// frame into a 512 x 480 image, for the full-screen display. Each source
// pixel A (with its right neighbour B, the pixel below C and the pixel
// below-right D) becomes a 2 x 2 block. Pixels stay in the layout of their
// depth; no colour conversion is done.
#pragma once
#include <cstdint>

namespace video {

// The values of the stretchFilter setting, in the order of the full-screen
// stretch list.
enum StretchFilterChoice : int {
    FILTER_NONE = 0,            // the display's own stretching, no software filter
    FILTER_INTERPOLATION = 1,
    FILTER_SMART_SCALE = 2,     // edge-preserving scaling
    FILTER_PIXEL_DOUBLE = 3,
    FILTER_SCANLINES_FULL = 4,  // black odd rows
    FILTER_SCANLINES_75 = 5,    // odd rows at a quarter of the brightness
    FILTER_SCANLINES_50 = 6,    // odd rows at half
    FILTER_SCANLINES_25 = 7,    // odd rows at three quarters
    FILTER_LED = 8,             // dot matrix
};
constexpr int STRETCH_FILTER_CHOICES = 9;

constexpr int STRETCHED_WIDTH = 512;
constexpr int STRETCHED_HEIGHT = 480;
// With this line count only source lines 8-231 are filtered, into
// destination rows 16-463; any other count means all 240 lines.
constexpr int NTSC_VIEWPORT_LINES = 224;

// Takes the depth (16 or 32; any other does nothing), line 0 of a 272 x 240
// picture at that depth (the picture in columns 8-263, lines following each
// other without gaps), a 512 x 480 destination of the same depth without
// gaps, and the line count. Writes the 2 x 2 block of every filtered source
// pixel; the last picture line uses itself as the line below.
using StretchFilter = void (*)(int bitsPerPixel, const void* source, void* destination, int lineCount);

void InterpolationFilter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void SmartScaleFilter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void PixelDoubleFilter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void ScanlinesFullFilter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void Scanlines75Filter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void Scanlines50Filter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void Scanlines25Filter(int bitsPerPixel, const void* source, void* destination, int lineCount);
void LedFilter(int bitsPerPixel, const void* source, void* destination, int lineCount);

// The filter a stretchFilter value selects: nullptr for FILTER_NONE and for
// any value outside 1-8.
StretchFilter SelectStretchFilter(int choice);

}  // namespace video
