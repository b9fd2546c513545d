// Unpacking a ZIP archive into a folder with minizip: how the archiver bundle is installed.

#include "platform/file_operations.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unzip.h>

#include "common/byte_order.h"
#include "common/unique_fd.h"
#include "common/zip_format.h"
#include "platform/temporary_names.h"
#include "platform/zip_entry_data.h"
#include "platform/zip_entry_paths.h"

using common::UniqueFd;
using common::writeAll;

namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool beginsWithLocalHeader(const std::string& zipPath)
{
    UniqueFd file{::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!file)
        return false;
    unsigned char head[4] = {};
    if (!common::readExactlyAt(file.get(), 0, head, sizeof head))
        return false;
    const std::uint32_t signature = common::littleEndian32(head);
    return signature == common::zip::localHeaderSignature;
}

// Creates every missing level of folder, from the top down.
bool makeFolderLevels(const std::string& folder)
{
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end);
        if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0) {
            struct stat status {};
            if (errno != EEXIST || ::stat(level.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

// Opens (creating it when missing) the folder `name` inside parentFd. O_NOFOLLOW: a link found on the
// way, pointing who knows where, is never entered.
UniqueFd openFolderLevel(int parentFd, const std::string& name, mode_t modeWhenCreated)
{
    if (::mkdirat(parentFd, name.c_str(), modeWhenCreated) != 0 && errno != EEXIST)
        return UniqueFd{};
    return UniqueFd{::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
}

time_t entryTime(const tm_unz& date)
{
    std::tm local{};
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_isdst = -1;
    return std::mktime(&local);  // ZIP times are local times
}

// Writes the current entry's data into a new temporary file in folderFd and renames it over
// `name`. Renaming replaces a read-only file as well as a writable one, replaces a link rather than
// writing through it, and leaves no half-written file under the real name if the data is damaged.
bool extractFileEntry(unzFile zip, int folderFd, const std::string& name, mode_t mode, time_t modified)
{
    std::string temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = temporaryFileName();
        file =
            UniqueFd{::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
        if (!file && errno != EEXIST)
            return false;
    }
    if (!file)
        return false;

    bool ok = copyCurrentEntry(
        zip, [&file](const unsigned char* bytes, std::size_t length) { return writeAll(file.get(), bytes, length); });
    // The owner can always read and write what was unpacked, so the tool folder can be replaced and
    // removed again; the rest of the mode is the entry's own, less the umask.
    struct stat status {};
    if (ok && ::fstat(file.get(), &status) == 0 && (status.st_mode & 0600) != 0600)
        ok = ::fchmod(file.get(), (status.st_mode & 0777) | 0600) == 0;
    if (ok && modified != static_cast<time_t>(-1)) {
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ::futimens(file.get(), times);
    }
    if (!file.close())
        ok = false;
    if (ok && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) == 0)
        return true;
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return false;
}

// Handles the entry the archive is positioned at; false stops the whole operation.
bool extractCurrentEntry(unzFile zip, int destinationFd)
{
    const std::optional<CurrentEntry> entry = readCurrentEntry(zip);
    if (!entry)
        return false;
    const std::string& name = entry->name;
    const bool isFolder = entry->isFolder;
    const mode_t unixMode = static_cast<mode_t>(entry->unixMode);
    // Only the permission bits are taken: never set-user-ID, set-group-ID or sticky. Entries that
    // carry no Unix mode (or that are links, written here as plain files) get the usual 0666 / 0777.
    const mode_t permissions = unixMode & 0777;
    const bool usesOwnMode = entry->madeOnUnix && permissions != 0 && (S_ISREG(unixMode) || S_ISDIR(unixMode));

    const EntryPath path = resolveEntryName(name);
    if (!path.valid)
        return false;
    if (path.components.empty())
        return isFolder;  // "./" names the destination itself

    const std::size_t folderLevels = path.components.size() - (isFolder ? 0 : 1);
    UniqueFd folder{::dup(destinationFd)};
    if (!folder)
        return false;
    for (std::size_t i = 0; i < folderLevels; ++i) {
        const bool last = isFolder && i + 1 == folderLevels;
        const mode_t mode = last && usesOwnMode ? (permissions | 0700) : 0777;
        folder = openFolderLevel(folder.get(), path.components[i], mode);
        if (!folder)
            return false;
    }
    if (isFolder)
        return true;
    return extractFileEntry(zip, folder.get(), path.components.back(), usesOwnMode ? permissions : 0666,
                            entryTime(entry->date));
}

}  // namespace

// 1 when every entry was unpacked, -1 for an empty
// path or a missing archive, 0 at the first entry that cannot be unpacked (those before it stay).
int unzipToFolder(const std::string& zipPath, const std::string& destinationFolder)
{
    if (zipPath.empty() || destinationFolder.empty() || !exists(zipPath))
        return -1;
    try {
        if (!makeFolderLevels(destinationFolder))
            return 0;
        if (!beginsWithLocalHeader(zipPath))
            return 0;
        UniqueFd destination{::open(destinationFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
        if (!destination)
            return 0;
        ZipHandle zip{unzOpen64(zipPath.c_str())};
        if (!zip)
            return 0;
        int step = unzGoToFirstFile(zip.get());
        while (step == UNZ_OK) {
            if (!extractCurrentEntry(zip.get(), destination.get()))
                return 0;
            step = unzGoToNextFile(zip.get());
        }
        return step == UNZ_END_OF_LIST_OF_FILE ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
