// The file operations where Windows differs: short (8.3) names, junctions and symbolic links, the
// names Windows cannot hold, and the roots of volumes. What every system shares is in the suites
// one folder up.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/windows/wide_text.h"

#include "platform/file_operations.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/folder_listing.h"
#include "tests/support/windows/test_files.h"

namespace {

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

// A scanner that opens a new file for a moment (sharing nothing but reading) makes a rename fail
// with a sharing violation; the move waits for it instead of failing.
TEST(WindowsMoveFile, AFileHeldForAMomentIsMovedOnceLetGo)
{
    TestFolder folder;
    ASSERT_TRUE(writeFile(folder / "a.zip", "archive"));
    HANDLE held = ::CreateFileW(common::widePath(folder / "a.zip").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    if (::MoveFileExW(common::widePath(folder / "a.zip").c_str(), common::widePath(folder / "probe.zip").c_str(), 0) !=
        0) {
        ::CloseHandle(held);
        GTEST_SKIP() << "this system renames a file that is held open without sharing deletion";
    }
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    std::thread scanner([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::CloseHandle(held);
    });
    const bool moved = moveFile(folder / "a.zip", folder / "stored.zip");
    scanner.join();

    EXPECT_TRUE(moved);
    EXPECT_EQ(readFile(folder / "stored.zip"), "archive");
    EXPECT_FALSE(pathExists(folder / "a.zip"));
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

}  // namespace
