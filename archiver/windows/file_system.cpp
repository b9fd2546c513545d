// The archiver's file operations on Windows, with the wide functions. A folder descriptor wraps a
// handle of the folder; a name below it is reached through the folder's own current path (from the
// handle) in the \\?\ form, so neither MAX_PATH nor a rename of something above limits it. Nothing
// is opened through a reparse point (junction, symbolic link, mount point): every open asks for
// the reparse point itself (FILE_FLAG_OPEN_REPARSE_POINT) and what turns out to be one is refused
// where a real folder or file is needed, as O_NOFOLLOW does on POSIX.

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archiver/file_system.h"
#include "archiver/windows/windows_files.h"
#include "archiver/windows_names.h"
#include "common/windows/sharing_retry.h"
#include "common/windows/wide_text.h"

using common::utf8Text;
using common::widePath;
using common::wideText;

namespace archiver {

namespace windows {

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

namespace {

// The path each folder descriptor was opened by: what pathOf falls back on where the system cannot
// tell a handle's path (Wine, beyond MAX_PATH). A descriptor's number given to a new handle gets
// that one's entry.
std::mutex openedPathsMutex;
std::unordered_map<int, std::wstring> openedPaths;

}  // namespace

int descriptorFor(HANDLE handle, bool readOnly, const std::wstring& folderPath)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), readOnly ? _O_RDONLY : 0);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
        return fd;
    }
    const std::lock_guard<std::mutex> lock(openedPathsMutex);
    if (folderPath.empty())
        openedPaths.erase(fd);
    else
        openedPaths[fd] = folderPath;
    return fd;
}

// ERROR_DISK_QUOTA_EXCEEDED, which the cross compiler's headers do not name.
constexpr DWORD diskQuotaExceeded = 1295;

int errnoFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case diskQuotaExceeded:  // this user's share of the disk is full: the same for the run
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_PRIVILEGE_NOT_HELD:
        return ENOSYS;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

void setErrnoFromLastError()
{
    errno = errnoFor(::GetLastError());
}

std::wstring pathOf(int fd)
{
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            // Wine says "more data" instead of the size it needs: a larger buffer, up to the
            // longest path there is.
            const DWORD error = ::GetLastError();
            if (error == ERROR_MORE_DATA && path.size() < 32768) {
                path.resize(path.size() * 4);
                continue;
            }
            const std::lock_guard<std::mutex> lock(openedPathsMutex);
            if (const auto opened = openedPaths.find(fd); opened != openedPaths.end())
                return opened->second;
            errno = errnoFor(error);
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

std::wstring pathBelow(int dirFd, const std::string& name)
{
    std::wstring path = pathOf(dirFd);
    if (path.empty())
        return path;
    if (path.back() != L'\\')
        path += L'\\';
    return path + widePath(name);
}

std::wstring longPath(const std::string& path)
{
    const std::wstring given = widePath(path);
    if (given.rfind(L"\\\\?\\", 0) == 0)
        return given;
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return given;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return given;
    full.resize(length);
    // "C:\dir\" names the folder "C:\dir"; the root "C:\" keeps its backslash.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    if (full.rfind(L"\\\\", 0) == 0)  // \\server\share\… becomes \\?\UNC\server\share\…
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool changeAttributes(HANDLE handle, DWORD set, DWORD clear)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    DWORD attributes = (basic.FileAttributes | set) & ~clear;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes == basic.FileAttributes)
        return true;
    FILE_BASIC_INFO change{};  // times left at 0: unchanged
    change.FileAttributes = attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change) != 0;
}

}  // namespace windows

using namespace windows;

