// unzipToFolder, the same on every system: what it unpacks, how it fails, and the entries it
// refuses. Links, modes and junctions are in posix/ and windows/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/platform/zip_builder.h"
#include "tests/support/folder_listing.h"
#include "tests/support/scratch_files.h"

namespace {

// Fixture with a scratch folder per test. zipWith writes the given entries to an archive there,
// under the same name unless another is given.
class PlatformUnzipToFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    std::string zipWith(const std::vector<ZipEntry>& entries, const std::string& name = "WinRaR.zip")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    ScratchFolder folder;
};

TEST_F(PlatformUnzipToFolder, CreatesMissingLevelsAndUnpacksEveryEntry)
{
    // The entries cover a folder entry, a file whose folders are only implied by its name, a
    // backslash that must become a separator, and a name whose . and .. still resolve inside the
    // destination.
    const std::string zip = zipWith({
        {"WinRAR.exe", "program"},
        {"Lang/", "", 0, true},
        {"Lang/Chinese.lng", "文本"},
        {"implicit/deeper/file", "made without folder entries"},
        {"back\\slash.txt", "a Windows separator"},
        {"./dot/../plain.txt", "resolved inside"},
        {"empty", ""},
    });
    // Neither the destination nor the two levels above it exist yet, so unzipToFolder must create
    // all of them, through a name with blanks and Chinese.
    const std::string destination = folder / "x/临时文件  误删/y";
    // 1 is the result for an archive unpacked in full; the tests below use 0 for a failure after
    // starting and -1 for input that is refused at once.
    EXPECT_EQ(unzipToFolder(zip, destination), 1);
    EXPECT_EQ(readFile(destination + "/WinRAR.exe"), "program");
    EXPECT_EQ(readFile(destination + "/Lang/Chinese.lng"), "文本");
    EXPECT_EQ(readFile(destination + "/implicit/deeper/file"), "made without folder entries");
    // back\slash.txt unpacks as the file slash.txt inside a folder named back.
    EXPECT_EQ(readFile(destination + "/back/slash.txt"), "a Windows separator");
    // ./dot/../plain.txt resolves to plain.txt at the top, and the listing below shows that no dot
    // folder is made on the way.
    EXPECT_EQ(readFile(destination + "/plain.txt"), "resolved inside");
    EXPECT_EQ(readFile(destination + "/empty"), "");
    EXPECT_EQ(namesIn(destination),
              (std::vector<std::string>{"Lang", "WinRAR.exe", "back", "empty", "implicit", "plain.txt"}))
        << "no temporary files left";
}

TEST_F(PlatformUnzipToFolder, UnpacksIntoChineseFoldersAndReplacesReadOnlyFiles)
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
    // An existing read-only file at an entry's name must be replaced rather than make the unpack
    // fail.
    ASSERT_TRUE(setReadOnly(destination + "/WinRAR.exe"));
    EXPECT_EQ(unzipToFolder(zip, destination), 1);
    EXPECT_EQ(readFile(destination + "/WinRAR.exe"), "program");
    EXPECT_EQ(readFile(destination + "/Lang/中文.lng"), "文本");
    // The name written in code page 936 without the UTF-8 flag is found under its UTF-8 form.
    EXPECT_EQ(readFile(destination + "/中文.txt"), "gbk");
    EXPECT_EQ(readFile(destination + "/back/slash.txt"), "a Windows separator");
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"Lang", "WinRAR.exe", "back", "中文.txt"}))
        << "no temporary files left";
}

TEST_F(PlatformUnzipToFolder, EmptyPathOrMissingArchiveGivesMinusOneAndCreatesNothing)
{
    const std::string zip = zipWith({{"a", "a"}});
    // An empty archive path, an empty destination and a missing archive all give -1, and none of
    // them creates the destination.
    EXPECT_EQ(unzipToFolder("", folder / "out"), -1);
    EXPECT_EQ(unzipToFolder(zip, ""), -1);
    EXPECT_EQ(unzipToFolder(folder / "missing.zip", folder / "out"), -1);
    EXPECT_FALSE(pathExists(folder / "out"));
}

