/*
 * Implements the shared fuzz helpers on POSIX calls. check aborts on a broken invariant.
 * makeScratchFolder creates unique folders and records them in a list guarded by a mutex, and an
 * exit handler removes every recorded folder. The rest writes and reads whole files, lists a
 * folder in sorted order, and removes trees recursively through folder descriptors, so a link is
 * removed rather than followed.
 */
#include "bench/fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/unique_fd.h"

// libarchive and unrar ask for a block as large as a damaged header says and cope when malloc
// returns nothing, as it does in a normal run; AddressSanitizer would end the process instead.
// ASAN_OPTIONS given at run time still win.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace fuzz {

namespace {

// Guards scratchFolders, which only grows; the exit handler holds it while it removes the folders.
std::mutex scratchMutex;
std::vector<std::string> scratchFolders;

void removeScratchFolders()
{
    std::lock_guard<std::mutex> lock(scratchMutex);
    for (const std::string& folder : scratchFolders)
        removeTree(folder);
}

// Removes what parentFd holds under name. Folders are made searchable and writable first, so a
// read-only folder an archive asked for does not stay behind.
void removeAt(int parentFd, const char* name)
{
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a folder takes the unlink branch.
    // A name that is already gone is skipped.
    if (::fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(status.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    ::fchmodat(parentFd, name, 0700, 0);
    const int folderFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd >= 0) {
        if (DIR* folder = ::fdopendir(folderFd)) {
            // All names are collected before any removal, because whether readdir still reports
            // entries removed during the listing is unspecified.
            std::vector<std::string> names;
            while (const dirent* item = ::readdir(folder))
                if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                    names.emplace_back(item->d_name);
            for (const std::string& child : names)
                removeAt(::dirfd(folder), child.c_str());
            ::closedir(folder);
        } else {
            ::close(folderFd);
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // Aborting makes libFuzzer treat the input as a crash.
    std::abort();
}

std::string makeScratchFolder(const char* tag)
{
    const char* base = std::getenv("TMPDIR");
    // With TMPDIR unset or empty and tag "x", the pattern is "/tmp/x-XXXXXX". mkdtemp replaces the
    // X's in place, so the returned string is the folder's name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + "-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    std::lock_guard<std::mutex> lock(scratchMutex);
    // The handler is registered only with the first folder, so it runs once at exit.
    if (scratchFolders.empty())
        std::atexit(removeScratchFolders);
    scratchFolders.push_back(pattern);
    return pattern;
}

void writeWholeFile(const std::string& path, const void* data, std::size_t size)
{
    // O_TRUNC makes a reused path, such as the archive path, hold exactly these bytes.
    common::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // The close result is checked too, so a write error reported only on close still fails the
    // check.
    check(file.valid() && common::writeAll(file.get(), data, size) && file.close(), "the input file can be written");
}

std::string readWholeFile(const std::string& path)
{
    std::string bytes;
    common::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A file that cannot be opened reads as empty.
    if (!file)
        return bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // Both end of file and a read error end the loop, returning what was read so far.
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* item = ::readdir(listing))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    ::closedir(listing);
    // Sorting lets callers compare against fixed vectors.
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const std::string& path)
{
    removeAt(AT_FDCWD, path.c_str());
}

}  // namespace fuzz
