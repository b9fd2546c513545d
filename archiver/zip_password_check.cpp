#include "archiver/zip_password_check.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "archiver/interruption.h"
#include "archiver/libarchive_descriptor.h"
#include "archiver/libarchive_parts.h"
#include "archiver/problem_log.h"

namespace archiver {

namespace {

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

// Reads the current entry's data to its end; false when it does not come out right.
bool decodesWhole(archive* a, std::string& why)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            const char* text = archive_error_string(a);
            why = text ? text : "the data does not decode";
            return false;
        }
        if (interruptionRequested())
            stopForInterruption();
    }
}

}  // namespace

bool hasEncryptedFiles(const std::vector<ZipDirectoryEntry>& directory)
{
    for (const ZipDirectoryEntry& entry : directory) {
        const bool folder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        if ((entry.flags & 0x0001) != 0 && !folder)
            return true;
    }
    return false;
}

ZipPasswordVerdict checkZipPassword(int archiveFd, const std::optional<std::string>& password,
                                    const std::function<bool(archive_entry*)>& wanted, std::string& message)
{
    std::unique_ptr<archive, ArchiveCloser> handle(archive_read_new());
    if (!handle)
        return ZipPasswordVerdict::Opens;  // the extraction meets the same lack of memory and says so
    archive* a = handle.get();
    archive_read_support_format_zip_seekable(a);
    if ((password && archive_read_add_passphrase(a, password->c_str()) != ARCHIVE_OK) ||
        openArchiveDescriptor(a, archiveFd, 1 << 20) != ARCHIVE_OK)
        return ZipPasswordVerdict::Opens;  // damage is the extraction's to report
    bool plainDataBefore = false;
    for (;;) {
        archive_entry* item = nullptr;
        const int result = archive_read_next_header(a, &item);
        if (result == ARCHIVE_EOF || result == ARCHIVE_FATAL || !item)
            return ZipPasswordVerdict::NothingEncrypted;  // or damage, which the extraction reports
        if (interruptionRequested())
            stopForInterruption();
        if (result == ARCHIVE_FAILED || !wanted(item))
            continue;
        if (archive_entry_is_data_encrypted(item) == 0) {
            if (archive_entry_size_is_set(item) == 0 || archive_entry_size(item) > 0)
                plainDataBefore = true;
            continue;
        }
        const std::string name = shownName(entryPathname(item));
        if (!password) {
            message = name + " is encrypted";
            return ZipPasswordVerdict::Needed;
        }
        // With nothing plain to write before it, the extraction finds out as soon as this would.
        if (!plainDataBefore)
            return ZipPasswordVerdict::Opens;
        // With a password given, data that does not come out right is the password's fault, as
        // it is when the file is extracted.
        std::string why;
        if (decodesWhole(a, why))
            return ZipPasswordVerdict::Opens;
        message = "the password does not open " + name + " (" + why + ")";
        return ZipPasswordVerdict::Wrong;
    }
}

}  // namespace archiver
