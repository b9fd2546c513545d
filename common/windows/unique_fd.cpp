// The descriptor helpers on Windows, where a descriptor of the C runtime wraps a handle.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "common/unique_fd.h"

namespace common {

bool writeAll(int fd, const void* data, std::size_t size)
{
    auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        const int written = ::_write(fd, next, chunk);
        if (written <= 0)
            return false;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// WriteFile at an offset: the handle's own position, which it moves, is not used by whoever writes
// a file this way.
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::WriteFile(handle, next, chunk, &written, &at) || written == 0) {
            errno = ::GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
            return false;
        }
        next += written;
        offset += written;
        size -= written;
    }
    return true;
}

// ReadFile at an offset moves the handle's own position too; it is put back, so that a reader
// reading the descriptor in order (libarchive) meanwhile goes on where it was.
std::int64_t readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    LARGE_INTEGER position{};
    const LARGE_INTEGER none{};
    if (!::SetFilePointerEx(handle, none, &position, FILE_CURRENT)) {
        errno = EIO;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const bool read = ::ReadFile(handle, buffer, wanted, &got, &at) != 0;
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!read) {
        if (error == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

}  // namespace common
