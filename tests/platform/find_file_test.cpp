// findFile and closeFileSearch on plain files and folders, the same on every system. Links and
// special files are in posix/ and windows/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/support/scratch_files.h"

namespace {

// Runs a whole search: the pattern, then empty patterns until the search runs out.
std::vector<std::string> allMatches(const std::string& pattern, FileSearch& search)
{
    std::vector<std::string> names;
    for (std::string name = findFile(pattern, search); !name.empty(); name = findFile("", search)) {
        names.push_back(name);
        if (names.size() > 100)
            break;  // a search that never ends is a failure, not a hang
    }
    return names;
}

class PlatformFindFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.valid());
        for (const char* name : {"a.part2.rar", "A.part1.rar", "b.ZIP", "c.zip", ".hidden.zip", "x.txt", "aB.zip",
                                 "a_b.zip", "[1].zip", "中文.zip"})
            ASSERT_TRUE(writeFile(folder / name, "x")) << name;
        ASSERT_TRUE(makeFolder(folder / "d.zip"));
        ASSERT_TRUE(makeFolder(folder / "sub"));
        ASSERT_TRUE(writeFile(folder / "sub/inner.zip", "x"));
    }

    ScratchFolder folder;
};

struct SearchCase {
    const char* wildcard;
    std::vector<std::string> expected;
};

TEST_F(PlatformFindFile, YieldsMatchingFilesInCaseInsensitiveOrderAndClosesWhenDone)
{
    const std::vector<SearchCase> cases = {
        // Case ignored; folders passed over; hidden files included; sorted as if upper-cased
        // ("B" < "_"); "[" is an ordinary character.
        {"*.zip", {".hidden.zip", "aB.zip", "a_b.zip", "b.ZIP", "c.zip", "[1].zip", "中文.zip"}},
        {"*.RAR", {"A.part1.rar", "a.part2.rar"}},
        {"*.*",
         {".hidden.zip", "A.part1.rar", "a.part2.rar", "aB.zip", "a_b.zip", "b.ZIP", "c.zip", "x.txt", "[1].zip",
          "中文.zip"}},
        {"*PART?.r*", {"A.part1.rar", "a.part2.rar"}},
        {"?.zip", {"b.ZIP", "c.zip"}},
        {"??.zip", {"aB.zip", "中文.zip"}},  // "?" is one whole character, also a Chinese one
        {"[1].zip", {"[1].zip"}},
        {"X.TXT", {"x.txt"}},
        {"*.7z", {}},
        {"d*", {}},   // matches only a folder
        {"sub", {}},  // the folder itself
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.wildcard);
        FileSearch search;
        EXPECT_EQ(allMatches(folder / c.wildcard, search), c.expected);
        EXPECT_FALSE(search.isOpen());
        EXPECT_EQ(findFile("", search), "");  // nothing to continue afterwards
    }
}

TEST_F(PlatformFindFile, MissingFolderYieldsNothingAndLeavesNothingOpen)
{
    FileSearch search;
    EXPECT_EQ(findFile(folder / "missing/*.zip", search), "");
    EXPECT_FALSE(search.isOpen());
}

TEST_F(PlatformFindFile, EmptyPatternWithNothingOpenYieldsNothing)
{
    FileSearch search;
    EXPECT_EQ(findFile("", search), "");
    EXPECT_FALSE(search.isOpen());
}

TEST_F(PlatformFindFile, NewPatternReplacesTheOpenSearch)
{
    FileSearch search;
    EXPECT_EQ(findFile(folder / "*.zip", search), ".hidden.zip");
    EXPECT_TRUE(search.isOpen());
    EXPECT_EQ(allMatches(folder / "*.rar", search), (std::vector<std::string>{"A.part1.rar", "a.part2.rar"}));
    EXPECT_FALSE(search.isOpen());
}

TEST_F(PlatformFindFile, CloseEndsTheSearch)
{
    FileSearch search;
    EXPECT_EQ(findFile(folder / "*.rar", search), "A.part1.rar");
    closeFileSearch(search);
    EXPECT_FALSE(search.isOpen());
    EXPECT_EQ(findFile("", search), "");
    closeFileSearch(search);  // closing what is closed is harmless
    EXPECT_FALSE(search.isOpen());
}

}  // namespace
