// Creating one folder and writing a file in one go, on Windows.

#include <windows.h>

#include <algorithm>

#include "common/windows/wide_text.h"
#include "platform/file_operations.h"
#include "platform/temporary_names.h"
#include "platform/windows/last_error.h"
#include "platform/windows/unique_handle.h"

using common::widePath;

// Exactly one level; fails when the folder exists or its parent does not. errno says why, as on
// POSIX, so the caller can tell the user.
bool createDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    if (::CreateDirectoryW(widePath(path).c_str(), nullptr) != 0)
        return true;
    setErrnoFrom(::GetLastError());
    return false;
}

// A read-only file (unzipToFolder leaves none, but a user may have set one) is made writable first.
bool removeFile(const std::string& path)
{
    if (path.empty())
        return false;
    const std::wstring wide = widePath(path);
    if (::DeleteFileW(wide.c_str()) != 0)
        return true;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0 &&
        ::DeleteFileW(wide.c_str()) != 0)
        return true;
    setErrnoFrom(::GetLastError());
    return false;
}

bool removeEmptyFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (::RemoveDirectoryW(widePath(path).c_str()) != 0)
        return true;
    setErrnoFrom(::GetLastError());
    return false;
}

namespace {

// All of bytes, in pieces WriteFile takes (its length is 32 bits).
bool writeAll(HANDLE file, ByteBlock bytes)
{
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        written = ::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote > 0;
        done += wrote;
    }
    return written;
}

}  // namespace

// CREATE_ALWAYS truncates the file only once it has been opened, so a file that cannot be opened
// keeps its contents. Others may read it meanwhile, not write it.
bool writeBytesToFile(const std::string& path, ByteBlock bytes)
{
    if (path.empty())
        return false;
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) {
        setErrnoFrom(::GetLastError());
        return false;
    }
    bool written = writeAll(file.get(), bytes);
    if (!written)
        setErrnoFrom(::GetLastError());
    const bool closed = file.close();
    if (written && !closed)
        setErrnoFrom(::GetLastError());
    return written && closed;
}

// The profile folder is the user's own, so the file needs no permissions of its own beyond what it
// inherits from there.
bool replaceFileContents(const std::string& path, ByteBlock bytes)
{
    if (path.empty())
        return false;
    const std::string folder = splitLastComponent(path).first;
    std::wstring temporary;
    UniqueHandle file;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = widePath(folder + "/" + temporaryFileName());
        file = UniqueHandle{
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file) {
        setErrnoFrom(::GetLastError());
        return false;
    }
    bool written = writeAll(file.get(), bytes);
    // On disk before it takes the old file's place.
    written = written && ::FlushFileBuffers(file.get()) != 0;
    const bool closed = file.close();
    if (!written || !closed ||
        ::MoveFileExW(temporary.c_str(), widePath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
            0) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        setErrnoFrom(error);
        return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t limit)
{
    if (path.empty())
        return std::nullopt;
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    LARGE_INTEGER size{};
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK || ::GetFileSizeEx(file.get(), &size) == 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > limit)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) == 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, got);
        if (text.size() > limit)
            return std::nullopt;
    }
}
