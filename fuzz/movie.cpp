// A movie file played over the demo, as the play command opens it.
#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "snapshots/movie.h"

namespace fuzzing {

int RunMovieFile(const uint8_t* data, size_t size) {
    BeginRun();
    std::string path = WriteScratchFile("movies/film.nsm", data, size);
    if (LoadImage(DemoImage(PickBoard(0), false, false)) == cart::LOAD_OK) {
        RunFrames(1);
        if (snapshots::PlayMovieCommand(path) == 0) {
            for (int frame = 0; frame < 8 && snapshots::movieActive; ++frame) RunFrames(1);
        }
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
