// Running a program watched: its standard error kept, its progress told, an idle one stopped, and
// the program taken from an open file rather than by name.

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

TEST(PlatformWatchedRun, KeepsStandardErrorAndTheExitCode)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    const WatchedRun run = runWatchedProgram({"/bin/sh", "-c", "echo out; echo oops >&2; exit 3"}, watch);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.errorOutput, "oops\n");
    EXPECT_FALSE(run.stoppedIdle);
}

// A password reaches the child on its standard input, which then ends; the command line stays free
// of it. Text longer than a pipe holds starts nothing, rather than waiting for a reader.
TEST(PlatformWatchedRun, GivesTheChildItsInputAndThenItsEnd)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    watch.standardInput = "pass word\n";
    const WatchedRun run =
        runWatchedProgram({"/bin/sh", "-c", "cat >&2; cat /proc/$$/cmdline | tr '\\0' ' ' >&2"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput.rfind("pass word\n/bin/sh -c ", 0), 0u) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("pass word", 1), std::string::npos) << run.errorOutput;

    watch.standardInput = std::string(4097, 'p');
    EXPECT_FALSE(runWatchedProgram({"/bin/sh", "-c", "cat >/dev/null"}, watch).started);
}

TEST(PlatformWatchedRun, MuchOutputOnStandardErrorNeverBlocksTheChild)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    // Far more than a pipe holds: a child that nobody reads from would wait for ever.
    // The end is what is kept: the archiver's last line names the cause of its exit code.
    const WatchedRun run = runWatchedProgram(
        {"/bin/sh", "-c", "echo first >&2; head -c 1000000 /dev/zero | tr '\\0' x >&2; echo last >&2; exit 0"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.errorOutput.size(), 64u * 1024u);
    EXPECT_EQ(run.errorOutput.find_first_not_of('x'), run.errorOutput.size() - 5);
    EXPECT_EQ(run.errorOutput.substr(run.errorOutput.size() - 5), "last\n");
}

TEST(PlatformWatchedRun, ToldHowMuchTheChildHasRead)
{
    TemporaryFolder folder;
    const std::string data = folder.path() + "/data";
    std::string lines;
    for (int line = 0; line < 2000; ++line)
        lines += std::string(99, 'd') + "\n";
    writeFile(data, lines);
    std::uint64_t mostRead = 0;
    RunWatch watch;
    watch.progress = [&mostRead](std::uint64_t bytesRead) { mostRead = std::max(mostRead, bytesRead); };
    // The shell reads the file itself (its own read, not a child's), then waits so the counters are
    // looked at.
    const WatchedRun run =
        runWatchedProgram({"/bin/sh", "-c", "while read -r line; do :; done < \"$0\"; sleep 1", data}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GE(mostRead, lines.size());
}

TEST(PlatformWatchedRun, AnIdleChildIsStoppedAndOneThatWorksIsNot)
{
    RunWatch watch;
    watch.idleLimit = 500ms;
    const WatchedRun idle = runWatchedProgram({"/bin/sleep", "30"}, watch);
    EXPECT_TRUE(idle.started);
    EXPECT_TRUE(idle.stoppedIdle);
    EXPECT_EQ(idle.exitStatus, -1);

    TemporaryFolder folder;
    const WatchedRun busy = runWatchedProgram(
        {"/bin/sh", "-c", "for i in 1 2 3 4 5 6; do echo x >> \"$0\"; sleep 0.2; done", folder.path() + "/out"}, watch);
    EXPECT_FALSE(busy.stoppedIdle);
    EXPECT_EQ(busy.exitStatus, 0);
    EXPECT_EQ(readFile(folder.path() + "/out"), "x\nx\nx\nx\nx\nx\n");
}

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
