#include "screenshot.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ppu/renderer.h"

namespace {

constexpr int WIDTH = 256;

// A 5-bit channel spread over 8 bits, so that white stays white.
uint8_t Expand5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }

void RowToRgb(const uint8_t* line, int depth, uint8_t* rgb) {
    for (int x = 0; x < WIDTH; ++x) {
        int column = x + ppu::FRAME_MARGIN;
        if (depth == 16) {
            uint16_t pixel;
            std::memcpy(&pixel, line + 2 * column, 2);
            rgb[3 * x] = Expand5(pixel >> 11);
            rgb[3 * x + 1] = Expand5((pixel >> 6) & 31);
            rgb[3 * x + 2] = Expand5(pixel & 31);
        } else {
            uint32_t pixel;
            std::memcpy(&pixel, line + 4 * column, 4);
            rgb[3 * x] = static_cast<uint8_t>(pixel >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(pixel);
        }
    }
}

}  // namespace

std::string WriteScreenshot(const std::string& path, const uint32_t* picture, int depth) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot write '" + path + "'";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "cannot write '" + path + "'";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, ppu::FRAME_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture);
    int pitch = ppu::FRAME_WIDTH * depth / 8;
    std::vector<uint8_t> row(3 * WIDTH);
    for (int y = 0; y < ppu::FRAME_HEIGHT; ++y) {
        RowToRgb(bytes + y * pitch, depth, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? std::string() : "cannot write '" + path + "'";
}
