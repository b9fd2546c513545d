// Running a program watched, the same on every system with the portable child program
// (child_program.cpp): its standard error kept, its input given, its progress told, an idle one
// stopped, its memory limited. Starting from an open file differs by system (posix/, windows/).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process_operations.h"
#include "tests/platform/test_child.h"
#include "tests/support/scratch_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace std::chrono_literals;

// Whether this system counts a process's reads: Wine (8) gives zeros whatever a process did, so
// neither the progress nor the idle watchdog can be seen working there.
bool ioIsCounted()
{
#ifdef _WIN32
    const std::string self = readFile(testChildProgram());
    IO_COUNTERS counters{};
    return self.size() > 1000 && ::GetProcessIoCounters(::GetCurrentProcess(), &counters) != 0 &&
           counters.ReadTransferCount >= self.size();
#else
    return true;
#endif
}

// Sets a variable of this process's environment, which children started without additions inherit.
bool setVariable(const char* name, const char* value)
{
#ifdef _WIN32
    return ::SetEnvironmentVariableA(name, value) != 0;
#else
    return ::setenv(name, value, 1) == 0;
#endif
}

// Why a memory limit cannot be seen working here, or nothing when it can. AddressSanitizer (the
// sanitizer build, where the child is built alike) maps terabytes of shadow memory as a program
// starts, which no limit lets it; Wine takes a job's memory limit without keeping it.
std::optional<std::string> memoryLimitUnseen()
{
#if defined(__SANITIZE_ADDRESS__)
    return "the child is built with AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the child is built with AddressSanitizer";
#endif
#endif
#ifdef _WIN32
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return "Wine does not keep a job's memory limit";
#endif
    return std::nullopt;
}

TEST(PlatformWatchedRun, KeepsStandardErrorAndTheExitCode)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    const WatchedRun run = runWatchedProgram({testChildProgram(), "errors", "oops\n", "3"}, watch);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.errorOutput, "oops\n") << "standard output is not kept";
    EXPECT_FALSE(run.stoppedIdle);
}

// A password reaches the child on its standard input, which then ends; the command line (as the
// system holds it for the child) stays free of it. Text longer than a pipe holds starts nothing,
// rather than waiting for a reader.
TEST(PlatformWatchedRun, GivesTheChildItsInputAndThenItsEnd)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    watch.standardInput = "pass word\n";
    const WatchedRun run = runWatchedProgram({testChildProgram(), "input"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput.rfind("pass word\n|", 0), 0u) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("input", 1), std::string::npos) << "the command line follows: " << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("pass word", 1), std::string::npos) << run.errorOutput;

    watch.standardInput = std::string(4097, 'p');
    EXPECT_FALSE(runWatchedProgram({testChildProgram(), "input"}, watch).started);
}

// What the caller adds to the child's environment reaches it, in place of a variable of the same
// name this process has; the rest of this process's environment is passed on as it is.
TEST(PlatformWatchedRun, GivesTheChildTheVariablesAddedAndKeepsTheOthers)
{
    ASSERT_TRUE(setVariable("AUTOEXTRACT_TEST_OWN", "own"));
    ASSERT_TRUE(setVariable("AUTOEXTRACT_TEST_REPLACED", "before"));
    RunWatch watch;
    watch.keepErrorOutput = true;
    watch.environment = {"AUTOEXTRACT_TEST_ADDED=added value", "AUTOEXTRACT_TEST_REPLACED=after"};
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case{"AUTOEXTRACT_TEST_ADDED", "added value"}, Case{"AUTOEXTRACT_TEST_REPLACED", "after"},
                          Case{"AUTOEXTRACT_TEST_OWN", "own"}, Case{"AUTOEXTRACT_TEST_ABSENT", "(none)"}}) {
        const WatchedRun run = runWatchedProgram({testChildProgram(), "variable", c.name}, watch);
        EXPECT_EQ(run.exitStatus, 0) << c.name;
        EXPECT_EQ(run.errorOutput, c.value) << c.name;
    }
    RunWatch plainWatch;
    plainWatch.keepErrorOutput = true;
    const WatchedRun plain =
        runWatchedProgram({testChildProgram(), "variable", "AUTOEXTRACT_TEST_REPLACED"}, plainWatch);
    EXPECT_EQ(plain.errorOutput, "before") << "without additions the child has this process's environment";
}

