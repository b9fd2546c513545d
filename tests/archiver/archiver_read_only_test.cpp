// -er: entries carrying the read-only attribute are left out: Windows attribute 0x01, a Unix owner
// without write permission; ISO 9660 entries never carry it. A read-only folder record is not made
// by itself, but what is inside it still is.

#include <gtest/gtest.h>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

std::vector<HandZipEntry> mixedEntries()
{
    return {windowsFile("win-ro.txt", "w1", 0x21),     windowsFile("win-rw.txt", "w2", 0x20),
            windowsFolder("win-ro-folder/", 0x11),     windowsFile("win-ro-folder/inside.txt", "w3", 0x20),
            windowsFolder("win-ro-empty/", 0x11),      unixFile("unix-ro.txt", "u1", 0100444),
            unixFile("unix-rw.txt", "u2", 0100644),    unixFile("unix-group-ro.txt", "u3", 0100604),
            {"unix-ro-folder/", "", 3, 040555u << 16}, unixFile("unix-ro-folder/inside.txt", "u4", 0100644)};
}

TEST(ArchiverExcludeReadOnly, LeavesOutReadOnlyEntriesButNotWhatIsInsideReadOnlyFolders)
{
    TemporaryFolder work;
    writeHandZip(work / "mixed.zip", mixedEntries());
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "mixed.zip", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(listTree(work / "out"),
              (std::vector<std::string>{"unix-group-ro.txt", "unix-ro-folder/", "unix-ro-folder/inside.txt",
                                        "unix-rw.txt", "win-ro-folder/", "win-ro-folder/inside.txt", "win-rw.txt"}));
    // The folder was made for its contents only, so it has the usual mode, not the record's.
    EXPECT_EQ(permissionsOf(work / "out/unix-ro-folder") & 0700, 0700u);
}

TEST(ArchiverExcludeReadOnly, WithoutTheSwitchReadOnlyEntriesAreExtractedWritable)
{
    TemporaryFolder work;
    writeHandZip(work / "mixed.zip", mixedEntries());
    const RunResult result = runArchiver({"x", "-or", "mixed.zip", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/win-ro.txt"), "w1");
    EXPECT_EQ(readFile(work / "out/unix-ro.txt"), "u1");
    EXPECT_TRUE(fs::is_directory(work / "out/win-ro-empty"));
    EXPECT_EQ(permissionsOf(work / "out/unix-ro.txt"), 0644u) << "the owner can always write";
    EXPECT_EQ(permissionsOf(work / "out/unix-group-ro.txt"), 0604u) << "other bits are kept";
    EXPECT_EQ(permissionsOf(work / "out/unix-ro-folder"), 0755u);
    EXPECT_EQ(permissionsOf(work / "out/win-ro.txt") & 0600, 0600u);
}

TEST(ArchiverExcludeReadOnly, IsoEntriesAreNeverLeftOut)
{
    TemporaryFolder work;
    writeArchive(work / "disc.iso", "iso9660", "",
                 {file("a.txt", "a", 0444), folder("d", 0555), file("d/b.txt", "b", 0444)});
    const RunResult result = runArchiver({"x", "-er", "disc.iso", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"a.txt", "d/", "d/b.txt"}));
}

TEST(ArchiverExcludeReadOnly, SevenZipOwnerWithoutWriteIsReadOnly)
{
    TemporaryFolder work;
    writeArchive(work / "a.7z", "7zip", "", {file("ro.txt", "ro", 0444), file("rw.txt", "rw", 0644)});
    const RunResult result = runArchiver({"x", "-er", "a.7z", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"rw.txt"}));
}

// The entries of a 7z share one compressed stream: a left-out entry's data is decoded and dropped
// before the next one's is read. libarchive left that for the next read, which then ended early
// ("Truncated 7-Zip file body", exit 2, the rest lost) whenever the left-out size was a multiple
// of 64 KiB.
TEST(ArchiverExcludeReadOnly, SevenZipEntriesAfterALeftOutOneAreWhole)
{
    for (const std::size_t size : {std::size_t{65535}, std::size_t{65536}, std::size_t{4} << 20}) {
        SCOPED_TRACE(size);
        TemporaryFolder work;
        writeArchive(work / "a.7z", "7zip", "",
                     {file("ro.bin", std::string(size, 'r'), 0444), file("rw.txt", "rw", 0644),
                      file("ro2.bin", std::string(size, 's'), 0444), file("rw2.txt", "rw2", 0644)});
        const RunResult result = runArchiver({"x", "-er", "a.7z", "out/"}, work.path());
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"rw.txt", "rw2.txt"}));
        EXPECT_EQ(readFile(work / "out/rw2.txt"), "rw2");
    }
}

TEST(ArchiverExcludeReadOnly, EverythingLeftOutMeansNothingExtracted)
{
    TemporaryFolder work;
    writeHandZip(work / "ro.zip", {windowsFile("a.txt", "a", 0x01)});
    const RunResult result = runArchiver({"x", "-er", "ro.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 10) << result.standardError;
    EXPECT_TRUE(listTree(work / "out").empty());
}

}  // namespace
