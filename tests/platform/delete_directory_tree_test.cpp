// deleteDirectoryTree on plain trees and the paths it must refuse, the same on every system; links,
// junctions and the roots of file systems are in posix/ and windows/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/support/scratch_files.h"

namespace {

// Fills folder with a small tree: blanks and Chinese in names, hidden files, a read-only file.
void fillTree(const std::string& folder)
{
    ASSERT_TRUE(makeFolder(folder + "/a b"));
    ASSERT_TRUE(makeFolder(folder + "/a b/深 层"));
    ASSERT_TRUE(makeFolder(folder + "/.hidden folder"));
    for (const char* name :
         {"/WinRAR.exe", "/a b/c d.txt", "/a b/深 层/.hidden", "/.hidden folder/file", "/..double dot", "/read only"})
        ASSERT_TRUE(writeFile(folder + name, "x")) << name;
    ASSERT_TRUE(setReadOnly(folder + "/read only"));
#ifdef _WIN32
    // A read-only folder, which Windows lets be removed once its attribute is cleared; on POSIX a
    // folder without write permission keeps its contents by design.
    ASSERT_TRUE(setReadOnly(folder + "/a b"));
#endif
}

TEST(PlatformDeleteDirectoryTree, DeletesEverythingInsideAndTheFolderWhateverTheSpelling)
{
    ScratchFolder parent;
    ASSERT_TRUE(parent.valid());
    std::vector<std::string> spellings = {"临时文件  误删", "临时文件  误删/", "临时文件  误删//"};
#ifdef _WIN32
    spellings.push_back("临时文件  误删\\");
#endif
    for (const std::string& spelling : spellings) {
        for (const std::string& blanks : {std::string(), std::string("   ")}) {
            SCOPED_TRACE('"' + blanks + spelling + '"');
            const std::string tool = parent / "临时文件  误删";
            ASSERT_TRUE(makeFolder(tool));
            fillTree(tool);
            EXPECT_TRUE(deleteDirectoryTree(blanks + (parent / spelling)));
            EXPECT_FALSE(pathExists(tool));
        }
    }
}

TEST(PlatformDeleteDirectoryTree, MissingFolderOrFileFails)
{
    ScratchFolder parent;
    ASSERT_TRUE(parent.valid());
    ASSERT_TRUE(writeFile(parent / "file", "x"));
    EXPECT_FALSE(deleteDirectoryTree(parent / "missing"));
    EXPECT_FALSE(deleteDirectoryTree(parent / "file"));
    EXPECT_EQ(readFile(parent / "file"), "x");
}

TEST(PlatformDeleteDirectoryTree, EmptyOrBlankPathFails)
{
    for (const char* path : {"", " ", "   ", "\t "})
        EXPECT_FALSE(deleteDirectoryTree(path)) << '"' << path << '"';
}

}  // namespace
