#include "platform/rom_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cartridge/rom_image.h"
#include "machine/frame.h"

namespace platform {
namespace {

using ArchivePointer = std::unique_ptr<archive, int (*)(archive*)>;

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool HasArchiveExtension(const std::string& path) {
    for (const char* extension : {".zip", ".7z", ".gz", ".tgz", ".tar", ".bz2", ".tbz2", ".xz", ".txz", ".zst",
                                  ".lzma"})
        if (EndsWithNoCase(path, extension)) return true;
    return false;
}

// A reader of the formats an image comes in; the raw format reads a lone
// compressed file as one entry.
ArchivePointer OpenReader(const std::string& path) {
    ArchivePointer reader(archive_read_new(), archive_read_free);
    if (!reader) return reader;
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_format_raw(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 16384) != ARCHIVE_OK) reader.reset();
    return reader;
}

// A header read; libarchive's warnings (an unusual attribute) are not faults.
bool NextHeader(archive* reader, archive_entry** entry, int& status) {
    status = archive_read_next_header(reader, entry);
    if (status == ARCHIVE_WARN) status = ARCHIVE_OK;
    return status == ARCHIVE_OK;
}

// The raw format without a compression filter is any file at all.
bool IsPlainFile(archive* reader) {
    return archive_format(reader) == ARCHIVE_FORMAT_RAW && archive_filter_count(reader) <= 1;
}

bool StartsWithInesMagic(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char magic[4] = {};
    const bool image = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "NES\x1A", 4) == 0;
    std::fclose(file);
    return image;
}

// The name a lone compressed file's content goes by: the file's own name
// without its compression extension ("Game.nes.gz" holds "Game.nes").
std::string RawEntryName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool IsArchive(const std::string& path) {
    if (StartsWithInesMagic(path)) return false;
    if (HasArchiveExtension(path)) return true;
    ArchivePointer reader = OpenReader(path);
    if (!reader) return false;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    return NextHeader(reader.get(), &entry, status) && !IsPlainFile(reader.get());
}

int32_t ReadArchiveImage(const std::string& path, ArchiveImage& image) {
    image = {};
    // First pass: the entries' names, to choose one.
    ArchivePointer reader = OpenReader(path);
    if (!reader) return ARCHIVE_DAMAGED;
    int chosen = -1;
    int fileCount = 0;
    int index = 0;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    for (; NextHeader(reader.get(), &entry, status); ++index) {
        if (index == 0 && IsPlainFile(reader.get())) return ARCHIVE_DAMAGED;
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        ++fileCount;
        const char* name = archive_entry_pathname(entry);
        if (name != nullptr && EndsWithNoCase(name, ".nes")) {
            chosen = index;
            break;
        }
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_EOF) return ARCHIVE_DAMAGED;
    if (chosen < 0) {
        if (fileCount != 1) return ARCHIVE_NO_IMAGE;
        chosen = -2;  // the only file, wherever it is
    }

    // Second pass: the chosen entry's bytes.
    reader = OpenReader(path);
    if (!reader) return ARCHIVE_DAMAGED;
    for (index = 0; NextHeader(reader.get(), &entry, status); ++index) {
        if (chosen >= 0 ? index != chosen : archive_entry_filetype(entry) != AE_IFREG) continue;
        const bool raw = archive_format(reader.get()) == ARCHIVE_FORMAT_RAW;
        const char* name = archive_entry_pathname(entry);
        image.entryName = raw ? RawEntryName(path) : name != nullptr ? name : "";
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(MAX_IMAGE_FILE_SIZE))
            return ARCHIVE_TOO_LARGE;
        uint8_t buffer[16384];
        for (;;) {
            const la_ssize_t count = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (count < 0) return ARCHIVE_DAMAGED;
            if (count == 0) break;
            if (image.bytes.size() + static_cast<size_t>(count) > MAX_IMAGE_FILE_SIZE) {
                image.bytes.clear();
                return ARCHIVE_TOO_LARGE;
            }
            image.bytes.insert(image.bytes.end(), buffer, buffer + count);
        }
        return 0;
    }
    return ARCHIVE_DAMAGED;  // the first pass saw it: the archive changed or broke
}

int32_t LoadGameFile(const std::string& path) {
    if (!IsArchive(path)) return machine::LoadGame(path);
    ArchiveImage image;
    int32_t result = ReadArchiveImage(path, image);
    if (result != 0) return result;
    // The loader reads a file: the entry goes to a temporary one of its own,
    // removed as soon as the image is read.
    std::error_code error;
    std::string temporary = (std::filesystem::temp_directory_path(error) / "quivela-image-XXXXXX").string();
    if (error) temporary = "/tmp/quivela-image-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return ARCHIVE_NO_TEMPORARY;
    size_t written = 0;
    while (written < image.bytes.size()) {
        const ssize_t count = ::write(descriptor, image.bytes.data() + written, image.bytes.size() - written);
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    const bool complete = ::close(descriptor) == 0 && written == image.bytes.size();
    if (complete) result = machine::LoadGame(temporary, image.entryName);
    ::unlink(temporary.c_str());
    return complete ? result : ARCHIVE_NO_TEMPORARY;
}

}  // namespace platform
