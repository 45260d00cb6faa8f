#include "core/files.h"

#include <cstdio>

#include <unistd.h>

namespace machine {

bool ReplaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> pieces) {
    std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool written = true;
    for (std::span<const uint8_t> piece : pieces)
        written = written && (piece.empty() || std::fwrite(piece.data(), 1, piece.size(), file) == piece.size());
    // On the disk before the rename, so that a crash cannot leave the new
    // name pointing at a file whose data never arrived.
    written = written && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace machine
