// findFile over links and special files, which only POSIX makes here; the plain cases are in
// ../find_file_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_operations.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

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

TEST(PlatformFindFileOnPosix, LinksToFilesComeOutAndEveryOtherSpecialFileIsPassedOver)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    writeFile(folder / "c.zip", "x");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", (folder / "e.zip").c_str()), 0);      // link to a folder
    ASSERT_EQ(::symlink("c.zip", (folder / "f.zip").c_str()), 0);    // link to a file
    ASSERT_EQ(::symlink("nowhere", (folder / "g.zip").c_str()), 0);  // link to nothing
    ASSERT_EQ(::mkfifo((folder / "h.zip").c_str(), 0644), 0);        // would block a reader
    struct Case {
        const char* wildcard;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"*.zip", {"c.zip", "f.zip"}},
        {"*.*", {"c.zip", "f.zip"}},
        {"?.zip", {"c.zip", "f.zip"}},
        {"e.zip", {}},
        {"g.zip", {}},
        {"h.zip", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wildcard);
        EXPECT_EQ(allMatches(folder / c.wildcard), c.expected);
    }
}

}  // namespace
