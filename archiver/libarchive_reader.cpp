#include "archiver/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "archiver/zip_central_directory.h"

namespace archiver {

namespace {

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

bool mentions(const char* text, const char* word)
{
    return text && strcasestr(text, word) != nullptr;
}

std::string errorOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

// Which of libarchive's failures is the checksum's, which the password's.
DataOutcome dataOutcomeOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    if (mentions(text, "crc") || mentions(text, "checksum"))
        return DataOutcome::ChecksumError;
    if (mentions(text, "passphrase") || mentions(text, "encrypt") || mentions(text, "decrypt"))
        return DataOutcome::PasswordNeeded;
    return DataOutcome::Unreadable;
}

void describeHost(ArchiveFormat format, archive_entry* item, ZipOrigins& zipOrigins, Entry& entry)
{
    const mode_t mode = archive_entry_perm(item);
    switch (format) {
    case ArchiveFormat::Iso9660:
        entry.host = HostSystem::Iso9660;
        entry.unixMode = mode;
        entry.hasUnixMode = true;
        return;
    case ArchiveFormat::Zip: {
        const auto origin = zipOrigins.find(zipOriginKey(entry.rawName));
        if (origin != zipOrigins.end()) {
            const ZipEntryOrigin found = origin->second;
            zipOrigins.erase(origin);
            if (found.system == 3 || found.system == 19) {  // Unix, macOS
                entry.host = HostSystem::Unix;
                entry.unixMode = static_cast<mode_t>((found.externalAttributes >> 16) & 07777);
                entry.hasUnixMode = (found.externalAttributes >> 16) != 0;
            } else {
                entry.host = HostSystem::Windows;
                entry.windowsAttributes = found.externalAttributes & 0xFFFF;
            }
            return;
        }
        break;
    }
    default:
        break;
    }
    // 7z, or a zip entry the directory did not tell about. libarchive takes a 7z entry's Unix mode
    // when the archiver stored one; for one made on Windows it gives 0666 (folders 0777) and turns
    // the read-only attribute into an owner without write permission. Those defaults are not modes
    // anybody chose, so such entries get the usual modes instead of world-writable ones.
    entry.host = HostSystem::Unix;
    entry.unixMode = mode;
    const mode_t windowsDefault = entry.kind == EntryKind::Directory ? 0777 : 0666;
    entry.hasUnixMode = !(format == ArchiveFormat::SevenZip && mode == windowsDefault);
}

Entry describe(ArchiveFormat format, archive_entry* item, ZipOrigins& zipOrigins)
{
    Entry entry;
    const char* name = archive_entry_pathname(item);
    if (!name)
        name = archive_entry_pathname_utf8(item);
    entry.rawName = name ? name : "";
    if (const char* hardlink = archive_entry_hardlink(item)) {
        entry.kind = EntryKind::HardLink;
        entry.linkTarget = hardlink;
    } else {
        switch (archive_entry_filetype(item)) {
        case AE_IFDIR:
            entry.kind = EntryKind::Directory;
            break;
        case AE_IFLNK: {
            entry.kind = EntryKind::SymbolicLink;
            const char* target = archive_entry_symlink(item);
            entry.linkTarget = target ? target : "";
            break;
        }
        case AE_IFREG:
        case 0:
            entry.kind = EntryKind::File;
            break;
        default:
            entry.kind = EntryKind::Special;
            break;
        }
    }
    describeHost(format, item, zipOrigins, entry);
    if (archive_entry_mtime_is_set(item)) {
        entry.hasModificationTime = true;
        entry.modificationTime.tv_sec = archive_entry_mtime(item);
        entry.modificationTime.tv_nsec = archive_entry_mtime_nsec(item);
    }
    entry.encrypted = archive_entry_is_data_encrypted(item) != 0;
    entry.size = archive_entry_size_is_set(item) ? archive_entry_size(item) : -1;
    return entry;
}

// Copies one entry's data; false when the archive cannot be read on (the error is fatal).
bool copyData(archive* handle, EntryData& data)
{
    static const std::vector<char> zeros(64 * 1024);
    std::int64_t written = 0;
    bool checksumWarning = false;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(handle, &block, &size, &offset);
        if (result == ARCHIVE_EOF) {
            data.finish(checksumWarning ? DataOutcome::ChecksumError : DataOutcome::Complete);
            return true;
        }
        if (result < ARCHIVE_WARN) {
            data.finish(dataOutcomeOf(handle));
            return result != ARCHIVE_FATAL;
        }
        if (result == ARCHIVE_WARN && dataOutcomeOf(handle) == DataOutcome::ChecksumError)
            checksumWarning = true;
        // Sparse data: the gap reads as zeros.
        while (offset > written) {
            const std::size_t gap = static_cast<std::size_t>(std::min<std::int64_t>(offset - written, zeros.size()));
            if (!data.write(zeros.data(), gap)) {
                data.finish(DataOutcome::Interrupted);
                return true;
            }
            written += static_cast<std::int64_t>(gap);
        }
        if (size > 0 && !data.write(block, size)) {
            data.finish(DataOutcome::Interrupted);
            return true;
        }
        written += static_cast<std::int64_t>(size);
    }
}

constexpr unsigned char zisofsMagic[8] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};

