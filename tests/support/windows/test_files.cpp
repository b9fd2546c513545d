/*
 * Implements the Windows test helpers on the wide API alone: UTF-8 paths joined with "/" go
 * through widePath to the W functions, and names read back come through utf8Text with backslashes
 * turned into slashes. TestFolder makes a randomly named folder in the temporary folder. On
 * destruction it empties that folder depth first, removing links as links without entering them.
 * Junctions are made by building a mount point reparse buffer byte by byte. Symbolic links count
 * as made only once they can be found.
 */
#include "tests/support/windows/test_files.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::widePath;

namespace {

std::string withSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    // Trailing slashes are dropped, but not below three characters, so a drive root keeps its own:
    // "C:\Temp\" becomes "C:/Temp" and "C:\" becomes "C:/".
    while (path.size() > 3 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

TestFolder::TestFolder()
{
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW gives 0 on failure and the size it needs when the buffer is too small; either
    // way path_ stays empty.
    if (length == 0 || length > MAX_PATH)
        return;
    std::random_device seed;
    std::mt19937 generator(seed());
    // CreateDirectoryW fails on an existing name, so a clash just tries another number; after 100
    // failures path_ stays empty and valid() is false.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            withSlashes(utf8Text(temporary)) + "/autoextract-test-" + std::to_string(generator() % 100000000u);
        if (::CreateDirectoryW(widePath(candidate).c_str(), nullptr) != 0) {
            path_ = candidate;
            return;
        }
    }
}

namespace {

// Removes everything inside folder: read-only marks first, junctions and symbolic links as links.
void removeContents(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Folders that are reparse points (junctions, folder links) are not entered, so their
        // targets are left alone; RemoveDirectoryW takes them away as links.
        if (folderEntry && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            removeContents(path);
        if (folderEntry)
            ::RemoveDirectoryW(path.c_str());
        else
            ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(listing, &found) != 0);
    ::FindClose(listing);
}

}  // namespace

TestFolder::~TestFolder()
{
    if (path_.empty())
        return;
    // The contents go first because RemoveDirectoryW removes only empty folders.
    removeContents(widePath(path_));
    ::RemoveDirectoryW(widePath(path_).c_str());
}

std::string readFile(const std::string& path)
{
    // Sharing both read and write lets this read a file that another process still holds open for
    // writing.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // Reading stops at end of file, where ReadFile succeeds with zero bytes, or at a failed read.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD wrote = 0;
    // An empty string needs no WriteFile call; otherwise every byte must have been written.
    const bool ok =
        bytes.empty() || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) != 0 &&
                          wrote == bytes.size());
    // A failed close also makes the result false.
    return ::CloseHandle(file) != 0 && ok;
}

bool makeFolder(const std::string& path)
{
    return ::CreateDirectoryW(widePath(path).c_str(), nullptr) != 0;
}

bool pathExists(const std::string& path)
{
    return ::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isReadOnly(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool setReadOnly(const std::string& path)
{
    // The read-only attribute replaces every other attribute the entry had.
    return ::SetFileAttributesW(widePath(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

bool makeJunction(const std::string& target, const std::string& link)
{
    // The mount point reparse buffer (REPARSE_DATA_BUFFER's MountPointReparseBuffer, which only the
    // driver kit's headers declare): the target in NT form ("\??\C:\x") and as printed, each ended by
    // a null character.
    wchar_t full[MAX_PATH * 2];
    // The target is made absolute first because the junction stores a full path.
    if (::GetFullPathNameW(widePath(target).c_str(), MAX_PATH * 2, full, nullptr) == 0)
        return false;
    const std::wstring substitute = L"\\??\\" + std::wstring(full);
    const std::wstring print = full;
    // Both names with their null characters. For the target C:\x, the substitute has 8 units and
    // the print name 4, so pathBytes is (9 + 5) * 2 = 28 and the buffer is 44 bytes.
    const std::size_t pathBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // The buffer holds 8 bytes of header (tag, data length, reserved), then 8 bytes of name
    // offsets and lengths, then the names.
    std::vector<unsigned char> buffer(8 + 8 + pathBytes, 0);
    // Writes a 16-bit field, low byte first; only the low 16 bits of value are kept.
    const auto put16 = [&buffer](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<unsigned char>(value & 0xFF);
        buffer[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::copy_n(reinterpret_cast<const unsigned char*>(&tag), 4, buffer.begin());
    // The data length counts everything after the 8-byte header, 36 in the C:\x example.
    put16(4, 8 + pathBytes);                               // ReparseDataLength
    // Offsets count from the start of the names at byte 16. Lengths leave out the null characters,
    // so for C:\x the print name starts at offset 18.
    put16(8, 0);                                           // SubstituteNameOffset
    put16(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
    put16(14, print.size() * sizeof(wchar_t));             // PrintNameLength
    std::copy_n(reinterpret_cast<const unsigned char*>(substitute.c_str()), substitute.size() * sizeof(wchar_t),
                buffer.begin() + 16);
    std::copy_n(reinterpret_cast<const unsigned char*>(print.c_str()), print.size() * sizeof(wchar_t),
                buffer.begin() + 16 + (substitute.size() + 1) * sizeof(wchar_t));

    // The reparse point goes on a new empty folder at link. Backup semantics let the folder be
    // opened, and the reparse point flag opens the folder itself.
    if (::CreateDirectoryW(widePath(link).c_str(), nullptr) == 0)
        return false;
    const HANDLE folder = ::CreateFileW(widePath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made = folder != INVALID_HANDLE_VALUE &&
                      ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
    if (folder != INVALID_HANDLE_VALUE)
        ::CloseHandle(folder);
    // On failure the empty folder is removed so that nothing is left at link.
    if (!made)
        ::RemoveDirectoryW(widePath(link).c_str());
    return made;
}

bool makeSymbolicLink(const std::string& target, const std::string& link, bool toFolder)
{
    // The unprivileged flag asks for creation without administrator rights where the system allows
    // it.
    const DWORD flags = (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (::CreateSymbolicLinkW(widePath(link).c_str(), widePath(target).c_str(), flags) == 0)
        return false;
    // Wine says it made the link, yet lists and opens nothing under its name.
    return pathExists(link) ||
           (::RemoveDirectoryW(widePath(link).c_str()), ::DeleteFileW(widePath(link).c_str()), false);
}

std::string programFolder()
{
    wchar_t path[MAX_PATH * 2];
    // With no module, GetModuleFileNameW gives the running program's file; length leaves out the
    // null.
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::string folder = withSlashes(utf8Text(std::wstring(path, length)));
    // withSlashes has made every separator "/", so cutting at the last one leaves the folder.
    return folder.substr(0, folder.rfind('/'));
}
