// A file's identity, size and times, whether someone writes it, and a disk's space, on Windows.

#include <windows.h>

#include "common/windows/wide_text.h"
#include "platform/file_status.h"
#include "platform/windows/unique_handle.h"

using common::widePath;

namespace {

// FILETIME and FILE_BASIC_INFO count 100 ns steps from 1601; the callers count from 1970.
constexpr std::int64_t stepsFrom1601To1970 = 116444736000000000;

std::chrono::nanoseconds sinceEpoch(std::int64_t steps)
{
    return std::chrono::nanoseconds((steps - stepsFrom1601To1970) * 100);
}

std::int64_t stepsOf(const FILETIME& time)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Only attributes are read, and everyone may go on using the file meanwhile; without
    // FILE_FLAG_OPEN_REPARSE_POINT a link is followed. Folders open only with backup semantics.
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || ::GetFileInformationByHandle(file.get(), &information) == 0)
        return std::nullopt;
    FileStatus status;
    status.isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.isRegular = !status.isFolder && ::GetFileType(file.get()) == FILE_TYPE_DISK;
    status.device = information.dwVolumeSerialNumber;
    status.fileId = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    status.modified = sinceEpoch(stepsOf(information.ftLastWriteTime));
    // The change time moves also when the file is renamed or its attributes change; a file system
    // that keeps none gives 0, and the modification time stands in.
    FILE_BASIC_INFO basic{};
    const bool haveBasic = ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) != 0;
    status.changed =
        haveBasic && basic.ChangeTime.QuadPart != 0 ? sinceEpoch(basic.ChangeTime.QuadPart) : status.modified;
    return status;
}

bool pathIsTaken(const std::string& path)
{
    if (::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool pathIsLink(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Windows tells who has a file open only to administrators (the Restart Manager aside), but it
// refuses an open that shares no writing while another handle writes: that refusal is the answer.
bool fileIsOpenForWriting(const std::string& path)
{
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    return !file && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The refused open is the only answer Windows gives, and it goes by the path; the status adds nothing.
bool fileIsOpenForWriting(const std::string& path, const FileStatus&)
{
    return fileIsOpenForWriting(path);
}

std::optional<DiskSpace> diskSpaceOf(const std::string& folder)
{
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    if (folder.empty() || ::GetDiskFreeSpaceExW(widePath(folder).c_str(), &available, &total, nullptr) == 0)
        return std::nullopt;
    return DiskSpace{available.QuadPart, total.QuadPart};
}