TEST(PlatformWatchedRun, MuchOutputOnStandardErrorNeverBlocksTheChild)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    // Far more than a pipe holds: a child that nobody reads from would wait for ever.
    // The end is what is kept: the archiver's last line names the cause of its exit code.
    const WatchedRun run = runWatchedProgram({testChildProgram(), "much-errors", "1000000"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.errorOutput.size(), 64u * 1024u);
    EXPECT_EQ(run.errorOutput.find_first_not_of('x'), run.errorOutput.size() - 5);
    EXPECT_EQ(run.errorOutput.substr(run.errorOutput.size() - 5), "last\n");
}

TEST(PlatformWatchedRun, ToldHowMuchTheChildHasRead)
{
    if (!ioIsCounted())
        GTEST_SKIP() << "this system does not count a process's I/O (Wine)";
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string data(200000, 'd');
    ASSERT_TRUE(writeFile(folder / "data", data));
    std::uint64_t mostRead = 0;
    RunWatch watch;
    watch.progress = [&mostRead](std::uint64_t bytesRead) { mostRead = std::max(mostRead, bytesRead); };
    // The child reads the file, then waits a second so that the counters are looked at.
    const WatchedRun run = runWatchedProgram({testChildProgram(), "read", folder / "data"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GE(mostRead, data.size());
}

TEST(PlatformWatchedRun, AnIdleChildIsStoppedAndOneThatWorksIsNot)
{
    RunWatch watch;
    watch.idleLimit = 500ms;
    const WatchedRun idle = runWatchedProgram({testChildProgram(), "sleep", "30"}, watch);
    EXPECT_TRUE(idle.started);
    EXPECT_TRUE(idle.stoppedIdle);
    EXPECT_EQ(idle.exitStatus, -1);

    if (!ioIsCounted())
        GTEST_SKIP() << "this system does not count a process's I/O (Wine): every child looks idle";
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const WatchedRun busy = runWatchedProgram({testChildProgram(), "append", folder / "out", "6", "200"}, watch);
    EXPECT_FALSE(busy.stoppedIdle);
    EXPECT_EQ(busy.exitStatus, 0);
    EXPECT_EQ(readFile(folder / "out"), "x\nx\nx\nx\nx\nx\n");
}

struct MemoryCase {
    const char* label;
    std::uint64_t limitMebibytes;  // 0: no limit
    const char* allocatedMebibytes;
    int exitStatus;  // the child's: 3 when its allocation was refused
};

// An allocation beyond the limit fails inside the child, which goes on and ends as it chooses;
// the limit is the child's alone (this process allocates more than the child may afterwards).
TEST(PlatformWatchedRun, AMemoryLimitRefusesTheChildWhatGoesBeyondIt)
{
    if (const std::optional<std::string> why = memoryLimitUnseen())
        GTEST_SKIP() << *why;
    const MemoryCase cases[] = {
        {"within the limit", 256, "16", 0},
        {"beyond the limit", 256, "512", 3},
        {"no limit", 0, "512", 0},
    };
    for (const MemoryCase& c : cases) {
        RunWatch watch;
        watch.memoryLimit = c.limitMebibytes << 20;
        const WatchedRun run = runWatchedProgram({testChildProgram(), "allocate", c.allocatedMebibytes}, watch);
        EXPECT_TRUE(run.started) << c.label;
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.label;
    }
    const std::string afterwards(600u << 20, 'a');
    EXPECT_EQ(afterwards.back(), 'a');
}

// A child with a memory limit is started another way on POSIX (it sets its limit before it runs):
// it still gets its input, its standard error is still kept, and its exit code still comes back.
TEST(PlatformWatchedRun, AChildWithAMemoryLimitKeepsItsInputAndOutput)
{
    if (const std::optional<std::string> why = memoryLimitUnseen())
        GTEST_SKIP() << *why;
    RunWatch watch;
    watch.memoryLimit = std::uint64_t{256} << 20;
    watch.keepErrorOutput = true;
    watch.standardInput = "pass word\n";
    const WatchedRun run = runWatchedProgram({testChildProgram(), "input"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput.rfind("pass word\n|", 0), 0u) << run.errorOutput;

    watch.standardInput.reset();
    const WatchedRun failing = runWatchedProgram({testChildProgram(), "errors", "oops\n", "3"}, watch);
    EXPECT_EQ(failing.exitStatus, 3);
    EXPECT_EQ(failing.errorOutput, "oops\n");

    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    for (const std::string& missing :
         {folder / ("missing program" + programSuffix()), std::string("autoextract-no-such-program-anywhere")})
        EXPECT_FALSE(runWatchedProgram({missing}, watch).started) << missing;
}

}  // namespace
