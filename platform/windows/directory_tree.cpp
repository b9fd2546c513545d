// Deleting a folder with everything in it, on Windows.

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

#include "common/windows/wide_text.h"
#include "platform/file_operations.h"
#include "platform/windows/unique_handle.h"

using common::widePath;

namespace {

struct FindCloser {
    void operator()(HANDLE search) const { ::FindClose(search); }
};

// Opens the thing at path itself: a junction or a symbolic link is opened as the link, never as
// what it leads to. Without FILE_SHARE_DELETE: while the handle is open, nobody can rename, replace or
// delete it, so a folder we are emptying cannot be swapped for a junction meanwhile. It asks for no
// delete access itself (which the listing of the folder would then have to share); what it opened
// is deleted by its path once the handle is closed.
UniqueHandle openItself(const std::wstring& path)
{
    return UniqueHandle{::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
}

DWORD attributesOf(HANDLE item)
{
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (::GetFileInformationByHandleEx(item, FileAttributeTagInfo, &information, sizeof information) == 0)
        return INVALID_FILE_ATTRIBUTES;
    return information.FileAttributes;
}

bool isRealFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A read-only file cannot be deleted, so that mark goes first (on the thing itself, a link as a
// link): the whole tree goes, as on other systems.
void clearReadOnly(HANDLE item, DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(item, FileBasicInfo, &basic, sizeof basic);
}

// Deletes the thing at path once its handle is closed. Neither call follows a link: DeleteFileW
// removes a symbolic link to a file, RemoveDirectoryW a junction or a link to a folder (and only an
// empty real folder).
bool deleteItself(const std::wstring& path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ::RemoveDirectoryW(path.c_str()) != 0;
    return ::DeleteFileW(path.c_str()) != 0;
}

// Deletes everything inside folder, which the caller holds open (openItself). Each entry is opened
// as itself: a junction or symbolic link inside is deleted as a link and never entered. Failures
// are passed over so that as much as possible goes; the caller learns of them when the folder
// itself cannot be removed.
void deleteContents(const std::wstring& folder)
{
    // The names are read first and the search closed before anything goes: a listing that changes
    // under an open search may skip entries (Wine's does).
    std::vector<std::wstring> names;
    {
        WIN32_FIND_DATAW found{};
        const HANDLE first = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (first == INVALID_HANDLE_VALUE)
            return;
        const std::unique_ptr<void, FindCloser> listing{first};
        do {
            const std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..")
                names.emplace_back(name);
        } while (::FindNextFileW(first, &found) != 0);
    }
    for (const std::wstring& name : names) {
        const std::wstring path = folder + L"\\" + name;
        UniqueHandle item = openItself(path);
        if (!item)
            continue;
        const DWORD attributes = attributesOf(item.get());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        clearReadOnly(item.get(), attributes);
        // Held open while its contents go, so nobody can swap it for a junction meanwhile.
        if (isRealFolder(attributes))
            deleteContents(path);
        item.reset();
        deleteItself(path, attributes);
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Whether path is the root of a volume ("C:\", "\\server\share\", a volume mounted on a folder),
// however it is spelled.
bool isVolumeRoot(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 4];
    wchar_t volume[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        return true;  // what cannot be told apart from a root is treated as one
    if (::GetVolumePathNameW(full, volume, MAX_PATH * 4) == 0)
        return true;
    std::wstring folder = full;
    if (folder.back() != L'\\')
        folder += L'\\';
    return ::CompareStringOrdinal(folder.c_str(), -1, volume, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// Leading blanks are skipped; "", blanks only and the root of any volume fail at once, and a
// junction or symbolic link given as the folder is never followed, so a wrong folder text can never
// empty a disk.
bool deleteDirectoryTree(const std::string& path)
{
    std::string_view folder = path;
    while (!folder.empty() && isBlank(folder.front()))
        folder.remove_prefix(1);
    // "tool\" would open what a link named "tool" leads to; the trailing separators add nothing else.
    while (folder.size() > 1 && isSeparator(folder.back()))
        folder.remove_suffix(1);
    if (folder.empty() || (folder.size() == 1 && isSeparator(folder.front())))
        return false;
    // "C:" and "C:tool" name places relative to a drive's current folder, which nobody means here.
    if (folder.size() >= 2 && folder[1] == ':' && (folder.size() == 2 || !isSeparator(folder[2])))
        return false;
    const std::wstring wide = widePath(folder);
    if (wide.empty() || isVolumeRoot(wide))
        return false;

    try {
        UniqueHandle top = openItself(wide);
        const DWORD attributes = top ? attributesOf(top.get()) : INVALID_FILE_ATTRIBUTES;
        if (!isRealFolder(attributes))
            return false;
        clearReadOnly(top.get(), attributes);
        deleteContents(wide);
        top.reset();
        return deleteItself(wide, attributes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
