// deleteDirectoryTree with symbolic links and on the root of the file system, made and tried the
// POSIX way; the cases every system shares are in ../delete_directory_tree_test.cpp.

#include <gtest/gtest.h>

#include <sched.h>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_operations.h"
#include "tests/platform/posix/test_files.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

// Fills folder with a small tree: blanks and Chinese in names, hidden files, a read-only file.
void fillTree(const std::string& folder)
{
    // An ASSERT in this void helper ends only fillTree, not the calling test.
    ASSERT_EQ(::mkdir((folder + "/a b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/a b/深 层").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/.hidden folder").c_str(), 0755), 0);
    writeFile(folder + "/WinRAR.exe", "x");
    writeFile(folder + "/a b/c d.txt", "x");
    writeFile(folder + "/a b/深 层/.hidden", "x");
    writeFile(folder + "/.hidden folder/file", "x");
    writeFile(folder + "/..double dot", "x");
    writeFile(folder + "/read only", "x");
    // Mode 0444 makes the file read-only; on POSIX removing it depends on the folder's write
    // permission, which stays 0755.
    ASSERT_EQ(::chmod((folder + "/read only").c_str(), 0444), 0);
}

TEST(PlatformDeleteDirectoryTree, RemovesLinksButNeverWhatTheyPointTo)
{
    TemporaryFolder parent;
    ASSERT_TRUE(parent.valid());
    ASSERT_EQ(::mkdir((parent / "outside").c_str(), 0755), 0);
    writeFile(parent / "outside/precious", "keep me");
    writeFile(parent / "outside file", "keep me too");
    ASSERT_EQ(::mkdir((parent / "tool").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((parent / "tool/sub").c_str(), 0755), 0);
    // Four links inside tool: an absolute one to a folder, a relative one to the same folder from
    // one level deeper, one to a file, and one to nothing.
    ASSERT_EQ(::symlink((parent / "outside").c_str(), (parent / "tool/link to folder").c_str()), 0);
    // Resolved from tool/sub, "../../outside" names parent/outside.
    ASSERT_EQ(::symlink("../../outside", (parent / "tool/sub/relative link").c_str()), 0);
    ASSERT_EQ(::symlink((parent / "outside file").c_str(), (parent / "tool/link to file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (parent / "tool/dangling").c_str()), 0);

    // The whole tree must go while the folder and file the links named keep their contents.
    EXPECT_TRUE(deleteDirectoryTree(parent / "tool"));
    EXPECT_FALSE(pathExists(parent / "tool"));
    EXPECT_EQ(readFile(parent / "outside/precious"), "keep me");
    EXPECT_EQ(readFile(parent / "outside file"), "keep me too");
}

TEST(PlatformDeleteDirectoryTree, FolderGivenAsLinkIsNotFollowed)
{
    TemporaryFolder parent;
    ASSERT_TRUE(parent.valid());
    ASSERT_EQ(::mkdir((parent / "outside").c_str(), 0755), 0);
    writeFile(parent / "outside/precious", "keep me");
    // tool is itself a relative link to outside.
    ASSERT_EQ(::symlink("outside", (parent / "tool").c_str()), 0);
    // With the trailing slash the path resolves through the link to the folder; both spellings
    // must be refused and leave link and target alone.
    for (const std::string& spelling : {std::string("tool"), std::string("tool/")}) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(deleteDirectoryTree(parent / spelling));
        EXPECT_EQ(readFile(parent / "outside/precious"), "keep me");
        EXPECT_TRUE(pathExists(parent / "tool"));
    }
}

// The roots are tried inside a child process whose root directory is a scratch folder (chroot), so a
// fault here could only ever empty that folder.
TEST(PlatformDeleteDirectoryTree, RootOfTheFileSystemIsRefusedInEverySpelling)
{
    TemporaryFolder jail;
    ASSERT_TRUE(jail.valid());
    // The jail gets the same tree, so a deletion inside the child shows up as missing files.
    fillTree(jail.path());
    // "/.." names "/" because the root is its own parent; the leading blanks are spellings too.
    const std::vector<std::string> roots = {"/", "//", "///", "  /", " //", "/..", "/./", "/../..", "/.//"};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot needs privilege; if refused, a new user namespace may grant it to this process,
        // and chroot is tried once more.
        bool jailed = ::chroot(jail.path().c_str()) == 0;
        if (!jailed && ::unshare(CLONE_NEWUSER) == 0)
            jailed = ::chroot(jail.path().c_str()) == 0;
        // _exit skips gtest's and the library's exit handling in the child; code 77 means no jail
        // could be made, 1 a root reported deleted, 2 sample files gone, 0 everything kept.
        if (!jailed || ::chdir("/") != 0)
            ::_exit(77);
        for (const std::string& root : roots)
            if (deleteDirectoryTree(root))
                ::_exit(1);
        ::_exit(::access("/a b/深 层/.hidden", F_OK) == 0 && ::access("/WinRAR.exe", F_OK) == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_TRUE(waitForChildProcess(child, status, std::chrono::seconds(30)));
    // A child ended by a signal fails here, before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot change the root directory here";
    EXPECT_NE(WEXITSTATUS(status), 1) << "a root spelling was reported as deleted";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "something under the root was deleted";
    // Checked again from outside the jail: jail / "a b/深 层/.hidden" is the file the child saw at
    // "/a b/深 层/.hidden".
    EXPECT_TRUE(pathExists(jail / "a b/深 层/.hidden"));
}

}  // namespace
