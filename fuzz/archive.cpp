// An archive holding an image, opened as both programs open a file: told
// from an image by its name or content, the entry chosen and copied to a
// temporary file, the game loaded from it and run a few frames.
#include <iterator>

#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "platform/rom_archive.h"

namespace fuzzing {

namespace {

// Byte 0 picks the name: the extensions that make a file an archive, and
// names that leave it to the content.
const char* const NAMES[] = {"game.zip", "game.7z", "game.tar.gz", "game.nes.gz", "game.tar", "game.bin", "game.nes"};

}  // namespace

int RunArchiveFile(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    BeginRun();
    std::string path = WriteScratchFile(NAMES[data[0] % std::size(NAMES)], data + 1, size - 1);
    if (platform::LoadGameFile(path) == cart::LOAD_OK) RunFrames(3);
    EndRun();
    return 0;
}

}  // namespace fuzzing
