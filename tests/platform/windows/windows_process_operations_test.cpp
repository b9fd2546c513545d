// Running programs on Windows: the command line each argument survives, exit codes, stops, the
// job that ends a stopped child, and the watched run. The child is platform_test_child.exe, built
// beside this test program (child_program.cpp says what each of its first arguments does).

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/windows/wide_text.h"
#include "platform/process_operations.h"
#include "platform/windows/command_line.h"
#include "tests/support/windows/test_files.h"

using common::widePath;

namespace {

using namespace std::chrono_literals;

// Every wait in these tests is bounded; a child that misbehaves fails the test instead of hanging it.
constexpr auto patience = 20s;

std::string child()
{
    return programFolder() + "/platform_test_child.exe";
}

bool waitForFile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!pathExists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<std::string> splitBack(const std::wstring& line)
{
    int count = 0;
    wchar_t** parts = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, parts[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(length > 0 ? length - 1 : 0, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, parts[i], -1, argument.data(), length, nullptr, nullptr);
        arguments.push_back(argument);
    }
    ::LocalFree(parts);
    return arguments;
}

// Arguments whose quoting goes wrong easily: blanks, quotes, backslashes before quotes and at the
// end, empty ones, and what a shell would take for its own.
const std::vector<std::string> awkwardArguments = {
    "plain",
    "a  b",
    "",
    "\"",
    "\\",
    "\\\\",
    "a\\",
    "a\\\\",
    "a\\\"b",
    "\\\"",
    "x \"y\" z",
    "tab\there",
    "end with blank ",
    "中文 名",
    "C:\\Program Files\\x\\",
    "%PATH%",
    "^&|<>",
    "'single'",
    "\"\"",
    "a\"\"b",
};

TEST(WindowsCommandLine, EveryArgumentSplitsBackUnchanged)
{
    std::vector<std::string> arguments = {"C:\\tool folder\\程序.exe"};
    arguments.insert(arguments.end(), awkwardArguments.begin(), awkwardArguments.end());
    const auto line = windowsCommandLine(arguments);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(splitBack(*line), arguments);
    for (const std::string& argument : awkwardArguments) {
        SCOPED_TRACE(argument);
        const auto alone = windowsCommandLine({"C:\\a\\b.exe", argument});
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(splitBack(*alone), (std::vector<std::string>{"C:\\a\\b.exe", argument}));
    }
}

TEST(WindowsCommandLine, ProgramNamesThatCannotBeQuotedAreRefused)
{
    EXPECT_FALSE(windowsCommandLine({}).has_value());
    EXPECT_FALSE(windowsCommandLine({""}).has_value());
    EXPECT_FALSE(windowsCommandLine({"a\"b.exe"}).has_value());
}

class WindowsRunProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }
    TestFolder folder;
};

TEST_F(WindowsRunProgram, ArgumentsReachTheChildUnchanged)
{
    const std::string out = folder / "arguments.txt";
    std::vector<std::string> commandLine = {child(), "args", out};
    commandLine.insert(commandLine.end(), awkwardArguments.begin(), awkwardArguments.end());
    int status = -2;
    ASSERT_TRUE(runProgram(commandLine, true, &status));
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& argument : awkwardArguments)
        expected += argument + "\n";
    EXPECT_EQ(readFile(out), expected);
}

TEST_F(WindowsRunProgram, WaitsAndReportsTheExitStatus)
{
    struct Case {
        const char* code;
        int expected;
    };
    // 3221225477 is 0xC0000005, what an access violation ends a process with: reported as -1, as a
    // signal is elsewhere.
    for (const Case& c : std::vector<Case>{{"0", 0}, {"7", 7}, {"255", 255}, {"3221225477", -1}}) {
        SCOPED_TRACE(c.code);
        int status = 12345;
        EXPECT_TRUE(runProgram({child(), "exit", c.code}, true, &status));
        EXPECT_EQ(status, c.expected);
    }
}

TEST_F(WindowsRunProgram, ProgramThatCannotBeStartedGivesFalse)
{
    ASSERT_TRUE(writeFile(folder / "not a program.exe", "MZ but nothing else"));
    ASSERT_TRUE(makeFolder(folder / "folder.exe"));
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {""},
        {folder / "missing program.exe"},
        {"autoextract-no-such-program-anywhere"},
        {folder / "folder.exe"},
        {folder / "not a program.exe"},
        {folder / "quote\"in name.exe"},
    };
    for (const auto& commandLine : commandLines) {
        SCOPED_TRACE(commandLine.empty() ? "<empty list>" : commandLine.front());
        int status = 12345;
        EXPECT_FALSE(runProgram(commandLine, true, &status));
        EXPECT_EQ(status, 12345) << "no status for a program that never ran";
        EXPECT_FALSE(runProgram(commandLine, false));
    }
}

TEST_F(WindowsRunProgram, WithoutWaitReturnsOnceStarted)
{
    const std::string marker = folder / "started";
    EXPECT_TRUE(runProgram({child(), "later", marker, "200"}, false));
    EXPECT_TRUE(waitForFile(marker));
    // The child may still hold the marker open while the folder is removed.
    std::this_thread::sleep_for(200ms);
}

TEST_F(WindowsRunProgram, StopRequestEndsTheChild)
{
    const std::string marker = folder / "started";
    std::stop_source stop;
    int status = 12345;
    auto result = std::async(std::launch::async, [&] {
        return runProgram({child(), "marker", marker, "60"}, true, &status, stop.get_token());
    });
    // Should an assertion below end the test early, the child is stopped before the future waits.
    struct StopOnExit {
        std::stop_source& stop;
        ~StopOnExit() { stop.request_stop(); }
    } stopOnExit{stop};
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout) << "still waiting for the child";
    stop.request_stop();
    ASSERT_EQ(result.wait_for(patience), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_EQ(status, -1);
}

