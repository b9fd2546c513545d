#pragma once
// What the automatic extraction asks about a path beyond reading and writing it: which file it is,
// how large, when it last changed, whether someone still writes it, and how much room its disk has.
// Paths are UTF-8 joined with "/". Nothing here throws.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct FileStatus {
    bool isRegular = false;
    bool isFolder = false;
    // Together they name the file whatever it is called: device and inode on POSIX, the volume's
    // serial number and the file index on Windows.
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    // Since the epoch. modified moves with the contents; changed also moves when the file itself is
    // renamed or moved in with its old modification time kept.
    std::chrono::nanoseconds modified{0};
    std::chrono::nanoseconds changed{0};

    bool operator==(const FileStatus&) const = default;
};

// The status of what path names, a final link followed; nothing when it cannot be looked at.
std::optional<FileStatus> fileStatus(const std::string& path);

// Whether path names anything (a final link not followed: a dangling one counts) or cannot be
// told apart from something: only a path that surely names nothing is free.
bool pathIsTaken(const std::string& path);

// Whether path itself is a link to somewhere else (a symbolic link; on Windows any reparse point,
// which takes in junctions), whatever it leads to. Such a name is never handled as an archive: what
// it leads to may be an archive already filed, or a file outside the watched folder.
bool pathIsLink(const std::string& path);

// Whether a process this user can see holds the file open for writing.
bool fileIsOpenForWriting(const std::string& path);
// The same for a file whose status the caller already took (fileStatus(path)), so the file is not
// looked up again: on POSIX the open files are compared with it by device and file id, which also
// finds the file written under another of its names; Windows answers by the path alone.
bool fileIsOpenForWriting(const std::string& path, const FileStatus& status);

struct DiskSpace {
    std::uint64_t available = 0;  // what this user may still write
    std::uint64_t total = 0;
};
// The space of the file system that holds folder; nothing when it cannot be told.
std::optional<DiskSpace> diskSpaceOf(const std::string& folder);
