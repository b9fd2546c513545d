#include "archiver/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace archiver {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

FolderCache::FolderCache(int rootFd, bool create) : rootFd_(rootFd), create_(create) {}

FolderCache::~FolderCache() { forget(); }

void FolderCache::forget() {
    if (cachedFd_ >= 0 && cachedFd_ != rootFd_) ::close(cachedFd_);
    cachedFd_ = -1;
    valid_ = false;
    cachedComponents_.clear();
}

int FolderCache::open(const std::vector<std::string>& components) {
    if (valid_ && components == cachedComponents_) {
        errno = cachedErrno_;
        return cachedFd_;
    }
    forget();
    if (components.empty()) {
        valid_ = true;
        cachedFd_ = rootFd_;
        return rootFd_;
    }
    int current = rootFd_;
    for (const auto& component : components) {
        if (create_ && ::mkdirat(current, component.c_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            if (current != rootFd_) ::close(current);
            errno = error;
            return -1;
        }
        const int next = ::openat(current, component.c_str(), folderOpenFlags);
        const int error = errno;
        if (current != rootFd_) ::close(current);
        if (next < 0) {
            // Remember the failure too: the same folder is usually asked for again at once.
            valid_ = true;
            cachedComponents_ = components;
            cachedErrno_ = error;
            errno = error;
            return -1;
        }
        current = next;
    }
    valid_ = true;
    cachedComponents_ = components;
    cachedFd_ = current;
    cachedErrno_ = 0;
    return current;
}

bool statAt(int dirFd, const std::string& name, struct stat& status) {
    return ::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool existsAt(int dirFd, const std::string& name) {
    struct stat status;
    return statAt(dirFd, name, status);
}

std::vector<std::string> listFolder(int dirFd) {
    std::vector<std::string> names;
    const int copy = ::openat(dirFd, ".", folderOpenFlags);
    if (copy < 0) return names;
    DIR* folder = ::fdopendir(copy);
    if (!folder) {
        ::close(copy);
        return names;
    }
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

bool removeTreeAt(int parentFd, const std::string& name) {
    struct stat status;
    if (!statAt(parentFd, name, status)) return errno == ENOENT;
    if (S_ISDIR(status.st_mode)) {
        const int folder = ::openat(parentFd, name.c_str(), folderOpenFlags);
        if (folder >= 0) {
            // A folder without owner write permission cannot be emptied; it is going anyway.
            ::fchmod(folder, 0700);
            for (const auto& child : listFolder(folder)) removeTreeAt(folder, child);
            ::close(folder);
        }
        return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace archiver
