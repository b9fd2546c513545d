// runProgram and startThread, the same on every system, with the portable child program
// (child_program.cpp) in a folder whose name has blanks and Chinese. What only one system has
// (scripts, signals, descriptors; quoting a Windows command line) is in posix/ and windows/.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_operations.h"
#include "tests/platform/test_child.h"
#include "tests/support/scratch_files.h"

namespace {

using namespace std::chrono_literals;

// Every wait in these tests is bounded; a child that misbehaves fails the test instead of hanging it.
constexpr auto patience = 20s;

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

class PlatformRunProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.valid());
        ASSERT_TRUE(makeFolder(toolFolder()));
        ASSERT_TRUE(copyProgram(testChildProgram(), program)) << testChildProgram();
    }

    std::string toolFolder() const { return folder / "临时文件  误删"; }

    ScratchFolder folder;
    const std::string program = toolFolder() + "/my tool" + programSuffix();
};

TEST_F(PlatformRunProgram, WaitsAndReportsTheExitStatus)
{
    struct Case {
        std::vector<std::string> what;
        int expected;
    };
    // "die" ends the child by a signal on POSIX, by an access violation's code on Windows.
    const std::vector<Case> cases = {{{"exit", "0"}, 0}, {{"exit", "7"}, 7}, {{"exit", "255"}, 255}, {{"die"}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.front());
        std::vector<std::string> commandLine = {program};
        commandLine.insert(commandLine.end(), c.what.begin(), c.what.end());
        int status = 12345;
        EXPECT_TRUE(runProgram(commandLine, true, &status));
        EXPECT_EQ(status, c.expected);
    }
    EXPECT_TRUE(runProgram({program, "exit", "3"}, true)) << "the status pointer is optional";
}

TEST_F(PlatformRunProgram, ArgumentsReachTheChildUnchangedWithoutAShell)
{
    const std::string out = folder / "arguments.txt";
    const std::string pwned = folder / "pwned";
    // What a shell would take for its own, and what the quoting of a Windows command line gets
    // wrong easily: blanks, quotes, backslashes before quotes and at the end, empty arguments.
    const std::vector<std::string> arguments = {
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        ";",
        "&&",
        "|",
        "a  b",
        "*",
        "'",
        "\"",
        "",
        "中文 名",
        "x > " + pwned,
        "plain",
        "\\",
        "\\\\",
        "a\\",
        "a\\\\",
        "a\\\"b",
        "\\\"",
        "x \"y\" z",
        "tab\there",
        "end with blank ",
        "C:\\Program Files\\x\\",
        "%PATH%",
        "^&|<>",
        "'single'",
        "\"\"",
        "a\"\"b",
    };
    std::vector<std::string> commandLine = {program, "args", out};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());

    int status = -2;
    ASSERT_TRUE(runProgram(commandLine, true, &status));
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(readFile(out), expected);
    EXPECT_FALSE(pathExists(pwned));
}

TEST_F(PlatformRunProgram, ProgramThatCannotBeStartedGivesFalse)
{
    ASSERT_TRUE(makeFolder(folder / ("folder" + programSuffix())));
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {""},
        {toolFolder() + "/missing program" + programSuffix()},
        {"autoextract-no-such-program-anywhere"},
        {toolFolder()},  // a folder
        {folder / ("folder" + programSuffix())},
    };
    for (const auto& commandLine : commandLines) {
        SCOPED_TRACE(commandLine.empty() ? "<empty list>" : commandLine.front());
        int status = 12345;
        EXPECT_FALSE(runProgram(commandLine, true, &status));
        EXPECT_EQ(status, 12345) << "no status for a program that never ran";
        EXPECT_FALSE(runProgram(commandLine, false));
    }
}

TEST_F(PlatformRunProgram, WithoutWaitReturnsOnceStarted)
{
    const std::string marker = folder / "started";
    EXPECT_TRUE(runProgram({program, "later", marker, "200"}, false));
    EXPECT_TRUE(waitForFile(marker));
    // The child may still hold the marker open while the folder is removed.
    std::this_thread::sleep_for(200ms);
}

TEST_F(PlatformRunProgram, StopRequestEndsTheChild)
{
    const std::string marker = folder / "started";
    std::stop_source stop;
    int status = 12345;
    auto result = std::async(std::launch::async, [&] {
        return runProgram({program, "marker", marker, "60"}, true, &status, stop.get_token());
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

TEST_F(PlatformRunProgram, StopAlreadyRequestedStartsNothing)
{
    const std::string marker = folder / "started";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(runProgram({program, "later", marker, "0"}, true, nullptr, stop.get_token()));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pathExists(marker));
}

TEST(PlatformStartThread, RunsTheRoutineOnAnotherThread)
{
    std::promise<std::thread::id> ranOn;
    auto ran = ranOn.get_future();
    EXPECT_TRUE(startThread([&ranOn] { ranOn.set_value(std::this_thread::get_id()); }));
    ASSERT_EQ(ran.wait_for(patience), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
}

TEST(PlatformStartThread, EmptyRoutineIsRefused)
{
    EXPECT_FALSE(startThread({}));
}

}  // namespace
