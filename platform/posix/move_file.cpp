// Moving a file, also from one file system to another.

#include "platform/file_operations.h"

#include <cerrno>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "platform/temporary_names.h"

using common::UniqueFd;
using common::writeAll;

namespace {

// Creates a new, empty file beside destinationPath under a temporary name; returns its descriptor
// and fills temporaryPath.
UniqueFd createTemporaryBeside(const std::string& destinationPath, std::string& temporaryPath)
{
    const std::string folder = splitLastComponent(destinationPath).first;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = folder + "/" + temporaryFileName();
        UniqueFd file{::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (file || errno != EEXIST)
            return file;
    }
    return UniqueFd{};
}

bool copyContents(int from, int to)
{
    constexpr std::size_t bufferSize = 1 << 20;
    const std::unique_ptr<unsigned char[]> buffer{new (std::nothrow) unsigned char[bufferSize]};
    if (!buffer)
        return false;
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), bufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(to, buffer.get(), static_cast<std::size_t>(got)))
            return false;
    }
}

// Copies over an existing destination: the copy is written completely under a temporary name
// beside the destination, flushed to disk and only then renamed over the
// destination, so a copy that fails half-way (full disk, read error) leaves no truncated file behind
// and the older destination file untouched. Permission bits (never set-user-ID) and the modification
// time come along, so the filed copy looks like the archive that was dropped.
bool copyOver(const std::string& sourcePath, const std::string& destinationPath)
{
    UniqueFd source{::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!source)
        return false;
    struct stat sourceStatus {};
    if (::fstat(source.get(), &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
        return false;

    std::string temporaryPath;
    UniqueFd copy = createTemporaryBeside(destinationPath, temporaryPath);
    if (!copy)
        return false;
    const timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    const bool complete = copyContents(source.get(), copy.get()) &&
                          ::fchmod(copy.get(), sourceStatus.st_mode & 0777) == 0 &&
                          ::futimens(copy.get(), times) == 0 && ::fsync(copy.get()) == 0;
    if (copy.close() && complete && ::rename(temporaryPath.c_str(), destinationPath.c_str()) == 0)
        return true;
    ::unlink(temporaryPath.c_str());
    return false;
}

}  // namespace

// Rename first (which also replaces an existing destination file); when that fails (another file
// system), copy over the destination and then delete the source.
bool moveFile(const std::string& sourcePath, const std::string& destinationPath)
{
    if (sourcePath.empty() || destinationPath.empty())
        return false;
    if (::rename(sourcePath.c_str(), destinationPath.c_str()) == 0)
        return true;
    if (!copyOver(sourcePath, destinationPath))
        return false;
    ::unlink(sourcePath.c_str());  // the move counts as done even when the source stays behind
    return true;
}
