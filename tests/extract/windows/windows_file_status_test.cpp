// What the extraction asks of the file system on Windows: which file a path names, its size and
// times, the space of its disk, canonical spellings and roots.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "platform/file_status.h"
#include "platform/folder_names.h"
#include "tests/support/windows/test_files.h"

namespace {

TEST(WindowsFileStatus, NamesAFileWhateverTheSpellingAndTellsFilesFromFolders)
{
    TestFolder folder;
    ASSERT_TRUE(makeFolder(folder / "目录"));
    ASSERT_TRUE(writeFile(folder / "目录/文件.txt", "12345"));

    const auto file = fileStatus(folder / "目录/文件.txt");
    // This second spelling mixes backslashes, a "." and a ".." step and an upper-cased extension,
    // and must still reach the same file, because Windows matches names without regard to letter
    // case.
    const auto sameFile = fileStatus(folder.path() + "\\目录\\.\\..\\目录\\文件.TXT");
    const auto inner = fileStatus(folder / "目录");
    ASSERT_TRUE(file && sameFile && inner);
    EXPECT_TRUE(file->isRegular);
    EXPECT_FALSE(file->isFolder);
    EXPECT_EQ(file->size, 5u);
    // Equal device and fileId values are what show that two paths name one file; comparing the
    // path texts would not.
    EXPECT_EQ(file->device, sameFile->device);
    EXPECT_EQ(file->fileId, sameFile->fileId);
    EXPECT_TRUE(inner->isFolder);
    EXPECT_FALSE(inner->isRegular);
    // A folder gets a status of its own, with a fileId different from the file inside it.
    EXPECT_NE(inner->fileId, file->fileId);
    // Written a moment ago, by the clock the callers compare with.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Both bounds are checked, so a modified time more than five minutes ahead of the clock fails
    // as well as one too far behind.
    EXPECT_LT(now - file->modified, std::chrono::minutes(5));
    EXPECT_GT(now - file->modified, -std::chrono::minutes(5));
    // A path that names nothing gives an empty optional, not a status with zero fields.
    EXPECT_FALSE(fileStatus(folder / "nothing").has_value());
}

TEST(WindowsFileStatus, TakenNamesIgnoreLetterCase)
{
    TestFolder folder;
    ASSERT_TRUE(writeFile(folder / "Archive.ZIP", "x"));
    // pathIsTaken finds the file under another letter case, while a "(1)" name of the kind the
    // filing tries next is reported free.
    EXPECT_TRUE(pathIsTaken(folder / "archive.zip"));
    EXPECT_FALSE(pathIsTaken(folder / "archive(1).zip"));
}

TEST(WindowsFileStatus, TheDiskOfAFolderHasSpace)
{
    TestFolder folder;
    const auto space = diskSpaceOf(folder.path());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->available, space->total);
    // An empty path gives no result rather than the space of some default disk.
    EXPECT_FALSE(diskSpaceOf("").has_value());
}

TEST(WindowsFolderNames, CanonicalPathsUseSlashesAndResolveDots)
{
    TestFolder folder;
    ASSERT_TRUE(makeFolder(folder / "甲"));
    const auto plain = canonicalPath(folder / "甲");
    // A trailing backslash together with "." and ".." steps must come out the same as the plain
    // spelling.
    const auto dotted = canonicalPath(folder.path() + "\\甲\\.\\..\\甲\\");
    ASSERT_TRUE(plain && dotted);
    EXPECT_EQ(*plain, *dotted);
    EXPECT_EQ(plain->find('\\'), std::string::npos) << *plain;
    const std::string last = "/甲";
    // The canonical form ends in "/甲" with no trailing slash, and something must come before it.
    EXPECT_TRUE(plain->size() > last.size() && plain->compare(plain->size() - last.size(), last.size(), last) == 0)
        << *plain;
    // canonicalPath needs the path to exist: a missing folder and an empty text both give no
    // value.
    EXPECT_FALSE(canonicalPath(folder / "nothing").has_value());
    EXPECT_FALSE(canonicalPath("").has_value());
}

TEST(WindowsFolderNames, RootsOfDrivesAndSharesAreRoots)
{
    // A drive letter counts as a root with or without its slash, and so does a share with or
    // without one; a server alone, a bare "/" and an empty text do not.
    const struct {
        const char* path;
        bool root;
    } cases[] = {
        {"C:/", true},
        {"C:", true},
        {"D:/", true},
        {"C:/Users", false},
        {"//srv/share", true},
        {"//srv/share/", true},
        {"//srv/share/x", false},
        {"//srv", false},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFileSystemRoot(c.path), c.root) << c.path;
    // The canonical spelling of a drive root must still count as a root, so checks made after
    // canonicalising keep working.
    EXPECT_TRUE(canonicalPath("C:\\") && isFileSystemRoot(*canonicalPath("C:\\")));
}

TEST(WindowsFolderNames, TheHomeFolderIsTheProfileFolder)
{
    wchar_t profile[MAX_PATH] = {};
    ASSERT_NE(::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    // Four bytes per UTF-16 unit is enough room, since one unit becomes at most three UTF-8 bytes
    // and a surrogate pair becomes four.
    char profileUtf8[4 * MAX_PATH] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, profile, -1, profileUtf8, sizeof profileUtf8, nullptr, nullptr);
    EXPECT_EQ(homeFolder(), canonicalPath(profileUtf8));
    EXPECT_TRUE(homeFolder().has_value());
}

}  // namespace
