// Images inside archives: .zip, .7z, .tar (plain or compressed) and a lone
// compressed file (.gz and the like), read through libarchive. The image
// chosen is the first entry whose name ends in ".nes" (any case), or the
// archive's only entry; it is copied into a temporary file for the loader,
// which is removed once the game is loaded, and the game's battery and
// state files are named after the entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Refusals of an archive, beside the image loader's own codes.
enum ArchiveResult : int32_t {
    ARCHIVE_DAMAGED = 100,    // not readable as an archive, or broken inside
    ARCHIVE_NO_IMAGE = 101,   // no entry ending in .nes and not a single entry
    ARCHIVE_TOO_LARGE = 102,  // the entry is larger than any image the loader accepts
    ARCHIVE_NO_TEMPORARY = 103,  // the temporary file could not be written
};

// The largest image the loader reads: header, trainer, 8 MB of PRG and 2 MB of CHR.
constexpr uint64_t MAX_IMAGE_FILE_SIZE = 16 + 512 + 512 * 16384 + 256 * 8192;

struct ArchiveImage {
    std::string entryName;       // as the archive names it
    std::vector<uint8_t> bytes;  // at most MAX_IMAGE_FILE_SIZE
};

// Whether `path` is to be read as an archive: a file that is not an iNES
// image and that libarchive reads as a zip, 7z or tar archive or as a
// compressed file, or whose name ends in one of those extensions.
bool IsArchive(const std::string& path);
// Reads the chosen image of the archive at `path`: 0, or an ArchiveResult.
int32_t ReadArchiveImage(const std::string& path, ArchiveImage& image);
// Loads the game at `path`, an image or an archive holding one, as
// machine::LoadGame does: LOAD_OK, the loader's refusal, or an ArchiveResult
// (nothing loaded then).
int32_t LoadGameFile(const std::string& path);

}  // namespace platform
