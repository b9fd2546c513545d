// The file operations on Windows: wide names (Chinese ones included), read-only files, junctions
// and symbolic links, and the roots of volumes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/folder_listing.h"
#include "tests/support/windows/test_files.h"

namespace {

ByteBlock bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::vector<std::string> allMatches(const std::string& pattern)
{
    FileSearch search;
    std::vector<std::string> names;
    for (std::string name = findFile(pattern, search); !name.empty(); name = findFile("", search)) {
        names.push_back(name);
        if (names.size() > 100)
            break;  // a search that never ends is a failure, not a hang
    }
    EXPECT_FALSE(search.isOpen());
    return names;
}

TEST(WindowsFindFile, MatchesLongNamesOnlyAndPassesOverFolders)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    // A name longer than 8.3 has a short name ("LONGAR~1.ZIP") that Windows' own wildcard would
    // also match; only the real name counts.
    for (const char* name : {"中文 名.zip", "long archive name.zip", "B.ZIP", "a.part1.rar", "x.txt"})
        ASSERT_TRUE(writeFile(folder / name, "x")) << name;
    ASSERT_TRUE(makeFolder(folder / "folder.zip"));
    struct Case {
        const char* wildcard;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"*.zip", {"B.ZIP", "long archive name.zip", "中文 名.zip"}},
        {"*~*", {}},
        {"LONGAR*", {}},
        {"????.zip", {"中文 名.zip"}},  // "?" is one whole character, also a Chinese one
        {"*.RAR", {"a.part1.rar"}},
        {"folder*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wildcard);
        EXPECT_EQ(allMatches(folder / c.wildcard), c.expected);
    }
    EXPECT_EQ(allMatches(folder / "missing/*.zip"), std::vector<std::string>{});
}

TEST(WindowsFindFile, LinksCountByWhatTheyLeadTo)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "real.zip", "x"));
    ASSERT_TRUE(makeFolder(folder / "sub"));
    if (!makeSymbolicLink(folder / "real.zip", folder / "file link.zip", false))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ASSERT_TRUE(makeSymbolicLink(folder / "sub", folder / "folder link.zip", true));
    ASSERT_TRUE(makeSymbolicLink(folder / "nowhere", folder / "dangling.zip", false));
    EXPECT_EQ(allMatches(folder / "*.zip"), (std::vector<std::string>{"file link.zip", "real.zip"}));
}

TEST(WindowsWriteBytesToFile, WritesChineseNamesAndReportsFailures)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(createDirectory(folder / "临时文件  误删"));
    EXPECT_FALSE(createDirectory(folder / "临时文件  误删"));
    EXPECT_TRUE(writeBytesToFile(folder / "临时文件  误删/WinRaR.zip", bytesOf("first, longer")));
    EXPECT_TRUE(writeBytesToFile(folder / "临时文件  误删/WinRaR.zip", bytesOf("second")));
    EXPECT_EQ(readFile(folder / "临时文件  误删/WinRaR.zip"), "second");

    ASSERT_TRUE(writeFile(folder / "file", "kept"));
    struct Case {
        std::string path;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "empty path"},
        {folder / "missing/file", "parent missing"},
        {folder / "file/below", "parent is a file"},
        {folder / "临时文件  误删", "a folder"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(writeBytesToFile(c.path, bytesOf("data"))) << c.why;
    EXPECT_EQ(readFile(folder / "file"), "kept");
}

TEST(WindowsMoveFile, ReplacesDestinationsReadOnlyOrNot)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(makeFolder(folder / "解压包存放处"));
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only destination" : "writable destination");
        ASSERT_TRUE(writeFile(folder / "压缩 包.rar", "new"));
        ASSERT_TRUE(writeFile(folder / "解压包存放处/压缩 包.rar", "old"));
        if (readOnly) {
            ASSERT_TRUE(setReadOnly(folder / "解压包存放处/压缩 包.rar"));
        }
        EXPECT_TRUE(moveFile(folder / "压缩 包.rar", folder / "解压包存放处/压缩 包.rar"));
        EXPECT_EQ(readFile(folder / "解压包存放处/压缩 包.rar"), "new");
        EXPECT_FALSE(pathExists(folder / "压缩 包.rar"));
        EXPECT_EQ(namesIn(folder / "解压包存放处"), std::vector<std::string>{"压缩 包.rar"});
    }
}

