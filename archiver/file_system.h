#pragma once
// The file-system operations the writer, the staging folder and the merge need, on open folders.
// Every name is one component below a folder given by its descriptor; nothing here ever follows a
// symbolic link, junction or other reparse point. POSIX: posix/file_system.cpp (the *at functions with
// O_NOFOLLOW); Windows: windows/file_system.cpp (wide functions on the folder's own path, opened
// with FILE_FLAG_OPEN_REPARSE_POINT and checked, so a junction is never written through).
// Failures set errno to the POSIX code that says why (ENOENT, EEXIST, ENOTDIR, ELOOP, EISDIR, …).

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace archiver {

// Which file something is, whatever its name: the device (volume) and the file number on it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool known = false;

    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && file == other.file;
    }
};

enum class FileKind { File, Folder, Link, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    FileIdentity identity;
    std::uint64_t size = 0;
};

// What lies at name in the folder, the link itself for a link.
bool statAt(int dirFd, const std::string& name, FileStatus& status);
bool existsAt(int dirFd, const std::string& name);
// The file or folder an open descriptor stands for.
bool statOf(int fd, FileStatus& status);

// Opens the folder name in dirFd; -1 and ENOTDIR or ELOOP when it is no real folder.
int openFolderAt(int dirFd, const std::string& name);
// Makes a folder only this user may enter (its final mode is set later); false with EEXIST when
// something of that name exists.
bool makeFolderAt(int dirFd, const std::string& name);
// Makes a new file for writing; -1 with EEXIST when anything of that name exists, link or not.
int createFileAt(int dirFd, const std::string& name, mode_t mode);
// Opens an existing file for reading, not through a link.
int openFileAt(int dirFd, const std::string& name);
// Opens again, for writing, a file this run made (createFileAt), not through a link.
int openFileForWritingAt(int dirFd, const std::string& name);

// Removes a file or link (not a folder: EISDIR or EPERM).
bool removeFileAt(int dirFd, const std::string& name);
// Removes an empty folder (ENOTEMPTY or EEXIST when it is not).
bool removeFolderAt(int dirFd, const std::string& name);
// Moves name from one folder to another. Without replacing: EEXIST when newName is taken.
bool moveWithoutReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName);
bool moveReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName);

// A hard link at name in toFd to the file at path (components joined by "/", none a link) below fromFd.
bool hardLinkAt(int fromFd, const std::string& path, int toFd, const std::string& name);
// A symbolic link at name in dirFd to target ("/" separated, relative). Where the system does not
// let this user make one (Windows without developer mode), false with ENOSYS.
bool symbolicLinkAt(const std::string& target, int dirFd, const std::string& name);
// The target of the link at path ("/" separated) below dirFd; nothing when it is no link.
std::optional<std::string> linkTargetAt(int dirFd, const std::string& path);

// The last modification time of an open file or folder, and of a link itself.
void setModificationTime(int fd, const timespec& time);
void setLinkModificationTimeAt(int dirFd, const std::string& name, const timespec& time);
// The permission bits of an open file or folder; where only a read-only attribute exists, a mode
// without the owner's write bit makes a file read-only.
void setMode(int fd, mode_t mode);
// The archive's origin mark (Windows' Zone.Identifier stream, origin_mark.h), at most limit bytes of
// it; nothing where it has none or the system has no such streams (POSIX).
std::optional<std::string> readOriginMark(const std::string& archivePath, std::size_t limit);
// Gives an open file that mark, where the system has such streams. A file that cannot take it (a
// file system without streams) keeps none: that is no error.
void markOrigin(int fd, const std::string& mark);
// Gives an open file the read-only attribute where the system has one (Windows). POSIX keeps the
// owner's write bit on every extracted file (modes pass through the umask), so nothing happens there.
void markReadOnly(int fd);
// Lets the owner read, write and enter a folder about to be emptied.
void allowEmptying(int folderFd);

// The names in a folder (without "." and ".."), read in one go so the folder may change afterwards.
// nullopt (errno says why) when the folder cannot be read.
std::optional<std::vector<std::string>> listFolder(int dirFd);

// How many descriptors this process may hold open at once (nothing when unlimited or unknown).
std::optional<std::size_t> descriptorLimit();

// Copies length bytes at *offset of fromFd to the end of what was written to toFd without passing
// them through this process, moving *offset on: how many were copied, 0 at the end of fromFd, -1
// with errno set (EXDEV, EINVAL, ENOSYS or EOPNOTSUPP: the system cannot, read and write instead).
std::int64_t copyWithoutReading(int fromFd, std::uint64_t* offset, int toFd, std::size_t length);

// What the file system that holds a folder has room for.
struct FileSystemSpace {
    std::uint64_t size = 0;       // bytes in all
    std::uint64_t available = 0;  // bytes this user may still write (on POSIX without root's reserve)
    std::uint64_t blockSize = 0;  // the unit files are stored in: even a one-byte file takes one
    // Files, folders and links that may still be made, where the file system has a fixed number
    // (ext4's inodes); nothing where it has no such limit or cannot tell (btrfs, NTFS, FAT).
    std::optional<std::uint64_t> entries;
    std::optional<std::uint64_t> entriesAvailable;
};

// What the file system of the folder has room for; nothing when it cannot tell.
std::optional<FileSystemSpace> fileSystemSpace(int folderFd);

// The archive file, for reading; -1 with errno set.
int openArchiveFile(const std::string& path);
// A second descriptor of the same open archive file for another thread to read at offsets of its
// own (common::readAt) while the first one reads on: on Windows a handle of its own, whose file
// position no other moves, since readAt moves it there; -1 with errno set.
int openArchiveAgain(int archiveFd);
// Makes the folder at path and its parents; whether it worked shows when it is opened.
void makeFolders(const std::string& path);
// The destination folder; -1 with errno set (ENOENT or ENOTDIR when it is missing or no folder).
int openDestinationFolder(const std::string& path);

// The path as the libraries' wide-character file functions take it where those are the system's
// own (Windows: UTF-16 in the \\?\ form); nothing where they take the path's bytes (POSIX).
std::optional<std::wstring> widePathForLibraries(const std::string& path);

// Whether a backslash ends a folder name in paths given on the command line and in link targets,
// as it does on Windows.
bool backslashSeparatesFolders();

// One cleaned path component as this system can hold it (windows_names.h on Windows; as it is on
// POSIX, where any name without "/" is a name).
std::string nameForThisSystem(std::string component);
// Whether two names in one folder are the same name: Windows ignores letter case.
bool sameName(const std::string& first, const std::string& second);

}  // namespace archiver
