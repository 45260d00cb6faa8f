#include "support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

namespace testing_support {

bool WriteArchive(const std::filesystem::path& path, ArchiveKind kind, const std::vector<ArchiveEntry>& entries) {
    archive* writer = archive_write_new();
    bool ok = true;
    switch (kind) {
        case ArchiveKind::ZIP: ok = archive_write_set_format_zip(writer) == ARCHIVE_OK; break;
        case ArchiveKind::SEVEN_ZIP: ok = archive_write_set_format_7zip(writer) == ARCHIVE_OK; break;
        case ArchiveKind::TAR: ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK; break;
        case ArchiveKind::TAR_GZ:
            ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK &&
                 archive_write_add_filter_gzip(writer) == ARCHIVE_OK;
            break;
        case ArchiveKind::TAR_BZ2:
            ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK &&
                 archive_write_add_filter_bzip2(writer) == ARCHIVE_OK;
            break;
        case ArchiveKind::TAR_XZ:
            ok = archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK &&
                 archive_write_add_filter_xz(writer) == ARCHIVE_OK;
            break;
        case ArchiveKind::GZ:
            ok = archive_write_set_format_raw(writer) == ARCHIVE_OK &&
                 archive_write_add_filter_gzip(writer) == ARCHIVE_OK;
            break;
    }
    ok = ok && archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK;
    for (size_t i = 0; ok && i < entries.size() && (kind != ArchiveKind::GZ || i == 0); ++i) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, entries[i].name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(entries[i].bytes.size()));
        ok = archive_write_header(writer, entry) == ARCHIVE_OK &&
             (entries[i].bytes.empty() ||
              archive_write_data(writer, entries[i].bytes.data(), entries[i].bytes.size()) ==
                  static_cast<la_ssize_t>(entries[i].bytes.size()));
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

}  // namespace testing_support
