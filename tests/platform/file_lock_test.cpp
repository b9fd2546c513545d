// FileLock: one holder at a time, whoever asks, and the file free again once the holder lets go.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_lock.h"
#include "tests/support/scratch_files.h"

namespace {

TEST(PlatformFileLock, OneHolderAtATime)
{
    ScratchFolder folder;
    const std::string path = folder.path() + "/held.lock";

    FileLock first = FileLock::take(path);
    ASSERT_TRUE(first.held());
    FileLock second = FileLock::take(path);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.heldByAnother());

    // Moved, the lock stays held by its new owner.
    FileLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(FileLock::take(path).held());

    moved = FileLock();
    FileLock third = FileLock::take(path);
    EXPECT_TRUE(third.held());
    EXPECT_FALSE(third.heldByAnother());
}

TEST(PlatformFileLock, AFileThatCannotBeMadeIsNotHeldByAnother)
{
    ScratchFolder folder;
    const FileLock lock = FileLock::take(folder.path() + "/missing folder/held.lock");
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.heldByAnother());
}

}  // namespace
