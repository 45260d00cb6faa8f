// A battery file (Battery/<name>.srm) read when its game loads, of any
// length, and written back when the game closes.
#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace fuzzing {

int RunBatteryFile(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    BeginRun();
    WriteScratchFile("Battery/game.srm", data + 1, size - 1);
    if (LoadImage(DemoImage(PickBoard(data[0]), data[0] & 0x80, true)) == cart::LOAD_OK) RunFrames(2);
    EndRun();
    return 0;
}

}  // namespace fuzzing
