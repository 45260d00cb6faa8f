// Quivela.cfg as the program reads it at start-up, its options applied as
// the program applies them, a game run with them, then saved and read back.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "input/ports.h"
#include "ppu/renderer.h"
#include "shell/settings.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "video/filters.h"
#include "video/palette.h"

namespace fuzzing {

namespace {

// What the desktop program takes from the record into the library's units:
// the options it applies after its menus, then the palette and controllers
// it copies in at start-up.
void Apply(const shell::Settings& s) {
    shell::ApplySettingsToUnits(s);
    std::memcpy(video::customPalette, s.customPalette, sizeof video::customPalette);
    input::Controller* c = input::controllers;
    c[0].plugged = s.player1Plugged;
    c[1].plugged = s.player2Plugged;
    c[0].turboEnabled = s.player1TurboEnabled;
    c[1].turboEnabled = s.player2TurboEnabled;
    std::memcpy(c[0].bindings, s.player1Bindings, sizeof c[0].bindings);
    std::memcpy(c[1].bindings, s.player2Bindings, sizeof c[1].bindings);
    std::memcpy(c[0].turboBindings, s.player1TurboBindings, sizeof c[0].turboBindings);
    std::memcpy(c[1].turboBindings, s.player2TurboBindings, sizeof c[1].turboBindings);
    c[0].turboPeriod = s.player1TurboPeriod;
    c[1].turboPeriod = s.player2TurboPeriod;
}

}  // namespace

int RunSettingsFile(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    BeginRun();
    std::vector<uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) && file.size() >= shell::SETTINGS_FILE_SIZE) {
        // A whole file with a right checksum reaches the checks of the fields.
        shell::Settings record;
        std::memcpy(&record, file.data() + shell::CHECKSUM_SIZE, sizeof record);
        const uint32_t sum = shell::SettingsChecksum(record);
        std::memcpy(file.data(), &sum, sizeof sum);
    }
    WriteScratchFile(shell::SETTINGS_FILE_NAME, file.data(), file.size());
    shell::Settings settings;
    shell::LoadSettings(settings);
    Apply(settings);
    sound::CreateSoundOutput();
    video::SelectPalette(video::paletteSetting);

    if (LoadImage(DemoImage(PickBoard(0), false, false)) == cart::LOAD_OK) {
        uint8_t pads[] = {0x00, 0x09, 0x81, 0x40};
        HoldPads(pads, sizeof pads);
        RunFrames(3);
        // The chosen stretch filter over the last picture.
        std::vector<uint32_t> source(ppu::FRAME_WIDTH * ppu::FRAME_HEIGHT);
        std::vector<uint32_t> stretched(video::STRETCHED_WIDTH * video::STRETCHED_HEIGHT);
        if (video::StretchFilter filter = video::SelectStretchFilter(settings.stretchFilter))
            filter(32, source.data(), stretched.data(), ppu::FRAME_HEIGHT);
        // The slot commands build file names from the slot setting.
        snapshots::SaveStateCommand();
        snapshots::LoadStateCommand();
        RunFrames(1);
    }

    // What was read and made safe is saved and read back unchanged.
    if (shell::SaveSettings(settings) != 0) std::abort();
    shell::Settings again;
    shell::LoadSettings(again);
    if (std::memcmp(&settings, &again, sizeof settings) != 0) std::abort();
    EndRun();
    return 0;
}

}  // namespace fuzzing