TEST(WindowsMoveFile, FailsWithoutTouchingAnything)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "kept", "old"));
    ASSERT_TRUE(writeFile(folder / "source", "data"));
    ASSERT_TRUE(makeFolder(folder / "folder"));
    struct Case {
        std::string source, destination;
        const char* why;
    };
    const std::vector<Case> cases = {
        {folder / "missing", folder / "kept", "source missing"},
        {folder / "source", folder / "no folder/kept", "destination folder missing"},
        {folder / "source", folder / "folder", "destination is a folder"},
        {"", folder / "kept", "empty source"},
        {folder / "source", "", "empty destination"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(moveFile(c.source, c.destination)) << c.why;
    EXPECT_EQ(readFile(folder / "kept"), "old");
    EXPECT_EQ(readFile(folder / "source"), "data");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"folder", "kept", "source"}));
}

// Fills folder with a small tree: blanks and Chinese in names, a read-only file and a read-only folder.
void fillTree(const std::string& folder)
{
    ASSERT_TRUE(makeFolder(folder + "/a b"));
    ASSERT_TRUE(makeFolder(folder + "/a b/深 层"));
    ASSERT_TRUE(writeFile(folder + "/WinRAR.exe", "x"));
    ASSERT_TRUE(writeFile(folder + "/a b/深 层/.hidden", "x"));
    ASSERT_TRUE(writeFile(folder + "/read only", "x"));
    ASSERT_TRUE(setReadOnly(folder + "/read only"));
    ASSERT_TRUE(setReadOnly(folder + "/a b"));
}

TEST(WindowsDeleteDirectoryTree, DeletesEverythingWhateverTheSpelling)
{
    TestFolder parent;
    ASSERT_TRUE(parent.valid());
    for (const std::string& spelling : {std::string("临时文件  误删"), std::string("临时文件  误删/"),
                                        std::string("临时文件  误删\\"), std::string("临时文件  误删//")}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(makeFolder(parent / "临时文件  误删"));
        fillTree(parent / "临时文件  误删");
        EXPECT_TRUE(deleteDirectoryTree("  " + (parent / spelling)));
        EXPECT_FALSE(pathExists(parent / "临时文件  误删"));
    }
}

// Junctions and symbolic links inside the tree go as links; what they lead to stays.
TEST(WindowsDeleteDirectoryTree, LinksInsideAreRemovedNeverFollowed)
{
    TestFolder parent;
    ASSERT_TRUE(parent.valid());
    ASSERT_TRUE(makeFolder(parent / "outside"));
    ASSERT_TRUE(writeFile(parent / "outside/precious", "keep me"));
    ASSERT_TRUE(writeFile(parent / "outside file", "keep me too"));
    ASSERT_TRUE(makeFolder(parent / "tool"));
    ASSERT_TRUE(makeFolder(parent / "tool/sub"));
    if (!makeJunction(parent / "outside", parent / "tool/sub/junction"))
        GTEST_SKIP() << "junctions cannot be made here";
    ASSERT_EQ(readFile(parent / "tool/sub/junction/precious"), "keep me") << "the junction leads outside";
    const bool withLinks = makeSymbolicLink(parent / "outside", parent / "tool/folder link", true) &&
                           makeSymbolicLink(parent / "outside file", parent / "tool/file link", false);

    EXPECT_TRUE(deleteDirectoryTree(parent / "tool"));
    EXPECT_FALSE(pathExists(parent / "tool"));
    EXPECT_EQ(readFile(parent / "outside/precious"), "keep me");
    EXPECT_EQ(readFile(parent / "outside file"), "keep me too");
    if (!withLinks)
        GTEST_SKIP() << "junctions checked; symbolic links cannot be made here";
}

TEST(WindowsDeleteDirectoryTree, FolderGivenAsJunctionIsNotFollowed)
{
    TestFolder parent;
    ASSERT_TRUE(parent.valid());
    ASSERT_TRUE(makeFolder(parent / "outside"));
    ASSERT_TRUE(writeFile(parent / "outside/precious", "keep me"));
    if (!makeJunction(parent / "outside", parent / "tool"))
        GTEST_SKIP() << "junctions cannot be made here";
    for (const std::string& spelling : {std::string("tool"), std::string("tool/"), std::string("tool\\")}) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(deleteDirectoryTree(parent / spelling));
        EXPECT_EQ(readFile(parent / "outside/precious"), "keep me");
        EXPECT_TRUE(pathExists(parent / "tool"));
    }
}

