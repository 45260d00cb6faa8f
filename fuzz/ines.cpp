// An iNES file as the open dialog or the command line hands it over.
#include "cartridge/rom_image.h"
#include "core/machine_state.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace fuzzing {

int RunInesImage(const uint8_t* data, size_t size) {
    BeginRun();
    std::string path = WriteScratchFile("game.nes", data, size);
    if (machine::LoadGame(path) == cart::LOAD_OK) {
        RunFrames(4);
        machine::ResetGame();
        RunFrames(2);
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
