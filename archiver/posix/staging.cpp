#include "archiver/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archiver/file_tree.h"

namespace archiver {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How a run tells its staging folder from any other folder of that name. Neither an archive nor a
// copy of a folder can forge it:
// - every name an archive entry gets is cut at "/" and "\" (name_cleaning.h), so no entry, file,
//   folder or link, can ever be called by a name that holds a backslash, as the mark file's does;
// - the mark records the device and inode number of the folder it was made in, so a folder
//   copied or unpacked elsewhere with the mark inside (by another tool) does not match it.
// An extended attribute would not do: archives carry attributes, and extracting tools restore them.
// The mark is written only once the run holds the folder's lock, so a marked folder whose lock
// nobody holds belongs to a run that is over.
const std::string markName = ".autoextract\\staging-mark";

std::string markText(const struct stat& folder)
{
    return "autoextract staging " + std::to_string(folder.st_dev) + " " + std::to_string(folder.st_ino) + "\n";
}

bool carriesRunMark(int folderFd)
{
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0)
        return false;
    const common::UniqueFd mark(::openat(folderFd, markName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!mark || ::fstat(mark.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const std::string expected = markText(folder);
    if (static_cast<std::size_t>(status.st_size) != expected.size())
        return false;
    std::string text(expected.size(), '\0');
    return common::readExactlyAt(mark.get(), 0, text.data(), text.size()) && text == expected;
}

}  // namespace

const std::string& stagingMarkName()
{
    return markName;
}

common::UniqueFd holdStagingFolder(int destinationFd, const std::string& stagingName)
{
    common::UniqueFd fd(::openat(destinationFd, stagingName.c_str(), folderOpenFlags));
    struct stat folder;
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &folder) != 0)
        return common::UniqueFd();
    const common::UniqueFd mark(
        ::openat(fd.get(), markName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string text = markText(folder);
    if (!mark || !common::writeAll(mark.get(), text.data(), text.size()))
        ::unlinkat(fd.get(), markName.c_str(), 0);
    return fd;
}

void unmarkStagingFolder(int stagingFd)
{
    ::unlinkat(stagingFd, markName.c_str(), 0);
}

void removeStaleStagingFolders(int destinationFd)
{
    for (const auto& name : listFolder(destinationFd).value_or(std::vector<std::string>{})) {
        if (!hasStagingFolderName(name))
            continue;
        // Opened without following a link, and judged by what this descriptor sees.
        const common::UniqueFd folder(::openat(destinationFd, name.c_str(), folderOpenFlags));
        if (!folder || !carriesRunMark(folder.get()))
            continue;
        // The lock of a live run cannot be taken; a run that ended, however it ended, released it.
        // Held while the folder is removed, so two runs never remove the same one at once.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        removeTreeAt(destinationFd, name);
    }
}

}  // namespace archiver