// Only the refusal is checked here, never a deletion: a fault would empty a real drive, so every
// spelling must fail before anything is touched, which the contents of the temporary folder show.
TEST(WindowsDeleteDirectoryTree, RootsAndDriveRelativePathsAreRefused)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "witness", "x"));
    const std::string drive = folder.path().substr(0, 2);  // "C:"
    ASSERT_EQ(drive[1], ':');
    const std::vector<std::string> refused = {
        "",
        " ",
        "\t ",
        "/",
        "\\",
        "//",
        drive,
        drive + "/",
        drive + "\\",
        drive + "//",
        drive + "/..",
        drive + "/./",
        drive + ".",
        drive + "tool",
        "/..",
        "\\\\?\\" + drive + "\\",
    };
    for (const std::string& path : refused)
        EXPECT_FALSE(deleteDirectoryTree(path)) << '"' << path << '"';
    EXPECT_EQ(readFile(folder / "witness"), "x");
}

TEST(WindowsDeleteDirectoryTree, MissingFolderOrFileFails)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "file", "x"));
    EXPECT_FALSE(deleteDirectoryTree(folder / "missing"));
    EXPECT_FALSE(deleteDirectoryTree(folder / "file"));
    EXPECT_EQ(readFile(folder / "file"), "x");
}

class WindowsUnzipToFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // minizip's zip writer takes narrow names: the archive itself gets an ASCII name.
    std::string zipWith(const std::vector<ZipEntry>& entries)
    {
        const std::string path = folder / "WinRaR.zip";
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    TestFolder folder;
};

TEST_F(WindowsUnzipToFolder, UnpacksIntoChineseFoldersAndReplacesReadOnlyFiles)
{
    const std::string zip = zipWith({
        {"WinRAR.exe", "program"},
        {"Lang/", "", 0, true},
        {"Lang/中文.lng", "文本"},
        {"\xD6\xD0\xCE\xC4.txt", "gbk"},  // "中文.txt" in code page 936, without the UTF-8 flag
        {"back\\slash.txt", "a Windows separator"},
    });
    const std::string destination = folder / "x/临时文件  误删";
    ASSERT_TRUE(makeFolder(folder / "x"));
    ASSERT_TRUE(makeFolder(destination));
    ASSERT_TRUE(writeFile(destination + "/WinRAR.exe", "old"));
    ASSERT_TRUE(setReadOnly(destination + "/WinRAR.exe"));
    EXPECT_EQ(unzipToFolder(zip, destination), 1);
    EXPECT_EQ(readFile(destination + "/WinRAR.exe"), "program");
    EXPECT_EQ(readFile(destination + "/Lang/中文.lng"), "文本");
    EXPECT_EQ(readFile(destination + "/中文.txt"), "gbk");
    EXPECT_EQ(readFile(destination + "/back/slash.txt"), "a Windows separator");
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"Lang", "WinRAR.exe", "back", "中文.txt"}))
        << "no temporary files left";
}

TEST_F(WindowsUnzipToFolder, NamesWindowsCannotHoldSafelyStopWithZero)
{
    const std::string destination = folder / "out";
    const std::vector<std::string> refused = {
        "../x",      "..\\x", "C:x",     "C:/x",     "/x",       "\\\\server\\share\\x",
        "a:stream",  "NUL",   "con.txt", "sub/COM1", "LPT9.log", "trailing.",
        "trailing ", "what?", "a|b",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const std::string zip = zipWith({{"before.txt", "1"}, {name, "escaped"}, {"after.txt", "2"}});
        EXPECT_EQ(unzipToFolder(zip, destination), 0);
        EXPECT_EQ(readFile(destination + "/before.txt"), "1") << "entries before it stay";
        EXPECT_FALSE(pathExists(destination + "/after.txt")) << "entries after it are not unpacked";
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"WinRaR.zip", "out"}));
        ASSERT_TRUE(deleteDirectoryTree(destination));
    }
}

TEST_F(WindowsUnzipToFolder, AJunctionOnTheWayIsNotEntered)
{
    ASSERT_TRUE(makeFolder(folder / "outside"));
    ASSERT_TRUE(makeFolder(folder / "out"));
    if (!makeJunction(folder / "outside", folder / "out/Lang"))
        GTEST_SKIP() << "junctions cannot be made here";
    const std::string zip = zipWith({{"Lang/file.txt", "through the junction"}});
    EXPECT_EQ(unzipToFolder(zip, folder / "out"), 0);
    EXPECT_EQ(namesIn(folder / "outside"), std::vector<std::string>{});
}

TEST_F(WindowsUnzipToFolder, EmptyPathOrMissingArchiveGivesMinusOne)
{
    EXPECT_EQ(unzipToFolder("", folder / "out"), -1);
    EXPECT_EQ(unzipToFolder(folder / "missing.zip", folder / "out"), -1);
    EXPECT_FALSE(pathExists(folder / "out"));
}

}  // namespace
