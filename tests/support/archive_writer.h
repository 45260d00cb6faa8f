// Archives made by the tests, through libarchive's writer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

enum class ArchiveKind { ZIP, SEVEN_ZIP, TAR, TAR_GZ, TAR_BZ2, TAR_XZ, GZ };

struct ArchiveEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Writes `entries` (for GZ: the first only, as a lone compressed file);
// false when libarchive refused.
bool WriteArchive(const std::filesystem::path& path, ArchiveKind kind, const std::vector<ArchiveEntry>& entries);

}  // namespace testing_support
