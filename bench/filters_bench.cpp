// The stretch filters over a whole frame (240 lines), at both depths.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "ppu/renderer.h"
#include "video/filters.h"

namespace {

template <typename Pixel>
void StretchWholeFrame(benchmark::State& state, video::StretchFilter filter) {
    std::vector<Pixel> picture(ppu::FRAME_WIDTH * ppu::FRAME_HEIGHT);
    // Each pixel is its index times a fixed constant, cut to the pixel's width, so neighbouring
    // pixels differ and the filters cannot take a uniform-colour path.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<Pixel>(i * 2654435761u);
    std::vector<Pixel> image(video::STRETCHED_WIDTH * video::STRETCHED_HEIGHT);
    for (auto _ : state) {
        // The depth is given in bits (16 or 32, from the pixel type), and the last argument
        // stretches every line of the frame in one call.
        filter(sizeof(Pixel) * 8, picture.data(), image.data(), ppu::FRAME_HEIGHT);
        // Both calls keep the compiler from dropping the filter's stores to an image nobody reads.
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    // At 256 source pixels per line and 240 lines, each iteration counts 61440 items.
    state.SetItemsProcessed(state.iterations() * 256 * ppu::FRAME_HEIGHT);  // source pixels
}

void Stretch16(benchmark::State& state, video::StretchFilter filter) { StretchWholeFrame<uint16_t>(state, filter); }
void Stretch32(benchmark::State& state, video::StretchFilter filter) { StretchWholeFrame<uint32_t>(state, filter); }

// Each use registers two benchmarks, Stretch16/name and Stretch32/name, over the same filter.
#define FILTER_BENCHMARKS(name, filter)         \
    BENCHMARK_CAPTURE(Stretch16, name, filter); \
    BENCHMARK_CAPTURE(Stretch32, name, filter);

FILTER_BENCHMARKS(interpolation, video::InterpolationFilter)
FILTER_BENCHMARKS(smart_scale, video::SmartScaleFilter)
FILTER_BENCHMARKS(pixel_double, video::PixelDoubleFilter)
FILTER_BENCHMARKS(scanlines_full, video::ScanlinesFullFilter)
FILTER_BENCHMARKS(scanlines_75, video::Scanlines75Filter)
FILTER_BENCHMARKS(scanlines_50, video::Scanlines50Filter)
FILTER_BENCHMARKS(scanlines_25, video::Scanlines25Filter)
FILTER_BENCHMARKS(led, video::LedFilter)

}  // namespace
