// Moving a file on Windows, also from one volume to another.

#include <windows.h>

#include "common/windows/sharing_retry.h"
#include "common/windows/wide_text.h"
#include "platform/file_operations.h"
#include "platform/temporary_names.h"

using common::widePath;

namespace {

// Windows refuses to replace or delete a read-only file, which other systems do (the folder's
// permission decides there). Takes the mark off path when it carries it; false when it did not.
bool clearReadOnly(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Renames within one volume, replacing an existing destination file, read-only or not; a file held
// for a moment by a scanner is waited for (sharing_retry.h).
bool renameReplacing(const std::wstring& source, const std::wstring& destination)
{
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const auto rename = [&] { return ::MoveFileExW(source.c_str(), destination.c_str(), flags) != 0; };
    if (common::retryWhileShared(rename))
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED || !clearReadOnly(destination)) {
        ::SetLastError(error);
        return false;
    }
    if (common::retryWhileShared(rename))
        return true;
    ::SetLastError(error);
    return false;
}

// Copies over the destination from another volume: the copy is written completely under a
// temporary name beside the destination (CopyFileExW brings the attributes and the modification
// time along) and only then renamed over it, so a copy that fails half-way leaves no truncated file
// and the older destination untouched.
bool copyOver(const std::wstring& source, const std::string& destinationPath)
{
    const DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    const std::string folder = splitLastComponent(destinationPath).first;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = widePath(folder + "/" + temporaryFileName());
        if (::CopyFileExW(source.c_str(), temporary.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS) ==
            0) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            ::DeleteFileW(temporary.c_str());  // what a failed copy may have left
            return false;
        }
        if (renameReplacing(temporary, widePath(destinationPath)))
            return true;
        clearReadOnly(temporary);
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return false;
}

}  // namespace

// Rename first (replacing an existing destination file); when the destination is on another volume,
// copy over it and then delete the source.
bool moveFile(const std::string& sourcePath, const std::string& destinationPath)
{
    if (sourcePath.empty() || destinationPath.empty())
        return false;
    try {
        const std::wstring source = widePath(sourcePath);
        if (renameReplacing(source, widePath(destinationPath)))
            return true;
        if (::GetLastError() != ERROR_NOT_SAME_DEVICE)
            return false;
        if (!copyOver(source, destinationPath))
            return false;
        if (::DeleteFileW(source.c_str()) == 0 && clearReadOnly(source))
            ::DeleteFileW(source.c_str());  // the move counts as done even when the source stays behind
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
