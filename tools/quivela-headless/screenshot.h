// PNG screenshots of the picture storage.
#pragma once
#include <cstdint>
#include <string>

// Writes columns 8-263 of all 240 lines of a 272 x 240 picture of `depth`
// bits per pixel (16 or 32) as an RGB PNG. Returns "" or what went wrong.
std::string WriteScreenshot(const std::string& path, const uint32_t* picture, int depth);
// Writes a 512 x 480 stretched image of `depth` bits per pixel (rows of 512
// pixels without gaps) as an RGB PNG. Returns "" or what went wrong.
std::string WriteStretchedScreenshot(const std::string& path, const uint32_t* image, int depth);
