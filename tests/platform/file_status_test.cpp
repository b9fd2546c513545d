// What the extraction asks about a path (file_status.h) and how it tells folders apart
// (folder_names.h), the same on every system. Spellings only one system has (backslashes, letter
// case, drive and share roots, links) are tried in that system's own tests.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/file_status.h"
#include "platform/folder_names.h"
#include "tests/support/scratch_files.h"

namespace {

TEST(PlatformFileStatus, NamesAFileWhateverTheSpellingAndTellsFilesFromFolders)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(makeFolder(folder / "目录"));
    ASSERT_TRUE(writeFile(folder / "目录/文件.txt", "12345"));

    const auto file = fileStatus(folder / "目录/文件.txt");
    // The same file reached through "." and ".." segments; the checks below require the same
    // device and fileId for both spellings, so identity comes from the file itself and not from
    // how its path is written.
    const auto sameFile = fileStatus(folder / "目录/./../目录/文件.txt");
    const auto inner = fileStatus(folder / "目录");
    // Asserted rather than expected, because every line below dereferences these optionals, so the
    // test stops here if any lookup failed.
    ASSERT_TRUE(file && sameFile && inner);
    EXPECT_TRUE(file->isRegular);
    EXPECT_FALSE(file->isFolder);
    // Five, the byte count of "12345".
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->device, sameFile->device);
    EXPECT_EQ(file->fileId, sameFile->fileId);
    EXPECT_TRUE(inner->isFolder);
    EXPECT_FALSE(inner->isRegular);
    // A folder and a file inside it must not share an identifier, or the identity check above
    // would prove nothing.
    EXPECT_NE(inner->fileId, file->fileId);
    // Written a moment ago, by the clock the callers compare with.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Both bounds allow five minutes either way, so a file time a little ahead of or behind
    // system_clock still passes; modified is compared as a duration since system_clock's epoch.
    EXPECT_LT(now - file->modified, std::chrono::minutes(5));
    EXPECT_GT(now - file->modified, -std::chrono::minutes(5));
    // A missing path and the empty path both give no status at all, not a default one.
    EXPECT_FALSE(fileStatus(folder / "nothing").has_value());
    EXPECT_FALSE(fileStatus("").has_value());
}

TEST(PlatformFileStatus, OnlyWhatSurelyNamesNothingIsFree)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "压缩包.zip", "x"));
    ASSERT_TRUE(makeFolder(folder / "解压包存放处"));
    EXPECT_TRUE(pathIsTaken(folder / "压缩包.zip"));
    EXPECT_TRUE(pathIsTaken(folder / "解压包存放处"));
    // Never written, so nothing stands there and the name counts as free.
    EXPECT_FALSE(pathIsTaken(folder / "压缩包(1).zip"));
}

TEST(PlatformFileStatus, TheDiskOfAFolderHasSpace)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const auto space = diskSpaceOf(folder.path());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->available, space->total);
    EXPECT_FALSE(diskSpaceOf("").has_value());
    // Neither an empty path nor a missing folder yields any figures.
    EXPECT_FALSE(diskSpaceOf(folder / "nothing").has_value());
}

TEST(PlatformFolderNames, CanonicalPathsUseSlashesAndResolveDots)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(makeFolder(folder / "甲"));
    const auto plain = canonicalPath(folder / "甲");
    // Dot segments and a trailing slash must fold away to exactly the plain form.
    const auto dotted = canonicalPath(folder / "甲/./../甲/");
    ASSERT_TRUE(plain && dotted);
    EXPECT_EQ(*plain, *dotted);
    // No backslash may appear, on Windows as on every other system.
    EXPECT_EQ(plain->find('\\'), std::string::npos) << *plain;
    const std::string last = "/甲";
    // The result must end in "/甲" and be longer than it, as "/tmp/xyz/甲" is, so the name follows a
    // separator and something comes before it.
    EXPECT_TRUE(plain->size() > last.size() && plain->compare(plain->size() - last.size(), last.size(), last) == 0)
        << *plain;
    EXPECT_FALSE(isFileSystemRoot(*plain));
    // Unlike the existing folder, a missing path or the empty path cannot be made canonical.
    EXPECT_FALSE(canonicalPath(folder / "nothing").has_value());
    EXPECT_FALSE(canonicalPath("").has_value());
}

}  // namespace
