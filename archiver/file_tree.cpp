#include "archiver/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace archiver {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t maximumOpenFolders = 256;

}  // namespace

FolderCache::FolderCache(int rootFd, bool create) : rootFd_(rootFd), create_(create)
{
    // A quarter of the descriptors this process may hold, at most 256: two caches stay well clear
    // of the limit, which one walk per folder never came near.
    rlimit limit{};
    const std::size_t allowed = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                    ? static_cast<std::size_t>(limit.rlim_cur / 4)
                                    : maximumOpenFolders;
    capacity_ = std::clamp<std::size_t>(allowed, 2, maximumOpenFolders);
}

FolderCache::~FolderCache()
{
    forget();
}

void FolderCache::forget()
{
    recent_.clear();
    byPath_.clear();
}

const FolderCache::Folder* FolderCache::find(const std::string& path)
{
    const auto found = byPath_.find(path);
    if (found == byPath_.end())
        return nullptr;
    recent_.splice(recent_.begin(), recent_, found->second);
    return &*found->second;
}

void FolderCache::remember(std::string path, int fd, int error)
{
    recent_.push_front({std::move(path), common::UniqueFd(fd), error});
    byPath_[recent_.front().path] = recent_.begin();
    // The folder just remembered and the one it was opened from are the two most recent, so a
    // walk never loses the folder it stands in.
    while (recent_.size() > capacity_) {
        byPath_.erase(recent_.back().path);
        recent_.pop_back();
    }
}

int FolderCache::open(const std::vector<std::string>& components)
{
    if (components.empty())
        return rootFd_;
    // Where each leading part of the path ends in its joined form.
    std::string path;
    std::vector<std::size_t> ends;
    ends.reserve(components.size());
    for (const auto& component : components) {
        if (!path.empty())
            path += '/';
        path += component;
        ends.push_back(path.size());
    }
    // Start from the deepest folder of the path already known; a part that could not be opened
    // stands for everything below it.
    int current = rootFd_;
    std::size_t known = components.size();
    for (; known > 0; --known) {
        const Folder* folder = find(path.substr(0, ends[known - 1]));
        if (!folder)
            continue;
        if (!folder->fd) {
            errno = folder->error;
            return -1;
        }
        current = folder->fd.get();
        break;
    }
    // The rest one component at a time, never following a link.
    for (std::size_t index = known; index < components.size(); ++index) {
        const std::string& component = components[index];
        if (create_ && ::mkdirat(current, component.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
        const int next = ::openat(current, component.c_str(), folderOpenFlags);
        if (next < 0) {
            const int error = errno;
            // What blocks a folder in a tree being written to (a file extracted earlier) may be
            // gone again later, so only a tree that is just read remembers failures.
            if (!create_)
                remember(path.substr(0, ends[index]), -1, error);
            errno = error;
            return -1;
        }
        remember(path.substr(0, ends[index]), next, 0);
        current = next;
    }
    return current;
}

bool statAt(int dirFd, const std::string& name, struct stat& status)
{
    return ::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool existsAt(int dirFd, const std::string& name)
{
    struct stat status;
    return statAt(dirFd, name, status);
}

std::optional<std::vector<std::string>> listFolder(int dirFd)
{
    std::vector<std::string> names;
    const int copy = ::openat(dirFd, ".", folderOpenFlags);
    if (copy < 0)
        return std::nullopt;
    DIR* folder = ::fdopendir(copy);
    if (!folder) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    errno = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

bool removeTreeAt(int parentFd, const std::string& name)
{
    struct stat status;
    if (!statAt(parentFd, name, status))
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode)) {
        const common::UniqueFd folder(::openat(parentFd, name.c_str(), folderOpenFlags));
        if (folder) {
            // A folder without owner write permission cannot be emptied; it is going anyway.
            ::fchmod(folder.get(), 0700);
            for (const auto& child : listFolder(folder.get()).value_or(std::vector<std::string>{}))
                removeTreeAt(folder.get(), child);
        }
        return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace archiver
