// The writer's cache of open folders: folders asked for in any order come back as the right
// folders, only a bounded number stay open, no link is ever followed, and a folder blocked by a
// file in the tree being written is tried again once the file is gone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "archiver/file_tree.h"
#include "archiver_test_support.h"

namespace {

using namespace archiver_test;
using archiver::FolderCache;

std::size_t openDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The folder fd refers to is the one at path.
bool sameFolder(int fd, const fs::path& path)
{
    struct stat opened, expected;
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &expected) == 0 && S_ISDIR(expected.st_mode) &&
           opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
}

class OpenFolder {
public:
    explicit OpenFolder(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Lowers the descriptor limit for the test's lifetime, so that the cache's bound is small.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST(ArchiverFolderCache, FoldersAskedForInTurnAreTheRightOnesAndFewStayOpen)
{
    TemporaryFolder root;
    OpenFolder rootFolder(root.path());
    ASSERT_GE(rootFolder.fd(), 0);
    const std::size_t before = openDescriptorCount();
    {
        const DescriptorLimit limit(64);  // a bound of 16 folders
        FolderCache cache(rootFolder.fd(), true);
        // 40 folders two deep, visited round robin three times: most visits find theirs closed.
        for (int round = 0; round < 3; ++round) {
            for (int index = 0; index < 40; ++index) {
                const std::string name = "f" + std::to_string(index);
                const int fd = cache.open({"top", name});
                ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
                EXPECT_TRUE(sameFolder(fd, root / "top" / name)) << name;
            }
        }
        EXPECT_LE(openDescriptorCount(), before + 16);
        EXPECT_TRUE(sameFolder(cache.open({}), root.path()));
    }
    EXPECT_EQ(openDescriptorCount(), before);  // every folder closed with the cache
}

// A folder the cache made and then closed is opened again without being made again; one removed
// meanwhile is made again, and one replaced by a link is not followed.
TEST(ArchiverFolderCache, FoldersMadeAndClosedAreReopenedOrMadeAgainWhenGone)
{
    TemporaryFolder root, outside;
    OpenFolder rootFolder(root.path());
    ASSERT_GE(rootFolder.fd(), 0);
    const DescriptorLimit limit(64);  // a bound of 16 folders
    FolderCache cache(rootFolder.fd(), true);
    std::vector<std::string> made;
    cache.watchFolderMaking([&made](const std::string& path) { made.push_back(path); }, [] {});
    const auto visitAll = [&cache, &root](bool f5IsALink) {
        for (int index = 0; index < 40; ++index) {
            const std::string name = "f" + std::to_string(index);
            const int fd = cache.open({"top", name});
            if (name == "f5" && f5IsALink) {
                if (fd >= 0)
                    ADD_FAILURE() << "f5 is a link to another folder";
                continue;
            }
            ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
            EXPECT_TRUE(sameFolder(fd, root / "top" / name)) << name;
        }
    };
    visitAll(false);
    ASSERT_EQ(made.size(), 41u);  // top and its 40 folders, each once
    // f3 and f5 are long closed by now (40 folders, 16 stay open).
    fs::remove(root / "top" / "f3");
    fs::remove(root / "top" / "f5");
    fs::create_symlink(outside.path(), root / "top" / "f5");
    made.clear();
    visitAll(true);
    visitAll(true);
    EXPECT_EQ(made, std::vector<std::string>{"top/f3"});  // made again once; f5 is not made through the link
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "top" / "f3")));
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ArchiverFolderCache, NeverFollowsALinkWhetherMakingOrReading)
{
    TemporaryFolder root, outside;
    fs::create_directories(root / "real" / "inner");
    fs::create_symlink(outside.path(), root / "link");
    OpenFolder rootFolder(root.path());
    ASSERT_GE(rootFolder.fd(), 0);
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "making" : "reading");
        FolderCache cache(rootFolder.fd(), create);
        ASSERT_GE(cache.open({"real", "inner"}), 0);  // "real" is now known open
        const std::vector<std::vector<std::string>> throughTheLink{{"link"}, {"link", "below"}, {"link", "a", "b"}};
        for (const auto& path : throughTheLink) {
            const int fd = cache.open(path);
            const int error = errno;
            EXPECT_EQ(fd, -1);
            EXPECT_TRUE(error == ENOTDIR || error == ELOOP) << std::strerror(error);
        }
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
    // Reading: a missing folder stands for everything below it.
    FolderCache reader(rootFolder.fd(), false);
    for (const auto& path : std::vector<std::vector<std::string>>{{"missing"}, {"missing", "deeper"}}) {
        const int fd = reader.open(path);
        const int error = errno;
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(error, ENOENT);
    }
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(ArchiverFolderCache, AFolderBlockedByAFileIsMadeOnceTheFileIsGone)
{
    TemporaryFolder root;
    fs::create_directory(root / "a");
    std::ofstream(root / "a" / "b") << "a file";
    OpenFolder rootFolder(root.path());
    ASSERT_GE(rootFolder.fd(), 0);
    FolderCache cache(rootFolder.fd(), true);
    const int blocked = cache.open({"a", "b", "c"});
    const int error = errno;
    EXPECT_EQ(blocked, -1);
    EXPECT_EQ(error, ENOTDIR);
    fs::remove(root / "a" / "b");
    const int fd = cache.open({"a", "b", "c"});
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(sameFolder(fd, root / "a" / "b" / "c"));
}

// Through the program: more folders than stay open, visited in turn, half of them already in the
// destination with a file of the entries' name; -or numbers every entry from what is there.
TEST(ArchiverFolderCache, ManyFoldersInTurnAreNumberedAgainstTheDestination)
{
    constexpr int folders = 300;
    TemporaryFolder work;
    const fs::path destination = work / "dest";
    for (int index = 0; index < folders; index += 2) {
        fs::create_directories(destination / "d" / ("f" + std::to_string(index)));
        writeFile(destination / "d" / ("f" + std::to_string(index)) / "x.txt", "old");
    }
    std::vector<ArchiveItem> items;
    for (int round = 0; round < 2; ++round)
        for (int index = 0; index < folders; ++index)
            items.push_back(file("d/f" + std::to_string(index) + "/x.txt", "round " + std::to_string(round)));
    writeArchive(work / "a.zip", "zip", "", items);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "a.zip", "dest/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    for (int index = 0; index < folders; ++index) {
        const fs::path folder = destination / "d" / ("f" + std::to_string(index));
        const bool hadOne = index % 2 == 0;
        const std::vector<std::string> expected = hadOne ? std::vector<std::string>{"x(1).txt", "x(2).txt", "x.txt"}
                                                         : std::vector<std::string>{"x(1).txt", "x.txt"};
        ASSERT_EQ(listTree(folder), expected) << folder;
        EXPECT_EQ(readFile(folder / (hadOne ? "x(1).txt" : "x.txt")), "round 0") << folder;
        EXPECT_EQ(readFile(folder / (hadOne ? "x(2).txt" : "x(1).txt")), "round 1") << folder;
        if (hadOne) {
            EXPECT_EQ(readFile(folder / "x.txt"), "old") << folder;
        }
    }
}

}  // namespace
