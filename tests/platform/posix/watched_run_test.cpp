// A watched run of the program taken from an open file rather than by name, the POSIX way (a
// script run through its descriptor); the rest of the watched run is in ../watched_run_test.cpp.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/process_operations.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(PlatformWatchedRun, RunsTheOpenFileEvenWhenItsNameNowNamesAnother)
{
    TemporaryFolder folder;
    const std::string program = folder.path() + "/program";
    writeFile(program, "#!/bin/sh\necho checked > \"$1\"\n");
    ::chmod(program.c_str(), 0700);
    const common::UniqueFd opened(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened);
    // Swapped after it was opened: the swapped-in file must not run.
    ::unlink(program.c_str());
    writeFile(program, "#!/bin/sh\necho swapped > \"$1\"\n");
    ::chmod(program.c_str(), 0700);

    // With a memory limit the child is started another way (it sets its limit before its exec).
    for (const std::uint64_t memoryLimit : {std::uint64_t{0}, std::uint64_t{1} << 30}) {
        SCOPED_TRACE(memoryLimit);
        ::unlink((folder.path() + "/result").c_str());
        RunWatch watch;
        watch.programFd = opened.get();
        watch.memoryLimit = memoryLimit;
        const WatchedRun run = runWatchedProgram({program, folder.path() + "/result"}, watch);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(readFile(folder.path() + "/result"), "checked\n");
    }
}

}  // namespace
