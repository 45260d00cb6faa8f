/*
 * Turns a rendered picture into an RGB PNG with libpng. The public writers only work out where the
 * first row starts, how many pixels a row has and how many bytes lie between rows. WritePng walks
 * those rows, and RowToRgb converts each one into 8-bit RGB triples in a single reused buffer.
 */
#include "screenshot.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ppu/renderer.h"
#include "video/filters.h"

namespace {

constexpr int WIDTH = 256;

// A 5-bit channel spread over 8 bits, so that white stays white.
uint8_t Expand5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }

// Any depth other than 16 is read as 32-bit. A 16-bit pixel gives red from bits 11-15, green from
// bits 6-10 and blue from bits 0-4. A 32-bit pixel gives red, green and blue from bytes 2, 1 and
// 0, and its top byte is ignored.
void RowToRgb(const uint8_t* line, int width, int depth, uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        if (depth == 16) {
            uint16_t pixel;
            std::memcpy(&pixel, line + 2 * x, 2);
            rgb[3 * x] = Expand5(pixel >> 11);
            rgb[3 * x + 1] = Expand5((pixel >> 6) & 31);
            rgb[3 * x + 2] = Expand5(pixel & 31);
        } else {
            uint32_t pixel;
            std::memcpy(&pixel, line + 4 * x, 4);
            rgb[3 * x] = static_cast<uint8_t>(pixel >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(pixel);
        }
    }
}

// Writes `height` rows of `width` pixels, the first at `pixels`, each
// `pitch` bytes after the one before.
std::string WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int pitch, int depth) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot write '" + path + "'";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back to this setjmp on any later error, so this branch also cleans up after
    // failures in the writes below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "cannot write '" + path + "'";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(3 * width);
    for (int y = 0; y < height; ++y) {
        RowToRgb(pixels + y * pitch, width, depth, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose is checked because buffered bytes can still fail to reach the file.
    return std::fclose(file) == 0 ? std::string() : "cannot write '" + path + "'";
}

}  // namespace

std::string WriteScreenshot(const std::string& path, const uint32_t* picture, int depth) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture);
    int bytesPerPixel = depth / 8;
    // Each row starts past the frame margin and the next one begins a full frame row later, so
    // only the WIDTH (256) columns are written; at depth 16 every offset counts 2 bytes per pixel.
    return WritePng(path, bytes + ppu::FRAME_MARGIN * bytesPerPixel, WIDTH, ppu::FRAME_HEIGHT,
                    ppu::FRAME_WIDTH * bytesPerPixel, depth);
}

std::string WriteStretchedScreenshot(const std::string& path, const uint32_t* image, int depth) {
    return WritePng(path, reinterpret_cast<const uint8_t*>(image), video::STRETCHED_WIDTH, video::STRETCHED_HEIGHT,
                    video::STRETCHED_WIDTH * depth / 8, depth);
}