TEST_F(PlatformUnzipToFolder, OtherFailuresGiveZero)
{
    // Data that does not compress, so the stored bytes span most of the archive.
    std::string noise(20000, '\0');
    // A fixed seed and recurrence give the same bytes on every run; the bits from 24 up of each
    // state become one character.
    unsigned state = 12345;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    const std::string good = zipWith({{"a", noise}});
    const std::string whole = readFile(good);
    // An archive larger than its 20000 bytes of content means the data was stored without
    // shrinking, so byte 10000 of the archive lies within it.
    ASSERT_GT(whole.size(), 20000u);
    ASSERT_TRUE(writeFile(folder / "text.zip", "this is not a zip archive"));
    ASSERT_TRUE(writeFile(folder / "empty.zip", ""));
    // Half the archive keeps the entry's start but loses the end of the file, where a zip keeps
    // its central directory.
    ASSERT_TRUE(writeFile(folder / "truncated.zip", whole.substr(0, whole.size() / 2)));
    std::string damaged = whole;
    damaged[10000] = static_cast<char>(damaged[10000] ^ 0x55);  // inside the entry's data
    ASSERT_TRUE(writeFile(folder / "damaged.zip", damaged));
    // Because blocker is a file, the destination blocker/out can never be created, and the file
    // must stay untouched.
    ASSERT_TRUE(writeFile(folder / "blocker", "a file where a folder should be"));
    // A folder named like an archive cannot be opened as one.
    ASSERT_TRUE(makeFolder(folder / "folder.zip"));

    struct Case {
        std::string zip, destination;
    };
    // Every case but the last pairs an unreadable archive with a usable destination; the last
    // pairs the good archive with a destination below a file.
    const std::vector<Case> cases = {
        {folder / "text.zip", folder / "out"},      {folder / "empty.zip", folder / "out"},
        {folder / "truncated.zip", folder / "out"}, {folder / "damaged.zip", folder / "out"},
        {folder / "folder.zip", folder / "out"},    {good, folder / "blocker/out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip + " -> " + c.destination);
        EXPECT_EQ(unzipToFolder(c.zip, c.destination), 0);
        EXPECT_FALSE(pathExists(folder / "out/a")) << "no damaged or partial entry under its name";
    }
    EXPECT_EQ(readFile(folder / "blocker"), "a file where a folder should be");
}

TEST_F(PlatformUnzipToFolder, EscapingEntryStopsWithZeroAndWritesNothingOutside)
{
    // The destination sits inside inside/, and every escaping name aims at the file x beside out.
    const std::string destination = folder / "inside/out";
    const std::string inside = folder / "inside/x";
    // The names use parent steps with either separator, absolute paths with either separator, a
    // drive letter, and two parent steps followed by the scratch folder's own path without its
    // leading slash.
    const std::vector<std::string> escaping = {
        "../x",
        "..\\x",
        "sub/../../x",
        "/" + inside,
        "\\" + inside,
        "C:/x",
        "../../" + folder.path().substr(1) + "/inside/x",
    };
    for (const std::string& name : escaping) {
        SCOPED_TRACE(name);
        // The escaping entry sits between two good ones, to show that unpacking stops right at it
        // and keeps what came before.
        const std::string zip = zipWith({{"before.txt", "1"}, {name, "escaped"}, {"after.txt", "2"}});
        EXPECT_EQ(unzipToFolder(zip, destination), 0);
        EXPECT_EQ(readFile(destination + "/before.txt"), "1") << "entries before it stay";
        EXPECT_FALSE(pathExists(destination + "/after.txt")) << "entries after it are not unpacked";
        // Nothing new appears beside out or beside the archive: inside holds only out, and the
        // scratch folder holds only the archive and inside.
        EXPECT_EQ(namesIn(folder / "inside"), std::vector<std::string>{"out"});
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"WinRaR.zip", "inside"}));
        // Each escaping name starts from an empty destination, so the before.txt and after.txt
        // checks of one case cannot pass on what another left.
        ASSERT_TRUE(deleteDirectoryTree(destination));
    }
}

TEST_F(PlatformUnzipToFolder, ReplacesAnExistingReadOnlyFile)
{
    const std::string destination = folder / "out";
    ASSERT_TRUE(makeFolder(destination));
    ASSERT_TRUE(writeFile(destination + "/WinRAR.exe", "old"));
    ASSERT_TRUE(setReadOnly(destination + "/WinRAR.exe"));
    EXPECT_EQ(unzipToFolder(zipWith({{"WinRAR.exe", "new"}}), destination), 1);
    EXPECT_EQ(readFile(destination + "/WinRAR.exe"), "new");
    // The same archive a second time replaces its own files again.
    EXPECT_EQ(unzipToFolder(folder / "WinRaR.zip", destination), 1);
    EXPECT_EQ(readFile(destination + "/WinRAR.exe"), "new");
}

TEST_F(PlatformUnzipToFolder, NamesFromAChineseWindowsArchiveBecomeUtf8)
{
    // "中文.txt" in code page 936, without the UTF-8 flag, as a Chinese Windows archiver writes it.
    const std::string zip = zipWith({{"\xD6\xD0\xCE\xC4.txt", "gbk"}});
    EXPECT_EQ(unzipToFolder(zip, folder / "out"), 1);
    EXPECT_EQ(readFile(folder / "out/中文.txt"), "gbk");
}

}  // namespace
