// Whole programs, frames per second: drawn 32-bit frames with sound. Shown
// frames have their pixels painted, as the desktop program paints every
// frame it shows; the others are drawn only, as the runner's frame loop and
// run-ahead's hidden frames are. The public demos are run when ../shared is
// there; the controller-polling program always.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "apu/registers.h"
#include "cartridge/rom_image.h"
#include "core/host.h"
#include "machine/frame.h"
#include "ppu/renderer.h"
#include "sound/stream.h"

namespace {

std::vector<uint8_t> picture(static_cast<size_t>(ppu::FRAME_WIDTH) * ppu::FRAME_HEIGHT * 4);

int BeginPicture() {
    ppu::frameBuffer = {picture.data(), ppu::FRAME_WIDTH * 4, 4};
    return 0;
}
void EndPicture() {}
void EndShownPicture() { ppu::PaintLines(); }

void RunProgram(benchmark::State& state, const std::string& path, bool shown) {
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no " + path).c_str());
        return;
    }
    machine::InitMachine();
    host::ops.BeginFrame = BeginPicture;
    host::ops.EndFrame = shown ? EndShownPicture : EndPicture;
    apu::soundSettings.sampleRate = 44100;
    apu::soundSettings.stereo = 1;
    sound::CreateSoundOutput();
    ppu::SetUpRenderer(32);
    if (machine::LoadGame(path) != cart::LOAD_OK) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    for (auto _ : state) machine::RunFrame(machine::NTSC, true);
    state.SetItemsProcessed(state.iterations());  // frames
    machine::CloseGame();
}

const std::string SHARED = QUIVELA_SHARED_DIR;
const std::string POLL_PAD = std::string(QUIVELA_BENCH_PROGRAMS) + "/poll_pad.nes";
BENCHMARK_CAPTURE(RunProgram, poll_pad, POLL_PAD, false);
BENCHMARK_CAPTURE(RunProgram, poll_pad_shown, POLL_PAD, true);
BENCHMARK_CAPTURE(RunProgram, spritecans, SHARED + "/roms/demos/spritecans.nes", false);
BENCHMARK_CAPTURE(RunProgram, spritecans_shown, SHARED + "/roms/demos/spritecans.nes", true);
BENCHMARK_CAPTURE(RunProgram, scroll, SHARED + "/roms/demos/scroll.nes", false);
BENCHMARK_CAPTURE(RunProgram, scroll_shown, SHARED + "/roms/demos/scroll.nes", true);
BENCHMARK_CAPTURE(RunProgram, flowing_palette, SHARED + "/roms/demos/flowing_palette.nes", false);
BENCHMARK_CAPTURE(RunProgram, flowing_palette_shown, SHARED + "/roms/demos/flowing_palette.nes", true);
BENCHMARK_CAPTURE(RunProgram, full_palette, SHARED + "/roms/demos/full_palette.nes", false);
BENCHMARK_CAPTURE(RunProgram, full_palette_shown, SHARED + "/roms/demos/full_palette.nes", true);

}  // namespace
