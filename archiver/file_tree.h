#pragma once
// Folder walks that never follow a symbolic link: every component is opened without following
// one, relative to the one before, so nothing is ever written outside the folder the walk starts in.

#include "archiver/file_system.h"
#include "common/unique_fd.h"

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace archiver {

// Keeps the folders opened below a root folder open, so that a folder already made or opened in
// this run costs no walk again: archives that are not stored folder by folder (solid RAR sorts
// its files by extension) go back and forth between the same folders. At most a bounded number
// stay open; the least recently used is closed first and walked again when next asked for.
class FolderCache {
public:
    // create: missing folders are made (mode 0700; the final mode is set once their contents are in).
    // Without create, folders found missing or not real folders are remembered as such too: this
    // cache is only for a tree nothing else in this run writes to while it is in use.
    FolderCache(int rootFd, bool create);
    ~FolderCache();
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The folder at components below the root (the root itself when empty). The descriptor stays
    // owned by the cache and valid until the next call. -1 with errno set when it cannot be opened:
    // ENOENT when missing (and not created), ENOTDIR or ELOOP when a component is no real folder.
    int open(const std::vector<std::string>& components);
    // Closes every folder; the next call walks from the root again.
    void forget();
    // Called before each folder the cache makes, with its path (and may end the run there), and once
    // it is made:
    // whoever writes the tree counts its folders against the room left.
    void watchFolderMaking(std::function<void(const std::string& path)> beforeMaking, std::function<void()> made);

private:
    struct Folder {
        std::string path;     // the components joined with "/"
        common::UniqueFd fd;  // not valid when it could not be opened
        int error;            // why not, when fd is -1
    };

    // The folder at path when known, made the most recently used; nullptr when not.
    const Folder* find(const std::string& path);
    void remember(std::string path, int fd, int error);

    int rootFd_;
    bool create_;
    std::function<void(const std::string& path)> beforeMaking_;
    std::function<void()> made_;
    std::size_t capacity_;
    std::list<Folder> recent_;  // most recently used first
    std::unordered_map<std::string, std::list<Folder>::iterator> byPath_;
    // The folders this cache made: walked again after being closed, they are opened without
    // trying to make them first (an ISO lists every folder before any file, so a tree of more
    // folders than stay open is walked again for most files).
    std::unordered_set<std::string> madePaths_;
};

// Removes name in parentFd and, when it is a folder, everything below it. Links are removed, never
// followed. Holds a bounded number of descriptors however deep the tree is. True when nothing of
// that name is left.
bool removeTreeAt(int parentFd, const std::string& name);

}  // namespace archiver
