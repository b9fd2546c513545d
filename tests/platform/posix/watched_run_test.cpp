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

    RunWatch watch;
    watch.programFd = opened.get();
    const WatchedRun run = runWatchedProgram({program, folder.path() + "/result"}, watch);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(readFile(folder.path() + "/result"), "checked\n");
}

}  // namespace
