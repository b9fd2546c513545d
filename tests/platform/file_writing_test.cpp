#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/file_operations.h"
#include "test_files.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

ByteBlock bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(PlatformCreateDirectory, MakesExactlyOneLevel)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(createDirectory(folder / "临时文件  误删"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "临时文件  误删"));
    EXPECT_FALSE(createDirectory(folder / "临时文件  误删")) << "exists already";
    EXPECT_FALSE(createDirectory(folder / "missing/child")) << "parent missing";
    EXPECT_FALSE(pathExists(folder / "missing"));
    EXPECT_FALSE(createDirectory(""));
}

TEST(PlatformWriteBytesToFile, CreatesAndTruncates)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder / "WinRaR.zip";
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("first, longer contents")));
    EXPECT_EQ(readFile(path), "first, longer contents");
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("second")));
    EXPECT_EQ(readFile(path), "second");
    EXPECT_TRUE(writeBytesToFile(path, bytesOf("")));
    EXPECT_EQ(readFile(path), "");
}

TEST(PlatformWriteBytesToFile, FailuresAreReported)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    writeFile(folder / "file", "kept");
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0755), 0);
    struct Case {
        std::string path;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "empty path"},
        {folder / "missing/file", "parent missing"},
        {folder / "file/below", "parent is a file"},
        {folder / "folder", "a folder cannot be opened as a file"},
        {"/dev/full", "full disk"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(writeBytesToFile(c.path, bytesOf("data"))) << c.why;
    EXPECT_EQ(readFile(folder / "file"), "kept");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder"));
}

}  // namespace
