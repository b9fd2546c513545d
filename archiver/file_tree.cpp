#include "archiver/file_tree.h"

#include <algorithm>
#include <cerrno>

namespace archiver {

namespace {

// Folders kept open at most; where the system does not say how many descriptors may be open, the
// smaller number.
constexpr std::size_t maximumOpenFolders = 4096;
constexpr std::size_t openFoldersWithoutALimit = 256;

}  // namespace

FolderCache::FolderCache(int rootFd, bool create) : rootFd_(rootFd), create_(create)
{
    // A quarter of the descriptors this process may hold: two caches stay well clear of the limit,
    // which one walk per folder never came near.
    const std::optional<std::size_t> limit = descriptorLimit();
    const std::size_t allowed = limit ? *limit / 4 : openFoldersWithoutALimit;
    capacity_ = std::clamp<std::size_t>(allowed, 2, maximumOpenFolders);
}

FolderCache::~FolderCache()
{
    forget();
}

void FolderCache::forget()
{
    madePaths_.clear();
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

void FolderCache::watchFolderMaking(std::function<void(const std::string& path)> beforeMaking,
                                    std::function<void()> made)
{
    beforeMaking_ = std::move(beforeMaking);
    made_ = std::move(made);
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
        const std::string leading = path.substr(0, ends[index]);
        int next = -1;
        bool opened = false;
        // A folder made earlier is opened straight away; should it be gone (removed with a failed
        // entry's remains), it is made again as any missing folder is.
        if (create_ && madePaths_.count(leading) != 0) {
            next = openFolderAt(current, component);
            opened = next >= 0 || errno != ENOENT;
            if (!opened)
                madePaths_.erase(leading);
        }
        if (!opened) {
            if (create_) {
                if (beforeMaking_)
                    beforeMaking_(leading);
                if (makeFolderAt(current, component)) {
                    madePaths_.insert(leading);
                    if (made_)
                        made_();
                } else if (errno != EEXIST) {
                    return -1;
                }
            }
            next = openFolderAt(current, component);
        }
        if (next < 0) {
            const int error = errno;
            // What blocks a folder in a tree being written to (a file extracted earlier) may be
            // gone again later, so only a tree that is just read remembers failures.
            if (!create_)
                remember(leading, -1, error);
            errno = error;
            return -1;
        }
        remember(leading, next, 0);
        current = next;
    }
    return current;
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
            common::UniqueFd next(openFolderAt(current, levels_[index].name));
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
    if (removeFileAt(parentFd, name) || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (removeFolderAt(parentFd, name) || errno == ENOENT)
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
            allowEmptying(fd);
            level.pending = listFolder(fd).value_or(std::vector<std::string>{});
            level.listed = true;
        }
        bool descended = false;
        while (!level.pending.empty()) {
            std::string child = std::move(level.pending.back());
            level.pending.pop_back();
            // unlink refuses a folder (EISDIR), which is then removed when empty or gone into.
            if (removeFileAt(fd, child) || errno == ENOENT || (errno != EISDIR && errno != EPERM))
                continue;
            if (removeFolderAt(fd, child) || (errno != ENOTEMPTY && errno != EEXIST))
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
            removeFolderAt(parent, emptied);
    }
    return !existsAt(parentFd, name);
}

}  // namespace archiver
