// moveFile from one file system to another, which a second file system at /dev/shm makes
// possible here; the cases every system shares are in ../move_file_test.cpp.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_operations.h"
#include "tests/support/files.h"
#include "tests/support/folder_listing.h"
#include "tests/support/temporary_folder.h"

namespace {

dev_t deviceOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

class PlatformMoveFileAcrossFileSystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(here.valid());
        if (::access("/dev/shm", W_OK) != 0 || deviceOf("/dev/shm") == deviceOf(here.path()))
            GTEST_SKIP() << "/dev/shm is not a second writable file system here";
        there = std::make_unique<TemporaryFolder>("/dev/shm");
        ASSERT_TRUE(there->valid());
    }

    TemporaryFolder here;
    std::unique_ptr<TemporaryFolder> there;
};

TEST_F(PlatformMoveFileAcrossFileSystems, CopiesOverTheDestinationKeepingModeAndTime)
{
    const std::string source = *there / "a.rar";
    writeFile(source, std::string(3 * 1024 * 1024 + 7, 'r'));  // more than one copy buffer
    ASSERT_EQ(::chmod(source.c_str(), 0750), 0);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    writeFile(here / "a.rar", "old");

    EXPECT_TRUE(moveFile(source, here / "a.rar"));
    EXPECT_EQ(readFile(here / "a.rar"), std::string(3 * 1024 * 1024 + 7, 'r'));
    EXPECT_FALSE(pathExists(source));
    EXPECT_EQ(permissionsOf(here / "a.rar"), 0750u);
    struct stat status {};
    ASSERT_EQ(::stat((here / "a.rar").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(namesIn(here.path()), std::vector<std::string>{"a.rar"}) << "no temporary file left";
}

TEST_F(PlatformMoveFileAcrossFileSystems, FailedCopyKeepsTheOlderDestination)
{
    writeFile(here / "a.rar", "old");
    // A source on another file system that opens as a file but cannot be read: this process's memory,
    // whose first page is never mapped. The copy fails after its temporary file was made.
    EXPECT_FALSE(moveFile("/proc/self/mem", here / "a.rar"));
    EXPECT_EQ(readFile(here / "a.rar"), "old");
    EXPECT_EQ(namesIn(here.path()), std::vector<std::string>{"a.rar"}) << "no truncated copy left";

    // A folder cannot be copied as a file either.
    ASSERT_EQ(::mkdir((*there / "folder.rar").c_str(), 0755), 0);
    EXPECT_FALSE(moveFile(*there / "folder.rar", here / "a.rar"));
    EXPECT_EQ(readFile(here / "a.rar"), "old");
    EXPECT_TRUE(pathExists(*there / "folder.rar"));
    EXPECT_EQ(namesIn(here.path()), std::vector<std::string>{"a.rar"});
}

}  // namespace
