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

namespace {

// At most this many folders of one removal are open at a time, however deep the tree is.
constexpr std::size_t removalOpenFolders = 16;

// The chain of folders a removal stands in, from the first below the parent down to the current
// one. Each keeps the names still to be handled; only the deepest few keep a descriptor, and a
// closed one is opened again by its names from the nearest open folder above it (or the parent),
// never through "..", so a folder moved away meanwhile is never mistaken for another.
class RemovalChain {
public:
    explicit RemovalChain(int parentFd) : parentFd_(parentFd) {}

    struct Level {
        std::string name;
        std::vector<std::string> pending;  // children not handled yet, the next one last
        bool listed = false;
        common::UniqueFd fd;
    };

    bool empty() const { return levels_.empty(); }
    Level& deepest() { return levels_.back(); }
    void push(std::string name) { levels_.push_back({std::move(name), {}, false, common::UniqueFd()}); }
    void pop()
    {
        if (levels_.back().fd)
            --open_;
        levels_.pop_back();
    }

    // The descriptor of the deepest folder, or of the parent when the chain is empty; -1 when it
    // can no longer be reached.
    int deepestFd()
    {
        if (levels_.empty())
            return parentFd_;
        std::size_t from = levels_.size();
        while (from > 0 && !levels_[from - 1].fd)
            --from;
        int current = from == 0 ? parentFd_ : levels_[from - 1].fd.get();
        for (std::size_t index = from; index < levels_.size(); ++index) {
            common::UniqueFd next(::openat(current, levels_[index].name.c_str(), folderOpenFlags));
            if (!next)
                return -1;
            current = next.get();
            levels_[index].fd = std::move(next);
            ++open_;
            closeShallowest(index);
        }
        return current;
    }

private:
    void closeShallowest(std::size_t keep)
    {
        for (std::size_t index = 0; open_ > removalOpenFolders && index < keep; ++index) {
            if (levels_[index].fd) {
                levels_[index].fd.reset();
                --open_;
            }
        }
    }

    int parentFd_;
    std::vector<Level> levels_;
    std::size_t open_ = 0;
};

}  // namespace

// Depth first, one folder at a time: a tree of any depth is removed with a bounded number of
// descriptors (a descriptor per level ran out on deep trees and left them behind).
bool removeTreeAt(int parentFd, const std::string& name)
{
    if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;
    RemovalChain chain(parentFd);
    chain.push(name);
    while (!chain.empty()) {
        const int fd = chain.deepestFd();
        if (fd < 0) {  // moved or replaced meanwhile: left as it is
            chain.pop();
            continue;
        }
        RemovalChain::Level& level = chain.deepest();
        if (!level.listed) {
            // A folder without owner write permission cannot be emptied; it is going anyway.
            ::fchmod(fd, 0700);
            level.pending = listFolder(fd).value_or(std::vector<std::string>{});
            level.listed = true;
        }
        bool descended = false;
        while (!level.pending.empty()) {
            std::string child = std::move(level.pending.back());
            level.pending.pop_back();
            // unlink refuses a folder (EISDIR), which is then removed when empty or gone into.
            if (::unlinkat(fd, child.c_str(), 0) == 0 || errno == ENOENT || (errno != EISDIR && errno != EPERM))
                continue;
            if (::unlinkat(fd, child.c_str(), AT_REMOVEDIR) == 0 || (errno != ENOTEMPTY && errno != EEXIST))
                continue;
            // Pushing may move the chain's levels: level is not touched after this.
            chain.push(std::move(child));
            descended = true;
            break;
        }
        if (descended)
            continue;
        const std::string emptied = level.name;
        chain.pop();
        const int parent = chain.deepestFd();
        if (parent >= 0)
            ::unlinkat(parent, emptied.c_str(), AT_REMOVEDIR);
    }
    return !existsAt(parentFd, name);
}

}  // namespace archiver
