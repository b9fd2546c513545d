/*
 * Carries out the file-system calls on POSIX, mostly relative to open folder descriptors and
 * without following a link in the last component; new files are created exclusively. Read-only
 * marks and origin marks do nothing here, there are no wide paths, and names are kept and compared
 * byte for byte.
 */
#include "archiver/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace archiver {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void fill(const struct stat& from, FileStatus& status)
{
    // Link only comes from statAt, which does not follow a link; the fstat in statOf reports what
    // the descriptor refers to.
    status.kind = S_ISREG(from.st_mode)   ? FileKind::File
                  : S_ISDIR(from.st_mode) ? FileKind::Folder
                  : S_ISLNK(from.st_mode) ? FileKind::Link
                                          : FileKind::Other;
    status.identity = {static_cast<std::uint64_t>(from.st_dev), static_cast<std::uint64_t>(from.st_ino), true};
    status.size = static_cast<std::uint64_t>(from.st_size);
}

}  // namespace

bool statAt(int dirFd, const std::string& name, FileStatus& status)
{
    struct stat found;
    if (::fstatat(dirFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fill(found, status);
    return true;
}

bool existsAt(int dirFd, const std::string& name)
{
    struct stat found;
    return ::fstatat(dirFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
}

bool statOf(int fd, FileStatus& status)
{
    struct stat found;
    if (::fstat(fd, &found) != 0)
        return false;
    fill(found, status);
    return true;
}

int openFolderAt(int dirFd, const std::string& name)
{
    return ::openat(dirFd, name.c_str(), folderOpenFlags);
}

bool makeFolderAt(int dirFd, const std::string& name)
{
    // 0700, less the umask, keeps a new folder to its owner.
    return ::mkdirat(dirFd, name.c_str(), 0700) == 0;
}

int createFileAt(int dirFd, const std::string& name, mode_t mode)
{
    // O_EXCL with O_NOFOLLOW fails on any existing name, a link included, so a file is never
    // written through a link or over an older file.
    return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int openFileAt(int dirFd, const std::string& name)
{
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int openFileForWritingAt(int dirFd, const std::string& name)
{
    return ::openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool removeFileAt(int dirFd, const std::string& name)
{
    return ::unlinkat(dirFd, name.c_str(), 0) == 0;
}

bool removeFolderAt(int dirFd, const std::string& name)
{
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool moveWithoutReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName)
{
    if (::renameat2(fromFd, name.c_str(), toFd, newName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag or the call itself is unsupported; any other error is a real
    // failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: check first, then move.
    if (existsAt(toFd, newName)) {
        // EEXIST is what renameat2 reports when newName exists, so callers see one error either
        // way.
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFd, name.c_str(), toFd, newName.c_str()) == 0;
}

bool moveReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName)
{
    return ::renameat(fromFd, name.c_str(), toFd, newName.c_str()) == 0;
}

bool hardLinkAt(int fromFd, const std::string& path, int toFd, const std::string& name)
{
    // With flags 0, a path that ends in a symbolic link gets a link to the link itself, not to its
    // target.
    return ::linkat(fromFd, path.c_str(), toFd, name.c_str(), 0) == 0;
}

bool symbolicLinkAt(const std::string& target, int dirFd, const std::string& name)
{
    return ::symlinkat(target.c_str(), dirFd, name.c_str()) == 0;
}

std::optional<std::string> linkTargetAt(int dirFd, const std::string& path)
{
    char buffer[4096];
    // readlinkat adds no terminating NUL; the returned length bounds the string.
    const ssize_t length = ::readlinkat(dirFd, path.c_str(), buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

void setModificationTime(int fd, const timespec& time)
{
    // UTIME_OMIT leaves the access time as it is, so only the modification time is set; errors are
    // ignored.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ::futimens(fd, times);
}

void setLinkModificationTimeAt(int dirFd, const std::string& name, const timespec& time)
{
    // AT_SYMLINK_NOFOLLOW sets the time of the link itself, not of its target.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void setMode(int fd, mode_t mode)
{
    ::fchmod(fd, mode);
}

void markReadOnly(int) {}

std::optional<std::string> readOriginMark(const std::string&, std::size_t)
{
    return std::nullopt;
}

void markOrigin(int, const std::string&) {}

// Read, write and search rights for the owner let the folder's entries be removed, whatever mode
// it had.
void allowEmptying(int folderFd)
{
    ::fchmod(folderFd, 0700);
}

std::optional<std::vector<std::string>> listFolder(int dirFd)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor and closedir closes it, so a fresh one for "." leaves
    // dirFd open and its position untouched.
    const int copy = ::openat(dirFd, ".", folderOpenFlags);
    if (copy < 0)
        return std::nullopt;
    DIR* folder = ::fdopendir(copy);
    if (!folder) {
        // close may change errno, so the fdopendir error is saved and restored for the caller.
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    // readdir returns null both at the end and on an error; errno, cleared before, tells them
    // apart.
    errno = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

std::optional<std::size_t> descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::int64_t copyWithoutReading(int fromFd, std::uint64_t* offset, int toFd, std::size_t length)
{
    // The caller's offset follows the source position copy_file_range advances, while the
    // destination's own file position moves on; a result of -1 leaves errno set.
    off_t from = static_cast<off_t>(*offset);
    const ssize_t copied = ::copy_file_range(fromFd, &from, toFd, nullptr, length, 0);
    *offset = static_cast<std::uint64_t>(from);
    return copied;
}

std::optional<FileSystemSpace> fileSystemSpace(int folderFd)
{
    struct statvfs status;
    // An f_frsize of 0 would make every size zero, so such an answer counts as no answer.
    if (::fstatvfs(folderFd, &status) != 0 || status.f_frsize == 0)
        return std::nullopt;
    FileSystemSpace space;
    space.size = static_cast<std::uint64_t>(status.f_blocks) * status.f_frsize;
    // What an unprivileged writer may use: root's own reserved blocks are not counted as free.
    space.available = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    space.blockSize = status.f_frsize;
    // File systems that make inodes as they need them say they have none at all.
    if (status.f_files > 0) {
        space.entries = status.f_files;
        space.entriesAvailable = status.f_favail;
    }
    return space;
}

int openArchiveFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int openArchiveAgain(int archiveFd)
{
    // pread leaves the shared file position alone: a duplicate serves.
    return ::fcntl(archiveFd, F_DUPFD_CLOEXEC, 0);
}

void makeFolders(const std::string& path)
{
    // Makes each parent in turn, starting past a leading slash: "/a/b" runs mkdir on "/a" and then
    // "/a/b". Errors are ignored, so existing folders pass; only opening the folder afterwards
    // shows whether it is there.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

int openDestinationFolder(const std::string& path)
{
    // Unlike the other folder opens, this one follows links, so a destination given through a link
    // works.
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::optional<std::wstring> widePathForLibraries(const std::string&)
{
    return std::nullopt;
}

bool backslashSeparatesFolders()
{
    return false;
}

std::string nameForThisSystem(std::string component)
{
    return component;
}

bool sameName(const std::string& first, const std::string& second)
{
    // Bytes are compared, so names that differ only in case are different here.
    return first == second;
}

}  // namespace archiver
