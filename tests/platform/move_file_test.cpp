// moveFile within one folder tree, the same on every system; across file systems in posix/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "tests/support/folder_listing.h"
#include "tests/support/scratch_files.h"

namespace {

TEST(PlatformMoveFile, ReplacesAnExistingDestinationReadOnlyOrNotAndRemovesTheSource)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(makeFolder(folder / "解压包存放处"));
    // Two rounds with the same names; the first round moves the source away, so each round writes
    // both files anew.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only destination" : "writable destination");
        ASSERT_TRUE(writeFile(folder / "压缩 包.rar", "new"));
        ASSERT_TRUE(writeFile(folder / "解压包存放处/压缩 包.rar", "old"));
        if (readOnly) {
            // Only the destination is read-only; the move must still replace it.
            ASSERT_TRUE(setReadOnly(folder / "解压包存放处/压缩 包.rar"));
        }
        EXPECT_TRUE(moveFile(folder / "压缩 包.rar", folder / "解压包存放处/压缩 包.rar"));
        EXPECT_EQ(readFile(folder / "解压包存放处/压缩 包.rar"), "new");
        EXPECT_FALSE(pathExists(folder / "压缩 包.rar"));
        // The folder holds just one name afterwards, so no extra file is left beside the
        // destination.
        EXPECT_EQ(namesIn(folder / "解压包存放处"), std::vector<std::string>{"压缩 包.rar"});
    }
}

TEST(PlatformMoveFile, FailsWithoutTouchingAnything)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "kept", "old"));
    ASSERT_TRUE(writeFile(folder / "source", "data"));
    ASSERT_TRUE(makeFolder(folder / "folder"));
    struct Case {
        std::string source, destination;
        const char* why;
    };
    // Each case must fail, and afterwards everything below must be exactly as it was.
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
    // A failed move leaves no new name at the top, and the target folder stays empty, so the
    // source was not moved into it either.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"folder", "kept", "source"}));
    EXPECT_EQ(namesIn(folder / "folder"), std::vector<std::string>{});
}

}  // namespace