// A disc stores a file's bytes as they are, in one piece: they are copied from the image to the
// new file by the kernel, without passing through libarchive's buffers. libarchive has moved to
// the start of the file's data when it hands out the header. Not for zisofs files (their data
// starts with the zisofs mark) nor for files in several extents (4 GiB and more).
bool copyDiscFileDirectly(archive* handle, int archiveFd, const Entry& entry, EntryData& data, bool& handled)
{
    handled = false;
    if (entry.kind != EntryKind::File || entry.size <= 0 || entry.size >= (std::int64_t{1} << 32) - 2048)
        return true;
    const la_int64_t position = archive_filter_bytes(handle, 0);
    struct stat status {};
    if (position < 0 || ::fstat(archiveFd, &status) != 0 || position + entry.size > status.st_size)
        return true;
    unsigned char head[sizeof zisofsMagic] = {};
    const ssize_t got = ::pread(archiveFd, head, sizeof head, position);
    if (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, zisofsMagic, sizeof head) == 0)
        return true;
    handled = true;
    if (!data.copyFrom(archiveFd, position, static_cast<std::uint64_t>(entry.size))) {
        data.finish(DataOutcome::Interrupted);
        return archive_read_data_skip(handle) != ARCHIVE_FATAL;
    }
    if (archive_read_data_skip(handle) == ARCHIVE_FATAL) {
        data.finish(DataOutcome::Unreadable);
        return false;
    }
    data.finish(DataOutcome::Complete);
    return true;
}

}  // namespace

LibarchiveReader::LibarchiveReader(ArchiveFormat format, int archiveFd) : format_(format), archiveFd_(archiveFd) {}

ReadOutcome LibarchiveReader::extractAll(EntrySink& sink, std::string& message)
{
    if (format_ == ArchiveFormat::Zip) {
        // A zip with no entries is its end record alone, which libarchive does not recognise.
        char head[4] = {};
        if (::pread(archiveFd_, head, sizeof head, 0) == 4 && std::memcmp(head, "PK\x05\x06", 4) == 0)
            return ReadOutcome::Ok;
    }
    std::unique_ptr<archive, ArchiveCloser> handle(archive_read_new());
    if (!handle)
        return ReadOutcome::OutOfMemory;
    archive* a = handle.get();
    if (format_ == ArchiveFormat::Zip || format_ == ArchiveFormat::Unknown)
        archive_read_support_format_zip_seekable(a);
    if (format_ == ArchiveFormat::SevenZip || format_ == ArchiveFormat::Unknown)
        archive_read_support_format_7zip(a);
    if (format_ == ArchiveFormat::Iso9660 || format_ == ArchiveFormat::Unknown)
        archive_read_support_format_iso9660(a);
    ZipOrigins zipOrigins;
    if (format_ == ArchiveFormat::Zip || format_ == ArchiveFormat::Unknown)
        zipOrigins = readZipOrigins(archiveFd_);
    const ArchiveFormat describedAs = format_ == ArchiveFormat::Unknown ? ArchiveFormat::Zip : format_;

    ::lseek(archiveFd_, 0, SEEK_SET);
    if (archive_read_open_fd(a, archiveFd_, 1 << 20) != ARCHIVE_OK) {
        message = errorOf(a);
        return archive_errno(a) == ENOMEM ? ReadOutcome::OutOfMemory : ReadOutcome::Fatal;
    }
    bool passwordNeeded = false;
    for (;;) {
        archive_entry* item = nullptr;
        const int result = archive_read_next_header(a, &item);
        if (result == ARCHIVE_EOF)
            break;
        if (result == ARCHIVE_FATAL || result == ARCHIVE_RETRY || !item) {
            message = errorOf(a);
            if (archive_errno(a) == ENOMEM)
                return ReadOutcome::OutOfMemory;
            if (mentions(message.c_str(), "encrypt") || mentions(message.c_str(), "passphrase"))
                return ReadOutcome::PasswordNeeded;
            return ReadOutcome::Fatal;
        }
        if (result == ARCHIVE_FAILED) {
            sink.warn(errorOf(a));
            continue;
        }
        // ARCHIVE_WARN here is libarchive saying a name is not in the locale's character set;
        // the writer decodes names itself.
        const Entry entry = describe(describedAs, item, zipOrigins);
        if (entry.encrypted && entry.kind == EntryKind::File)
            passwordNeeded = true;
        std::unique_ptr<EntryData> data = sink.begin(entry);
        if (!data)
            continue;
        if (entry.encrypted) {
            data->finish(DataOutcome::PasswordNeeded);
            continue;
        }
        if (format_ == ArchiveFormat::Iso9660) {
            bool handled = false;
            const bool readable = copyDiscFileDirectly(a, archiveFd_, entry, *data, handled);
            if (!readable) {
                message = errorOf(a);
                return ReadOutcome::Fatal;
            }
            if (handled)
                continue;
        }
        if (!copyData(a, *data)) {
            message = errorOf(a);
            return archive_errno(a) == ENOMEM ? ReadOutcome::OutOfMemory : ReadOutcome::Fatal;
        }
    }
    return passwordNeeded ? ReadOutcome::PasswordNeeded : ReadOutcome::Ok;
}

}  // namespace archiver
