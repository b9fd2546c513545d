#pragma once
// Folder walks that never follow a symbolic link: every component is opened with O_NOFOLLOW
// relative to the one before, so nothing is ever written outside the folder the walk starts in.

#include <sys/stat.h>

#include <string>
#include <vector>

namespace archiver {

// Holds the descriptor of the folder most recently asked for below a root folder, so that the
// entries of one folder (archives keep them together) cost one open, not one per component.
class FolderCache {
public:
    // create: missing folders are made (mode 0700; the final mode is set once their contents are in).
    FolderCache(int rootFd, bool create);
    ~FolderCache();
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The folder at components below the root (the root itself when empty). The descriptor stays
    // owned by the cache and valid until the next call. -1 with errno set when it cannot be opened:
    // ENOENT when missing (and not created), ENOTDIR or ELOOP when a component is no real folder.
    int open(const std::vector<std::string>& components);
    void forget();

private:
    int rootFd_;
    bool create_;
    bool valid_ = false;
    std::vector<std::string> cachedComponents_;
    int cachedFd_ = -1;
    int cachedErrno_ = 0;  // why the cached folder could not be opened, when cachedFd_ is -1
};

// lstat of name in the folder dirFd; false when there is nothing of that name.
bool statAt(int dirFd, const std::string& name, struct stat& status);
bool existsAt(int dirFd, const std::string& name);

// Removes name in parentFd and, when it is a folder, everything below it. Links are removed, never
// followed. True when nothing of that name is left.
bool removeTreeAt(int parentFd, const std::string& name);

// The names in a folder (without "." and ".."), read in one go so the folder may change afterwards.
std::vector<std::string> listFolder(int dirFd);

}  // namespace archiver