namespace {

// FileDispositionInfoEx (Windows 10 1709 and later), which the headers declare only for builds
// that need that version; older systems refuse it and the classic disposition is used.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Opens the thing itself, never what a reparse point leads to; folders need backup semantics.
constexpr DWORD openItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

HANDLE openItem(const std::wstring& path, DWORD access)
{
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    const HANDLE handle = ::CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, openItself, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        setErrnoFromLastError();
    return handle;
}

void fill(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& status)
{
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        status.kind = FileKind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.kind = FileKind::Folder;
    else
        status.kind = FileKind::File;
    status.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                       true};
    status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

bool statHandle(HANDLE handle, FileStatus& status)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        setErrnoFromLastError();
        return false;
    }
    fill(info, status);
    return true;
}

DWORD attributesAt(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        if (!path.empty())
            setErrnoFromLastError();
        return INVALID_FILE_ATTRIBUTES;
    }
    return data.dwFileAttributes;
}

bool isFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes the name at once, even while someone still holds the file open (POSIX semantics, as
// unlink does), read-only or not; where the file system cannot, the classic way: the name goes
// once the last handle is closed.
bool removeItem(const std::wstring& path, bool folder)
{
    HANDLE handle = openItem(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE && errno == EACCES)
        handle = openItem(path, DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    Handle item(handle);
    FileStatus status;
    if (!statHandle(item.get(), status))
        return false;
    if (folder != (status.kind == FileKind::Folder)) {
        errno = folder ? ENOTDIR : EISDIR;
        return false;
    }
    FILE_DISPOSITION_INFO_EX posix{};
    posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                  FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (::SetFileInformationByHandle(item.get(), fileDispositionInfoEx, &posix, sizeof posix))
        return true;
    if (::GetLastError() == ERROR_DIR_NOT_EMPTY) {
        errno = ENOTEMPTY;
        return false;
    }
    changeAttributes(item.get(), 0, FILE_ATTRIBUTE_READONLY);
    FILE_DISPOSITION_INFO classic{};
    classic.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(item.get(), FileDispositionInfo, &classic, sizeof classic))
        return true;
    setErrnoFromLastError();
    return false;
}

bool moveItem(int fromFd, const std::string& name, int toFd, const std::string& newName, bool replace)
{
    const std::wstring from = pathBelow(fromFd, name);
    const std::wstring to = pathBelow(toFd, newName);
    if (from.empty() || to.empty())
        return false;
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    // A file a scanner holds for a moment after it was written is waited for (sharing_retry.h).
    const auto rename = [&] { return ::MoveFileExW(from.c_str(), to.c_str(), flags) != 0; };
    if (common::retryWhileShared(rename))
        return true;
    const DWORD error = ::GetLastError();
    // A read-only file is replaced as any other; the archive says what the new one is.
    if (replace && error == ERROR_ACCESS_DENIED) {
        Handle present(openItem(to, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
        const bool cleared = present.valid() && changeAttributes(present.get(), 0, FILE_ATTRIBUTE_READONLY);
        if (cleared) {
            ::CloseHandle(present.release());
            if (common::retryWhileShared(rename))
                return true;
        }
    }
    errno = errnoFor(error);
    return false;
}

FILETIME fileTimeOf(const timespec& time)
{
    // 100-nanosecond steps since 1601-01-01.
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600;
    const std::int64_t ticks = (static_cast<std::int64_t>(time.tv_sec) + secondsFrom1601To1970) * 10000000 +
                               static_cast<std::int64_t>(time.tv_nsec) / 100;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

// The reparse data of a symbolic link, as winioctl.h leaves it to the driver kit to declare.
struct SymbolicLinkReparse {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    ULONG flags;
    WCHAR pathBuffer[1];
};
constexpr ULONG symbolicLinkIsRelative = 1;

}  // namespace

bool statAt(int dirFd, const std::string& name, FileStatus& status)
{
    Handle item(openItem(pathBelow(dirFd, name), FILE_READ_ATTRIBUTES));
    return item.valid() && statHandle(item.get(), status);
}

bool existsAt(int dirFd, const std::string& name)
{
    return attributesAt(pathBelow(dirFd, name)) != INVALID_FILE_ATTRIBUTES;
}

bool statOf(int fd, FileStatus& status)
{
    return statHandle(handleOf(fd), status);
}

int openFolderAt(int dirFd, const std::string& name)
{
    const std::wstring path = pathBelow(dirFd, name);
    // Attributes are written too: the folder's time is set through this handle later.
    HANDLE handle = openItem(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    if (handle == INVALID_HANDLE_VALUE && errno == EACCES)
        handle = openItem(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    Handle folder(handle);
    FileStatus status;
    if (!statHandle(folder.get(), status))
        return -1;
    if (status.kind != FileKind::Folder) {
        errno = status.kind == FileKind::Link ? ELOOP : ENOTDIR;
        return -1;
    }
    return descriptorFor(folder.release(), true, path);
}

bool makeFolderAt(int dirFd, const std::string& name)
{
    const std::wstring path = pathBelow(dirFd, name);
    if (path.empty())
        return false;
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return true;
    setErrnoFromLastError();
    return false;
}

namespace {

// A descriptor for an open item that must be a plain file: -1 with ELOOP (a link) or EISDIR
// otherwise, the handle then closed.
int plainFileDescriptor(Handle& file, bool readOnly)
{
    FileStatus status;
    if (!statHandle(file.get(), status))
        return -1;
    if (status.kind != FileKind::File) {
        errno = status.kind == FileKind::Link ? ELOOP : EISDIR;
        return -1;
    }
    return descriptorFor(file.release(), readOnly);
}

}  // namespace

int createFileAt(int dirFd, const std::string& name, mode_t)
{
    const std::wstring path = pathBelow(dirFd, name);
    if (path.empty())
        return -1;
    // CREATE_NEW fails on anything of that name, a link included, so nothing is written through one.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    return descriptorFor(handle, false);
}

int openFileAt(int dirFd, const std::string& name)
{
    Handle file(openItem(pathBelow(dirFd, name), GENERIC_READ));
    if (!file.valid())
        return -1;
    return plainFileDescriptor(file, true);
}

int openFileForWritingAt(int dirFd, const std::string& name)
{
    const std::wstring path = pathBelow(dirFd, name);
    if (path.empty())
        return -1;
    // Shared as createFileAt shares it; a link of that name is opened as itself and refused.
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        setErrnoFromLastError();
        return -1;
    }
    return plainFileDescriptor(file, false);
}

bool removeFileAt(int dirFd, const std::string& name)
{
    return removeItem(pathBelow(dirFd, name), false);
}

bool removeFolderAt(int dirFd, const std::string& name)
{
    return removeItem(pathBelow(dirFd, name), true);
}

bool moveWithoutReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName)
{
    return moveItem(fromFd, name, toFd, newName, false);
}

bool moveReplacing(int fromFd, const std::string& name, int toFd, const std::string& newName)
{
    return moveItem(fromFd, name, toFd, newName, true);
}

bool hardLinkAt(int fromFd, const std::string& path, int toFd, const std::string& name)
{
    const std::wstring existing = pathBelow(fromFd, path);
    const std::wstring link = pathBelow(toFd, name);
    if (existing.empty() || link.empty())
        return false;
    if (::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr))
        return true;
    setErrnoFromLastError();
    return false;
}

bool symbolicLinkAt(const std::string& target, int dirFd, const std::string& name)
{
    const std::wstring link = pathBelow(dirFd, name);
    if (link.empty())
        return false;
    // Windows keeps links to folders apart from links to files; the links come last, so what the
    // target is in the extracted tree is known now.
    const std::wstring wideTarget = widePath(target);
    const std::wstring targetPath = pathOf(dirFd) + L"\\" + wideTarget;
    const DWORD targetAttributes = ::GetFileAttributesW(targetPath.c_str());
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && isFolder(targetAttributes))
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (::CreateSymbolicLinkW(link.c_str(), wideTarget.c_str(), flags)) {
        // Some systems (Wine) answer yes and make nothing: only a link that is there counts.
        const DWORD made = attributesAt(link);
        if (made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return true;
        errno = ENOSYS;
        return false;
    }
    const DWORD error = ::GetLastError();
    // Without developer mode or the privilege Windows makes no link for this user, and some file
    // systems (FAT) make none at all.
    const bool notAllowed = error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_INVALID_PARAMETER ||
                            error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                            error == ERROR_CALL_NOT_IMPLEMENTED;
    errno = notAllowed ? ENOSYS : errnoFor(error);
    return false;
}

std::optional<std::string> linkTargetAt(int dirFd, const std::string& path)
{
    const std::wstring where = pathBelow(dirFd, path);
    const DWORD attributes = attributesAt(where);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::nullopt;
    // Anything but a relative symbolic link (a junction, an absolute link, another kind of reparse
    // point) is taken to lead anywhere: "/" is a target no link is ever trusted with.
    const std::string anywhere = "/";
    Handle item(openItem(where, FILE_READ_ATTRIBUTES));
    if (!item.valid())
        return anywhere;
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(item.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got < offsetof(SymbolicLinkReparse, pathBuffer))
        return anywhere;
    const auto* reparse = reinterpret_cast<const SymbolicLinkReparse*>(buffer.data());
    if (reparse->tag != IO_REPARSE_TAG_SYMLINK || (reparse->flags & symbolicLinkIsRelative) == 0)
        return anywhere;
    const std::size_t start = offsetof(SymbolicLinkReparse, pathBuffer) + reparse->substituteNameOffset;
    if (start + reparse->substituteNameLength > got)
        return anywhere;
    std::wstring target(reparse->substituteNameLength / sizeof(WCHAR), L'\0');
    std::memcpy(target.data(), buffer.data() + start, target.size() * sizeof(WCHAR));
    std::string text = utf8Text(target);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

void setModificationTime(int fd, const timespec& time)
{
    const FILETIME written = fileTimeOf(time);
    ::SetFileTime(handleOf(fd), nullptr, nullptr, &written);
}

void setLinkModificationTimeAt(int dirFd, const std::string& name, const timespec& time)
{
    Handle link(openItem(pathBelow(dirFd, name), FILE_WRITE_ATTRIBUTES));
    if (!link.valid())
        return;
    const FILETIME written = fileTimeOf(time);
    ::SetFileTime(link.get(), nullptr, nullptr, &written);
}

// Windows has no permission bits beside the read-only attribute, which markReadOnly gives.
void setMode(int, mode_t) {}

void markReadOnly(int fd)
{
    changeAttributes(handleOf(fd), FILE_ATTRIBUTE_READONLY, 0);
}

// The stream a browser writes beside what it downloads; NTFS names a file's other streams this way.
constexpr std::wstring_view originStream = L":Zone.Identifier";

std::optional<std::string> readOriginMark(const std::string& archivePath, std::size_t limit)
{
    const std::wstring path = longPath(archivePath) + std::wstring(originStream);
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string mark(limit, '\0');
    DWORD got = 0;
    const BOOL read = ::ReadFile(handle, mark.data(), static_cast<DWORD>(limit), &got, nullptr);
    ::CloseHandle(handle);
    if (!read)
        return std::nullopt;
    mark.resize(got);
    return mark;
}

void markOrigin(int fd, const std::string& mark)
{
    const std::wstring file = pathOf(fd);
    if (file.empty())
        return;
    const std::wstring path = file + std::wstring(originStream);
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(handle, mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr);
    ::CloseHandle(handle);
}

// A folder's read-only attribute does not keep its contents from being removed.
void allowEmptying(int) {}

std::optional<std::vector<std::string>> listFolder(int dirFd)
{
    const std::wstring pattern = pathBelow(dirFd, "*");
    if (pattern.empty())
        return std::nullopt;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return names;
        setErrnoFromLastError();
        return std::nullopt;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8Text(name));
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        errno = errnoFor(error);
        return std::nullopt;
    }
    return names;
}

// The C runtime's descriptors are many (thousands); the folder caches keep to their own bound.
std::optional<std::size_t> descriptorLimit()
{
    return std::nullopt;
}

// No system call copies between two files here without the data passing through this process.
std::int64_t copyWithoutReading(int, std::uint64_t*, int, std::size_t)
{
    errno = ENOSYS;
    return -1;
}

std::optional<FileSystemSpace> fileSystemSpace(int folderFd)
{
    const std::wstring path = pathOf(folderFd);
    ULARGE_INTEGER free{};
    ULARGE_INTEGER total{};
    // What this user may use: a quota is counted in.
    if (path.empty() || !::GetDiskFreeSpaceExW(path.c_str(), &free, &total, nullptr) || total.QuadPart == 0)
        return std::nullopt;
    FileSystemSpace space;
    space.size = total.QuadPart;
    space.available = free.QuadPart;
    // The cluster: asked of the volume's root, which is the only path GetDiskFreeSpaceW takes. NTFS
    // keeps the smallest files inside their directory record, so one cluster each is an upper bound.
    space.blockSize = 4096;
    std::wstring root(path.size() + 1, L'\0');
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
        ::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) &&
        sectorsPerCluster > 0 && bytesPerSector > 0)
        space.blockSize = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    // NTFS has no fixed number of files: entries stay unknown.
    return space;
}

