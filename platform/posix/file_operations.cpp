// Creating one folder and writing a file in one go.

#include "platform/file_operations.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique_fd.h"
#include "platform/temporary_names.h"

using common::UniqueFd;
using common::writeAll;

// Exactly one level; fails when the folder exists or its parent does not (errno says which).
bool createDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool removeFile(const std::string& path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool removeEmptyFolder(const std::string& path)
{
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

// The file is truncated or created only once it has been opened, so a file that cannot be opened
// keeps its contents. The caller is the only writer of its tool folder, so no lock is taken.
bool writeBytesToFile(const std::string& path, ByteBlock bytes)
{
    if (path.empty())
        return false;
    UniqueFd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (!file)
        return false;
    const bool written = writeAll(file.get(), bytes.data(), bytes.size());
    const bool closed = file.close();  // a delayed write error (quota, network file system) shows here
    return written && closed;
}

bool replaceFileContents(const std::string& path, ByteBlock bytes)
{
    if (path.empty())
        return false;
    const std::string folder = splitLastComponent(path).first;
    std::string temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = folder + "/" + temporaryFileName();
        file = UniqueFd{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (!file && errno != EEXIST)
            return false;
    }
    if (!file)
        return false;
    // On disk before the rename: otherwise a crash soon after may leave an empty file in its place.
    const bool written = writeAll(file.get(), bytes.data(), bytes.size()) && ::fsync(file.get()) == 0;
    const bool closed = file.close();
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t limit)
{
    if (path.empty())
        return std::nullopt;
    UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > limit)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > limit)
            return std::nullopt;  // it grew while being read
    }
}
