// The staging folder on Windows: hidden (FILE_ATTRIBUTE_HIDDEN, as the leading dot hides it on
// POSIX), marked by a file, and locked by holding that mark open without sharing it for writing.
// A run that ended in any way, killed by its job object included, closed its handles, so a mark
// that can be opened that way belongs to no live run.

#include <windows.h>

#include <cerrno>

#include "archiver/file_system.h"
#include "archiver/file_tree.h"
#include "archiver/staging.h"
#include "archiver/windows/windows_files.h"

namespace archiver {

namespace {

using namespace windows;

// Windows has no name that a file can have and an extracted entry cannot (a backslash separates
// folders here), so the writer keeps this name free at the top of its staging folder; and the
// mark records the volume and file number of the folder it was made in, which a folder unpacked
// or copied there by anything else does not have.
const std::string markName = ".autoextract-staging-mark";

std::string markText(const FileIdentity& folder)
{
    return "autoextract staging " + std::to_string(folder.device) + " " + std::to_string(folder.file) + "\n";
}

bool carriesRunMark(int folderFd)
{
    FileStatus folder;
    if (!statOf(folderFd, folder))
        return false;
    const common::UniqueFd mark(openFileAt(folderFd, markName));
    FileStatus status;
    if (!mark || !statOf(mark.get(), status) || status.kind != FileKind::File)
        return false;
    const std::string expected = markText(folder.identity);
    if (status.size != expected.size())
        return false;
    std::string text(expected.size(), '\0');
    return common::readExactlyAt(mark.get(), 0, text.data(), text.size()) && text == expected;
}

// The mark opened the way a run holds it: fails while a run holds it.
HANDLE openMarkExclusively(int folderFd, DWORD disposition)
{
    const std::wstring path = pathBelow(folderFd, markName);
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

const std::string& stagingMarkName()
{
    return markName;
}

common::UniqueFd holdStagingFolder(int destinationFd, const std::string& stagingName)
{
    const common::UniqueFd folder(openFolderAt(destinationFd, stagingName));
    FileStatus status;
    if (!folder || !statOf(folder.get(), status))
        return common::UniqueFd();
    changeAttributes(handleOf(folder.get()), FILE_ATTRIBUTE_HIDDEN, 0);
    const HANDLE mark = openMarkExclusively(folder.get(), CREATE_NEW);
    if (mark == INVALID_HANDLE_VALUE)
        return common::UniqueFd();
    common::UniqueFd lock(descriptorFor(mark, false));
    const std::string text = markText(status.identity);
    if (!lock || !common::writeAll(lock.get(), text.data(), text.size()))
        removeFileAt(folder.get(), markName);
    return lock;
}

void unmarkStagingFolder(int stagingFd)
{
    removeFileAt(stagingFd, markName);
    // What stays is the user's now, and shown as any other folder.
    changeAttributes(handleOf(stagingFd), 0, FILE_ATTRIBUTE_HIDDEN);
}

void removeStaleStagingFolders(int destinationFd)
{
    for (const auto& name : listFolder(destinationFd).value_or(std::vector<std::string>{})) {
        if (!hasStagingFolderName(name))
            continue;
        // Opened without following a link, and judged by what this descriptor sees.
        const common::UniqueFd folder(openFolderAt(destinationFd, name));
        if (!folder || !carriesRunMark(folder.get()))
            continue;
        // A live run holds its mark open for writing, which this open then cannot share.
        const HANDLE mark = openMarkExclusively(folder.get(), OPEN_EXISTING);
        if (mark == INVALID_HANDLE_VALUE)
            continue;
        ::CloseHandle(mark);
        removeTreeAt(destinationFd, name);
    }
}

}  // namespace archiver
