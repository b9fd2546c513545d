// The installed archiver opened for running, on Windows.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

#include "common/windows/wide_text.h"
#include "platform/program_file.h"
#include "platform/windows/unique_handle.h"

using common::widePath;

namespace {

bool readWhole(HANDLE file, std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD got = 0;
        if (::ReadFile(file, bytes.data() + done, chunk, &got, nullptr) == 0 || got == 0)
            return false;
        done += got;
    }
    return true;
}

}  // namespace

// Windows files carry no owner's write bit: what keeps others from changing the program between
// this check and its start is the open handle itself, which shares reading alone, so nobody can
// write, rename, replace or delete the file while the descriptor lives. A reparse point (a link or
// a junction) is opened as itself and refused, never followed.
common::UniqueFd openVerifiedProgram(const std::string& path, const std::string& expectedBytes)
{
    if (path.empty() || expectedBytes.empty())
        return {};
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || ::GetFileInformationByHandle(file.get(), &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {};
    const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    std::string present(expectedBytes.size(), '\0');
    if (size != expectedBytes.size() || !readWhole(file.get(), present) || present != expectedBytes)
        return {};
    // The descriptor owns the handle from here on: closing it closes the handle.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (descriptor < 0)
        return {};
    file.release();
    return common::UniqueFd(descriptor);
}

// A program in a folder of the user's inherits that folder's access rights; all that is left to
// check is that it is a plain file that can be opened for running.
bool makeProgramPrivate(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    // A read-only mark left by the bundle would keep the next installation from replacing it.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(widePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return true;
}
