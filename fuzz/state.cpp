// A save state loaded over a running game, from a slot file or a movie's
// snapshot (both reach the same restore).
#include <cstdlib>
#include <vector>

#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "snapshots/save_state.h"
#include "video/palette.h"

namespace fuzzing {

int RunSaveState(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    BeginRun();
    if (LoadImage(DemoImage(PickBoard(data[0]), data[1] & 1, false)) == cart::LOAD_OK) {
        RunFrames(1);
        int32_t result = snapshots::LoadState(data + 2, size - 2, 0);
        if (result >= 0) {
            video::RefreshPaletteColours();
            RunFrames(3);
            // A state the machine accepted and ran from saves and loads again.
            std::vector<uint8_t> saved(snapshots::STATE_BUFFER_SIZE);
            int32_t length = snapshots::SaveState(saved.data(), 0);
            if (length <= 0 || snapshots::LoadState(saved.data(), static_cast<size_t>(length), 0) != length)
                std::abort();
            RunFrames(1);
        }
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
