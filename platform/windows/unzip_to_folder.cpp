// Unpacking a ZIP archive into a folder with minizip on Windows: how the archiver bundle is
// installed. The archive is opened by its UTF-16 name (minizip's iowin32), and every file and folder
// is made with the wide functions, so Chinese names need no code page.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <unzip.h>
// After unzip.h: it uses the types unzip.h brings in.
#include <iowin32.h>

#include "common/byte_order.h"
#include "common/windows/wide_text.h"
#include "common/zip_format.h"
#include "platform/file_operations.h"
#include "platform/temporary_names.h"
#include "platform/windows/unique_handle.h"
#include "platform/zip_entry_data.h"
#include "platform/zip_entry_paths.h"

using common::widePath;

namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool beginsWithLocalHeader(const std::wstring& zipPath)
{
    const UniqueHandle file{::CreateFileW(zipPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr)};
    unsigned char head[4] = {};
    DWORD got = 0;
    if (!file || ::ReadFile(file.get(), head, sizeof head, &got, nullptr) == 0 || got != sizeof head)
        return false;
    return common::littleEndian32(head) == common::zip::localHeaderSignature;
}

// A folder that is really one: a junction or symbolic link found on the way, leading who knows
// where, is never entered.
bool isRealFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Creates every missing level of folder, from the top down (existing levels may be anything the
// user chose, a drive or a share included).
bool makeFolderLevels(const std::wstring& folder)
{
    for (std::size_t end = folder.find(L'\\', 1);; end = folder.find(L'\\', end + 1)) {
        const std::wstring level = folder.substr(0, end);
        const bool drive = level.size() == 2 && level[1] == L':';
        if (!level.empty() && !drive && ::CreateDirectoryW(level.c_str(), nullptr) == 0) {
            const DWORD attributes = ::GetFileAttributesW(level.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return false;
        }
        if (end == std::wstring::npos)
            return true;
    }
}

// Whether component can be a name inside the destination on Windows: no drive or stream (":"), no
// character Windows keeps for itself, no trailing dot or blank (Windows drops them, so "a." would
// land on "a"), and no device name ("NUL", "COM1.txt"), which would write to the device.
bool isPlainWindowsName(std::string_view component)
{
    for (const char c : component)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return false;
    if (component.back() == '.' || component.back() == ' ')
        return false;
    std::string stem(component.substr(0, component.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    static constexpr std::array<std::string_view, 6> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : devices)
        if (stem == device)
            return false;
    const bool numbered = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                          stem[3] >= '0' && stem[3] <= '9';
    return !numbered;
}

// ZIP times are local times.
bool entryTime(const tm_unz& date, FILETIME& time)
{
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(date.tm_year);
    local.wMonth = static_cast<WORD>(date.tm_mon + 1);
    local.wDay = static_cast<WORD>(date.tm_mday);
    local.wHour = static_cast<WORD>(date.tm_hour);
    local.wMinute = static_cast<WORD>(date.tm_min);
    local.wSecond = static_cast<WORD>(date.tm_sec);
    SYSTEMTIME universal{};
    return ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) != 0 &&
           ::SystemTimeToFileTime(&universal, &time) != 0;
}

// Writes the current entry's data into a new temporary file in folder and renames it over name.
// Renaming replaces a read-only file as well as a writable one, replaces a link rather than writing
// through it, and leaves no half-written file under the real name if the data is damaged. Windows
// files carry no Unix permission bits: the entry's mode is not kept.
bool extractFileEntry(unzFile zip, const std::string& folder, const std::string& name, const tm_unz& date)
{
    std::wstring temporary;
    UniqueHandle file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = widePath(folder + "/" + temporaryFileName());
        file = UniqueHandle{
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (!file)
        return false;

    bool ok = copyCurrentEntry(zip, [&file](const unsigned char* bytes, std::size_t length) {
        DWORD wrote = 0;
        return ::WriteFile(file.get(), bytes, static_cast<DWORD>(length), &wrote, nullptr) != 0 &&
               wrote == static_cast<DWORD>(length);
    });
    FILETIME modified{};
    if (ok && entryTime(date, modified))
        ::SetFileTime(file.get(), nullptr, nullptr, &modified);
    if (!file.close())
        ok = false;
    const std::wstring destination = widePath(folder + "/" + name);
    if (ok) {
        const DWORD attributes = ::GetFileAttributesW(destination.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ::SetFileAttributesW(destination.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (::MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
            return true;
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

// Handles the entry the archive is positioned at; false stops the whole operation.
bool extractCurrentEntry(unzFile zip, const std::string& destination)
{
    const std::optional<CurrentEntry> entry = readCurrentEntry(zip);
    if (!entry)
        return false;
    const std::string& name = entry->name;
    const bool isFolder = entry->isFolder;

    const EntryPath path = resolveEntryName(name);
    if (!path.valid)
        return false;
    if (path.components.empty())
        return isFolder;  // "./" names the destination itself
    for (const std::string& component : path.components)
        if (!isPlainWindowsName(component))
            return false;

    const std::size_t folderLevels = path.components.size() - (isFolder ? 0 : 1);
    std::string folder = destination;
    for (std::size_t i = 0; i < folderLevels; ++i) {
        folder += "/" + path.components[i];
        const std::wstring level = widePath(folder);
        if (::CreateDirectoryW(level.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (!isRealFolder(level))
            return false;
    }
    if (isFolder)
        return true;
    return extractFileEntry(zip, folder, path.components.back(), entry->date);
}

}  // namespace

// 1 when every entry was unpacked, -1 for an empty path or a missing archive, 0 at the first entry
// that cannot be unpacked (those before it stay).
int unzipToFolder(const std::string& zipPath, const std::string& destinationFolder)
{
    if (zipPath.empty() || destinationFolder.empty())
        return -1;
    try {
        const std::wstring zip = widePath(zipPath);
        if (!exists(zip))
            return -1;
        if (!makeFolderLevels(widePath(destinationFolder)))
            return 0;
        if (!beginsWithLocalHeader(zip))
            return 0;
        zlib_filefunc64_def wideFiles{};
        fill_win32_filefunc64W(&wideFiles);
        ZipHandle archive{unzOpen2_64(zip.c_str(), &wideFiles)};
        if (!archive)
            return 0;
        int step = unzGoToFirstFile(archive.get());
        while (step == UNZ_OK) {
            if (!extractCurrentEntry(archive.get(), destinationFolder))
                return 0;
            step = unzGoToNextFile(archive.get());
        }
        return step == UNZ_END_OF_LIST_OF_FILE ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
