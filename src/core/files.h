// Writing the program's files (battery RAM, save states, movies, settings)
// so that a crash or a full disk in the middle never destroys the previous
// file: the bytes go to a temporary file in the same folder, which is then
// renamed over the old one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace machine {

// Writes the pieces one after the other as the file at `path`, replacing it
// whole or not at all. True when the new file is in place; otherwise the old
// file (if any) is untouched and no temporary file is left behind.
bool ReplaceFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> pieces);

}  // namespace machine
