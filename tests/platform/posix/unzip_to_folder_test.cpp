// unzipToFolder over links in the destination and with Unix modes, which only POSIX has; the
// cases every system shares are in ../unzip_to_folder_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_operations.h"
#include "tests/platform/posix/test_files.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/files.h"
#include "tests/support/folder_listing.h"
#include "tests/support/temporary_folder.h"

namespace {

// Fixture giving each test a fresh temporary folder, which holds both the archives and the
// destinations.
class PlatformUnzipToFolderOnPosix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // Writes the entries into an archive in the temporary folder and returns its path. Calls that
    // use the default name reuse the same path, and a failed write fails the test but still
    // returns the path.
    std::string zipWith(const std::vector<ZipEntry>& entries, const std::string& name = "WinRaR.zip")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    TemporaryFolder folder;
};

TEST_F(PlatformUnzipToFolderOnPosix, LinksInsideTheDestinationAreNotFollowed)
{
    const std::string destination = folder / "out";
    ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "outside").c_str(), 0755), 0);
    writeFile(folder / "outside/file", "keep me");
    // Both links point outside the destination, one at a folder and one at a file, so any write
    // that followed them would land in outside/.
    ASSERT_EQ(::symlink((folder / "outside").c_str(), (destination + "/linked folder").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "outside/file").c_str(), (destination + "/linked file").c_str()), 0);

    // An entry over a link replaces the link itself.
    EXPECT_EQ(unzipToFolder(zipWith({{"linked file", "new"}}), destination), 1);
    // The destination name now reads as the new text while the outside file keeps its old text, so
    // the entry was written in place of the link rather than through it.
    EXPECT_EQ(readFile(destination + "/linked file"), "new");
    EXPECT_EQ(readFile(folder / "outside/file"), "keep me");
    struct stat status {};
    // lstat describes the name itself rather than what it points to, and that name must now be a
    // regular file and no longer a symbolic link.
    ASSERT_EQ(::lstat((destination + "/linked file").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));

    // An entry below a link to a folder is refused.
    EXPECT_EQ(unzipToFolder(zipWith({{"linked folder/file", "escaped"}}), destination), 0);
    EXPECT_EQ(readFile(folder / "outside/file"), "keep me");
    // Only the original file remains in the outside folder, so the refused entry left nothing
    // beside it.
    EXPECT_EQ(namesIn(folder / "outside"), std::vector<std::string>{"file"});
}

TEST_F(PlatformUnzipToFolderOnPosix, RestoresUnixPermissionBitsButNeverSetId)
{
    // The umask is read rather than set, because the unpacked files are created through it; each
    // expected mode below is the archived mode with the umask bits cleared.
    const unsigned umask = currentUmask();
    // Modes are st_mode values in octal including their type bits, 040000 for a folder and 0100000
    // for a regular file; the last entry carries no Unix mode at all.
    const std::string zip = zipWith({
        {"bin/", "", 040750},
        {"bin/run.sh", "#!/bin/sh\n", 0100755},
        {"data.txt", "d", 0100644},
        {"setuid", "s", 0104755},
        {"setgid sticky", "s", 0103775},
        {"read only", "r", 0100444},
        {"windows.txt", "w"},
    });
    const std::string destination = folder / "out";
    ASSERT_EQ(unzipToFolder(zip, destination), 1);
    EXPECT_EQ(permissionsOf(destination + "/bin"), 0750u & ~umask);
    EXPECT_EQ(permissionsOf(destination + "/bin/run.sh"), 0755u & ~umask);
    EXPECT_EQ(::access((destination + "/bin/run.sh").c_str(), X_OK), 0);
    EXPECT_EQ(permissionsOf(destination + "/data.txt"), 0644u & ~umask);
    // Set-user-ID, set-group-ID and sticky bits are dropped before the umask applies: 0104755
    // gives 0755 and 0103775 gives 0775.
    EXPECT_EQ(permissionsOf(destination + "/setuid"), 0755u & ~umask);
    EXPECT_EQ(permissionsOf(destination + "/setgid sticky"), 0775u & ~umask);
    // A read-only archived mode still leaves the owner read and write, so a later unpack can
    // replace the file: with umask 022, 0444 becomes 0444 | 0600 = 0644.
    EXPECT_EQ(permissionsOf(destination + "/read only"), (0444u & ~umask) | 0600u) << "owner can replace it";
    // An entry without a Unix mode gets 0666 through the umask, which is 0644 with umask 022.
    EXPECT_EQ(permissionsOf(destination + "/windows.txt"), 0666u & ~umask);
}

}  // namespace
