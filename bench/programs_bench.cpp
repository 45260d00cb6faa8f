// Whole programs, frames per second: drawn 32-bit frames with sound, as the
// desktop program runs them. The public demos are run when ../shared is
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

void RunProgram(benchmark::State& state, const std::string& path) {
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no " + path).c_str());
        return;
    }
    machine::InitMachine();
    host::ops.BeginFrame = BeginPicture;
    host::ops.EndFrame = EndPicture;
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
BENCHMARK_CAPTURE(RunProgram, poll_pad, std::string(QUIVELA_BENCH_PROGRAMS) + "/poll_pad.nes");
BENCHMARK_CAPTURE(RunProgram, spritecans, SHARED + "/roms/demos/spritecans.nes");
BENCHMARK_CAPTURE(RunProgram, scroll, SHARED + "/roms/demos/scroll.nes");
BENCHMARK_CAPTURE(RunProgram, flowing_palette, SHARED + "/roms/demos/flowing_palette.nes");
BENCHMARK_CAPTURE(RunProgram, full_palette, SHARED + "/roms/demos/full_palette.nes");

}  // namespace
