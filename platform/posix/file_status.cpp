/*
 * Answers questions about files from stat, lstat and statvfs, and finds out whether any process
 * has a file open for writing by walking /proc. The writer check goes through every numeric entry
 * of /proc as a process and every numeric entry of its fd folder as a descriptor. A descriptor
 * matches when the file its link resolves to has the target's inode and device; its fdinfo flags
 * then tell whether it was opened for writing. Processes whose fd folder cannot be opened are
 * passed over, so the answer covers only what this process may read.
 */
#include "platform/file_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

std::chrono::nanoseconds sinceEpoch(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

bool isDigits(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The access mode of one open descriptor, from the "flags:" line of /proc/<pid>/fdinfo/<fd>.
bool descriptorWrites(const std::string& fdinfoPath)
{
    std::ifstream info(fdinfoPath);
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            // The flags are written in octal; for "0100001", masking with O_ACCMODE (3) leaves 1,
            // O_WRONLY, which counts as writing.
            const long flags = std::strtol(octal.c_str(), nullptr, 8);
            return (flags & O_ACCMODE) != O_RDONLY;
        }
        // Skips the value of every other key, so the next word read is again a key.
        std::string rest;
        std::getline(info, rest);
    }
    return false;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Whether process pid has a descriptor open for writing on the file with the given identity. Each
// descriptor's link in /proc leads to the open file itself, whatever it is called now.
bool processWritesTo(const std::string& pid, const FileStatus& target)
{
    const std::string fdFolder = "/proc/" + pid + "/fd";
    DirHandle fds(opendir(fdFolder.c_str()));
    if (!fds)
        return false;  // gone, or another user's process
    while (dirent* entry = readdir(fds.get())) {
        if (!isDigits(entry->d_name))
            continue;
        struct stat opened {};
        // stat, not lstat: it follows the descriptor's link to the open file itself.
        if (::stat((fdFolder + "/" + entry->d_name).c_str(), &opened) != 0 ||
            static_cast<std::uint64_t>(opened.st_ino) != target.fileId ||
            static_cast<std::uint64_t>(opened.st_dev) != target.device)
            continue;
        if (descriptorWrites("/proc/" + pid + "/fdinfo/" + entry->d_name))
            return true;
    }
    return false;
}

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    FileStatus result;
    result.isRegular = S_ISREG(status.st_mode);
    result.isFolder = S_ISDIR(status.st_mode);
    result.device = static_cast<std::uint64_t>(status.st_dev);
    result.fileId = static_cast<std::uint64_t>(status.st_ino);
    result.size = static_cast<std::uint64_t>(status.st_size);
    result.modified = sinceEpoch(status.st_mtim);
    result.changed = sinceEpoch(status.st_ctim);
    return result;
}

bool pathIsTaken(const std::string& path)
{
    struct stat status {};
    // A dangling link counts as taken, since lstat does not follow it, and so does any error but
    // ENOENT, such as a folder that may not be searched.
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

bool pathIsLink(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool fileIsOpenForWriting(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    // A path that cannot be stat'ed is reported as not open for writing.
    return status && fileIsOpenForWriting(path, *status);
}

// Scans /proc/<pid>/fd of every process we may read.
bool fileIsOpenForWriting(const std::string&, const FileStatus& status)
{
    DirHandle processes(opendir("/proc"));
    if (!processes)
        return false;
    while (dirent* entry = readdir(processes.get())) {
        if (isDigits(entry->d_name) && processWritesTo(entry->d_name, status))
            return true;
    }
    return false;
}

std::optional<DiskSpace> diskSpaceOf(const std::string& folder)
{
    struct statvfs fileSystem {};
    if (::statvfs(folder.c_str(), &fileSystem) != 0)
        return std::nullopt;
    const std::uint64_t blockSize = fileSystem.f_frsize;
    // f_bavail counts the blocks an unprivileged user may still take, in units of f_frsize.
    return DiskSpace{blockSize * fileSystem.f_bavail, blockSize * fileSystem.f_blocks};
}
