#include "fuzz/support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "cartridge/rom_image.h"
#include "cheats/game_genie.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/machine_state.h"
#include "input/ports.h"
#include "ppu/registers.h"
#include "ppu/renderer.h"
#include "snapshots/movie.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "video/palette.h"

namespace resources {
// The demo program's image, built into the fuzz targets.
extern const unsigned char demoImageData[];
}  // namespace resources

namespace fuzzing {

namespace {

constexpr size_t DEMO_IMAGE_SIZE = 16 + 16384 + 8192;  // header, one PRG bank, one CHR bank

std::filesystem::path scratch;

// One frame of picture storage, as the headless runner keeps it.
uint32_t pictureStorage[ppu::FRAME_WIDTH * ppu::FRAME_HEIGHT];

int BeginPicture() {
    ppu::frameBuffer.linePointer = reinterpret_cast<uint8_t*>(pictureStorage);
    ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
    return 0;
}
void EndPicture() {}

// The same noise on every run, so that a kept input replays the same way.
uint32_t FixedNoiseSeed() { return 1; }

std::vector<uint8_t> heldPads;
size_t pollCount;

// Port 1's keys held as this poll's pad byte says.
bool ReadHeldKeys(input::KeyboardState& state) {
    std::memset(state.keys, 0, sizeof state.keys);
    if (heldPads.empty()) return true;
    uint8_t pad = heldPads[std::min(pollCount, heldPads.size() - 1)];
    ++pollCount;
    for (int i = 0; i < input::BUTTON_COUNT; ++i) {
        const input::Binding& binding = input::controllers[0].bindings[i];
        if ((pad >> i & 1) && binding.source == input::SOURCE_KEYBOARD && binding.code >= 0 &&
            binding.code < input::KEY_CODE_COUNT)
            state.keys[binding.code] = 0x80;
    }
    return true;
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // In memory when the system offers it: the library flushes every file
    // it replaces to the disk, which would otherwise take most of a run.
    std::error_code ignored;
    std::string base = std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/quivela-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratch = pattern;
    machine::InitMachine();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(scratch, error);
    });
}

}  // namespace

void BeginRun() {
    SetUpOnce();
    host::InstallDefaultHost();
    host::ops.BeginFrame = BeginPicture;
    host::ops.EndFrame = EndPicture;
    machine::startDirectory = scratch.string();
    // The two things a load keeps by design: the CPU's cycle budget carries
    // its remainder from one game to the next, and the picture unit's read
    // buffer changes only by $2006 and $2007. Each input starts with neither,
    // so that it runs alike whatever ran before.
    cpu::cycleBudget = 0;
    ppu::state.readBuffer = 0;
    apu::NoiseSeed = FixedNoiseSeed;
    apu::soundSettings = apu::DEFAULT_SOUND_SETTINGS;
    sound::CreateSoundOutput();
    ppu::rendererSettings = {};
    ppu::SetUpRenderer(32);
    video::LoadBuiltInPalettes();
    video::paletteSetting = video::PALETTE_DEFAULT;
    std::memset(video::customPalette, 0, sizeof video::customPalette);
    video::customHasTints = false;
    snapshots::slotSettings = {};
    cheats::ClearCodes();
    input::InstallNoInputDevices();
    input::devices.ReadKeyboard = ReadHeldKeys;
    input::controllers[0] = input::DefaultController(0);
    input::controllers[1] = input::DefaultController(1);
    input::zapperEnabled = 0;
    heldPads.clear();
    pollCount = 0;
}

void EndRun() {
    snapshots::StopMovie();
    if (machine::gameLoaded) machine::CloseGame();
    cheats::ClearCodes();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::path path = scratch / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

void SetBoardNumber(uint8_t* header, const cart::BoardKind& board) {
    bool nes2 = board.submapper != cart::ANY_SUBMAPPER;
    header[6] = static_cast<uint8_t>((header[6] & 0x0F) | (board.number & 0x0F) << 4);
    header[7] = static_cast<uint8_t>((board.number & 0xF0) | (nes2 ? 0x08 : 0));
    header[8] = static_cast<uint8_t>(nes2 ? board.submapper << 4 | (board.number >> 8 & 0x0F) : 0);
}

std::string BoardName(const cart::BoardKind& board) {
    std::string name = std::to_string(board.number);
    if (board.submapper != cart::ANY_SUBMAPPER) name += "." + std::to_string(board.submapper);
    return name;
}

std::vector<uint8_t> DemoImage(const cart::BoardKind& board, bool chrRam, bool battery) {
    std::vector<uint8_t> image(resources::demoImageData, resources::demoImageData + DEMO_IMAGE_SIZE);
    image[6] = static_cast<uint8_t>((image[6] & 0x0D) | (battery ? 0x02 : 0));
    SetBoardNumber(image.data(), board);
    if (chrRam) {
        image[5] = 0;
        image.resize(16 + 16384);
    }
    return image;
}

int32_t LoadImage(const std::vector<uint8_t>& image) {
    return machine::LoadGame(WriteScratchFile("game.nes", image.data(), image.size()));
}

void HoldPads(const uint8_t* pads, size_t count) {
    heldPads.assign(pads, pads + count);
    pollCount = 0;
}

void RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
        machine::RunFrame(apu::soundSettings.timing == 1 ? machine::PAL : machine::NTSC, i % 2 == 0);
        const uint8_t* released = nullptr;
        sound::TakeReleasedSegment(&released);
    }
}

}  // namespace fuzzing
