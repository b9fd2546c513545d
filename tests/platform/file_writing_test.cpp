// createDirectory and writeBytesToFile, the same on every system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/support/folder_listing.h"
#include "tests/support/scratch_files.h"

namespace {

// Hands text's characters to writeBytesToFile as unsigned bytes together with their count; an
// empty string gives a count of zero.
ByteBlock bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(PlatformCreateDirectory, MakesExactlyOneLevel)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(createDirectory(folder / "临时文件  误删"));
    // Only a folder can hold this file, so success shows that a folder, not a file, was made.
    EXPECT_TRUE(writeFile(folder / "临时文件  误删/inside", "x")) << "a folder, which holds files";
    EXPECT_FALSE(createDirectory(folder / "临时文件  误删")) << "exists already";
    // No parent is made along the way, as the check on "missing" below confirms.
    EXPECT_FALSE(createDirectory(folder / "missing/child")) << "parent missing";
    EXPECT_FALSE(pathExists(folder / "missing"));
    EXPECT_FALSE(createDirectory(""));
}

TEST(PlatformWriteBytesToFile, CreatesAndTruncates)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(createDirectory(folder / "临时文件  误删"));
    const std::string path = folder / "临时文件  误删/WinRaR.zip";
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("first, longer contents")));
    EXPECT_EQ(readFile(path), "first, longer contents");
    // Shorter than the first contents: without truncation the file would read "second longer
    // contents".
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("second")));
    EXPECT_EQ(readFile(path), "second");
    // An empty block must leave an empty file, not the previous six bytes.
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("")));
    EXPECT_EQ(readFile(path), "");
}

TEST(PlatformWriteBytesToFile, FailuresAreReported)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "file", "kept"));
    ASSERT_TRUE(makeFolder(folder / "folder"));
    struct Case {
        std::string path;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "empty path"},
        {folder / "missing/file", "parent missing"},
        {folder / "file/below", "parent is a file"},
        {folder / "folder", "a folder cannot be opened as a file"},
    };
    // Each path must fail with the same four bytes; why names the case in the failure message.
    for (const Case& c : cases)
        EXPECT_FALSE(writeBytesToFile(c.path, bytesOf("data"))) << c.why;
    // None of the failures may have changed the existing file, turned the folder into a file, or
    // left any new name behind.
    EXPECT_EQ(readFile(folder / "file"), "kept");
    EXPECT_TRUE(writeFile(folder / "folder/inside", "x")) << "still a folder";
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"file", "folder"}));
}

}  // namespace