TEST_F(WindowsRunProgram, StopAlreadyRequestedStartsNothing)
{
    const std::string marker = folder / "started";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(runProgram({child(), "later", marker, "0"}, true, nullptr, stop.get_token()));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pathExists(marker));
}

TEST(WindowsWatchedRun, KeepsStandardErrorAndTheExitCode)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    const WatchedRun run = runWatchedProgram({child(), "errors", "oops\n", "3"}, watch);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.errorOutput, "oops\n");
    EXPECT_FALSE(run.stoppedIdle);
}

// A password reaches the child on its standard input, which then ends; the command line stays free
// of it. Text longer than the contract allows starts nothing.
TEST(WindowsWatchedRun, GivesTheChildItsInputAndThenItsEnd)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    watch.standardInput = "pass word\n";
    const WatchedRun run = runWatchedProgram({child(), "input"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput.rfind("pass word\n|", 0), 0u) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("pass word", 1), std::string::npos) << run.errorOutput;

    watch.standardInput = std::string(4097, 'p');
    EXPECT_FALSE(runWatchedProgram({child(), "input"}, watch).started);
}

TEST(WindowsWatchedRun, MuchOutputOnStandardErrorNeverBlocksTheChild)
{
    RunWatch watch;
    watch.keepErrorOutput = true;
    const WatchedRun run = runWatchedProgram({child(), "much-errors", "1000000"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errorOutput.size(), 64u * 1024u);
    EXPECT_EQ(run.errorOutput.find_first_not_of('x'), std::string::npos);
}

// Whether this system counts a process's reads: Wine (8) gives zeros whatever a process did, so
// neither the progress nor the idle watchdog can be seen working there.
bool ioIsCounted()
{
    const std::string self = readFile(child());
    IO_COUNTERS counters{};
    return self.size() > 1000 && ::GetProcessIoCounters(::GetCurrentProcess(), &counters) != 0 &&
           counters.ReadTransferCount >= self.size();
}

TEST(WindowsWatchedRun, ToldHowMuchTheChildHasRead)
{
    if (!ioIsCounted())
        GTEST_SKIP() << "this system does not count a process's I/O (Wine)";
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string data(200000, 'd');
    ASSERT_TRUE(writeFile(folder / "data", data));
    std::uint64_t mostRead = 0;
    RunWatch watch;
    watch.progress = [&mostRead](std::uint64_t bytesRead) { mostRead = std::max(mostRead, bytesRead); };
    const WatchedRun run = runWatchedProgram({child(), "read", folder / "data"}, watch);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GE(mostRead, data.size());
}

TEST(WindowsWatchedRun, AnIdleChildIsStoppedAndOneThatWorksIsNot)
{
    RunWatch watch;
    watch.idleLimit = 500ms;
    const WatchedRun idle = runWatchedProgram({child(), "sleep", "30"}, watch);
    EXPECT_TRUE(idle.started);
    EXPECT_TRUE(idle.stoppedIdle);
    EXPECT_EQ(idle.exitStatus, -1);

    if (!ioIsCounted())
        GTEST_SKIP() << "this system does not count a process's I/O (Wine): every child looks idle";
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const WatchedRun busy = runWatchedProgram({child(), "append", folder / "out", "6", "200"}, watch);
    EXPECT_FALSE(busy.stoppedIdle);
    EXPECT_EQ(busy.exitStatus, 0);
    EXPECT_EQ(readFile(folder / "out"), "x\nx\nx\nx\nx\nx\n");
}

// Windows cannot start a program from an open file. The caller opens the checked file sharing
// nothing but reading, so nobody can write, rename or replace it while the descriptor is open; the
// run starts the file that descriptor has open, whatever name commandLine[0] gives.
TEST(WindowsWatchedRun, RunsTheOpenFileAndNoOneCanReplaceItMeanwhile)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string program = folder / "程序.exe";
    ASSERT_NE(::CopyFileW(widePath(child()).c_str(), widePath(program).c_str(), TRUE), 0);
    int descriptor = -1;
    ASSERT_EQ(::_wsopen_s(&descriptor, widePath(program).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, _S_IREAD), 0);
    EXPECT_EQ(
        ::MoveFileExW(widePath(program).c_str(), widePath(folder / "moved.exe").c_str(), MOVEFILE_REPLACE_EXISTING), 0)
        << "a file open without shared deleting cannot be renamed";
    EXPECT_EQ(::DeleteFileW(widePath(program).c_str()), 0);

    RunWatch watch;
    watch.programFd = descriptor;
    const WatchedRun run = runWatchedProgram({"a name that names nothing", "exit", "5"}, watch);
    ::_close(descriptor);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitStatus, 5);

    watch.programFd = 9999;  // no such descriptor
    EXPECT_FALSE(runWatchedProgram({program, "exit", "5"}, watch).started);
}

TEST(WindowsStartThread, RunsTheRoutineOnAnotherThread)
{
    std::promise<std::thread::id> ranOn;
    auto ran = ranOn.get_future();
    EXPECT_TRUE(startThread([&ranOn] { ranOn.set_value(std::this_thread::get_id()); }));
    ASSERT_EQ(ran.wait_for(patience), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
    EXPECT_FALSE(startThread({}));
}

}  // namespace