int openArchiveFile(const std::string& path)
{
    // The archive is read as a link leads, as on POSIX; others may go on reading and writing it.
    const HANDLE handle = ::CreateFileW(longPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    FileStatus status;
    if (!statHandle(handle, status) || status.kind == FileKind::Folder) {
        ::CloseHandle(handle);
        errno = EISDIR;
        return -1;
    }
    return descriptorFor(handle, true);
}

int openArchiveAgain(int archiveFd)
{
    const HANDLE open = reinterpret_cast<HANDLE>(::_get_osfhandle(archiveFd));
    if (open == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A new handle of the same file, with a file position of its own (DuplicateHandle's would share it).
    const HANDLE handle = ::ReOpenFile(open, GENERIC_READ, shareAll, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    return descriptorFor(handle, true);
}

void makeFolders(const std::string& path)
{
    const std::wstring full = longPath(path);
    // After \\?\C:\ (or \\?\UNC\server\share\), each folder in turn.
    std::size_t from = full.rfind(L"\\\\?\\UNC\\", 0) == 0 ? full.find(L'\\', full.find(L'\\', 8) + 1) : 7;
    while (from != std::wstring::npos && from < full.size()) {
        const std::size_t slash = full.find(L'\\', from);
        ::CreateDirectoryW(full.substr(0, slash).c_str(), nullptr);
        from = slash == std::wstring::npos ? slash : slash + 1;
    }
}

int openDestinationFolder(const std::string& path)
{
    // The destination itself may be reached through a link, as on POSIX; nothing below it is.
    const std::wstring full = longPath(path);
    const HANDLE handle =
        ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                      shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    FileStatus status;
    if (!statHandle(handle, status) || status.kind != FileKind::Folder) {
        ::CloseHandle(handle);
        errno = ENOTDIR;
        return -1;
    }
    return descriptorFor(handle, true, full);
}

std::optional<std::wstring> widePathForLibraries(const std::string& path)
{
    // The libraries make the \\?\ form of long paths themselves where they need it.
    std::wstring full = longPath(path);
    const bool longForm = full.rfind(L"\\\\?\\", 0) == 0 && full.rfind(L"\\\\?\\UNC\\", 0) != 0;
    if (longForm && full.size() - 4 < MAX_PATH)
        full.erase(0, 4);
    return full;
}

bool backslashSeparatesFolders()
{
    return true;
}

std::string nameForThisSystem(std::string component)
{
    return windowsSafeName(component);
}

bool sameName(const std::string& first, const std::string& second)
{
    const std::wstring a = wideText(first);
    const std::wstring b = wideText(second);
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace archiver
