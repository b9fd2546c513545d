// Deleting a folder with everything in it.

#include "platform/file_operations.h"

#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"

using common::UniqueFd;

namespace {

// Deletes everything inside the open folder. Works on descriptors relative to the folder, never on
// rebuilt paths, and opens sub-folders with O_NOFOLLOW: a symbolic link is removed as a link and what
// it points to is never entered, even if the link is swapped for a folder while we work. Failures are
// passed over so that as much as possible goes; the caller learns of them when the folder itself
// cannot be removed.
void deleteContents(int folderFd)
{
    DIR* listing = ::fdopendir(::dup(folderFd));
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;  // ".hidden" is an ordinary file here and goes too
        struct stat status {};
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            UniqueFd sub{::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            if (sub)
                deleteContents(sub.get());
            ::unlinkat(folderFd, entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// The root is refused however it is spelled ("/", any run of slashes, "/..", "/./"), and a link
// given as the folder is never followed, so a wrong folder text can never empty the file system.
bool deleteDirectoryTree(const std::string& path)
{
    std::string_view folder = path;
    while (!folder.empty() && isBlank(folder.front()))
        folder.remove_prefix(1);
    if (folder.empty())
        return false;
    if (folder.find_first_not_of('/') == std::string_view::npos)
        return false;
    // "tool/" would follow a link named "tool"; the trailing slashes add nothing else.
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    const std::string cleaned{folder};

    UniqueFd folderFd{::open(cleaned.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!folderFd)
        return false;
    struct stat folderStatus {
    }, rootStatus{};
    if (::fstat(folderFd.get(), &folderStatus) != 0 || ::stat("/", &rootStatus) != 0)
        return false;
    if (folderStatus.st_dev == rootStatus.st_dev && folderStatus.st_ino == rootStatus.st_ino)
        return false;

    deleteContents(folderFd.get());
    folderFd.reset();
    return ::rmdir(cleaned.c_str()) == 0;
}
