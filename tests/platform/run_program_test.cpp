#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_operations.h"
#include "test_files.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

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
        ASSERT_EQ(::mkdir(toolFolder().c_str(), 0755), 0);
    }

    std::string toolFolder() const { return folder / "临时文件  误删"; }

    // A shell script at a path with blanks; run directly as the program (its #! line picks /bin/sh).
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = toolFolder() + "/" + name;
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }

    TemporaryFolder folder;
};

TEST_F(PlatformRunProgram, WaitsAndReportsTheExitStatus)
{
    struct Case {
        const char* body;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -KILL $$", -1}}) {
        SCOPED_TRACE(c.body);
        const std::string program = script("my tool.sh", c.body);
        int status = 12345;
        EXPECT_TRUE(runProgram({program}, true, &status));
        EXPECT_EQ(status, c.expected);
    }
    EXPECT_TRUE(runProgram({script("no status.sh", "exit 3")}, true)) << "the status pointer is optional";
}

TEST_F(PlatformRunProgram, ArgumentsReachTheChildUnchangedWithoutAShell)
{
    const std::string out = folder / "arguments.txt";
    // The script takes the output path from its first argument and prints every other one on a line.
    const std::string program =
        script("print args.sh", "OUT=\"$1\"; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"");
    const std::string pwned = folder / "pwned";
    const std::vector<std::string> arguments = {
        "$(touch " + pwned + ")", "`touch " + pwned + "`", ";", "&&", "|", "a  b", "*", "'", "\"", "", "中文 名",
        "x > " + pwned,
    };
    std::vector<std::string> commandLine = {program, out};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());

    int status = -2;
    ASSERT_TRUE(runProgram(commandLine, true, &status));
    EXPECT_EQ(status, 0);
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(readFile(out), expected);
    EXPECT_FALSE(pathExists(folder / "pwned"));
}

TEST_F(PlatformRunProgram, ProgramThatCannotBeStartedGivesFalse)
{
    const std::string notExecutable = toolFolder() + "/plain file";
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    const std::string badInterpreter = toolFolder() + "/bad interpreter";
    writeFile(badInterpreter, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(::chmod(badInterpreter.c_str(), 0755), 0);

    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {""},
        {toolFolder() + "/missing program"},
        {"autoextract-no-such-program-anywhere"},
        {toolFolder()},  // a folder
        {badInterpreter},
    };
    for (const auto& commandLine : commandLines) {
        SCOPED_TRACE(commandLine.empty() ? "<empty list>" : commandLine.front());
        int status = 12345;
        EXPECT_FALSE(runProgram(commandLine, true, &status));
        EXPECT_EQ(status, 12345) << "no status for a program that never ran";
        EXPECT_FALSE(runProgram(commandLine, false));
    }
    if (::geteuid() != 0) {  // root may run it anyway
        EXPECT_FALSE(runProgram({notExecutable}, true));
    }
}

TEST_F(PlatformRunProgram, WithoutWaitReturnsOnceStarted)
{
    const std::string marker = folder / "started";
    const std::string program = script("background.sh", "sleep 0.2; echo started > \"$1\"");
    EXPECT_TRUE(runProgram({program, marker}, false));
    EXPECT_TRUE(waitForFile(marker));
}

struct StopCase {
    const char* name;
    const char* body;  // $1 is the marker the script writes once it runs
};

TEST_F(PlatformRunProgram, StopRequestEndsTheChild)
{
    const std::vector<StopCase> cases = {
        {"obeys SIGTERM", "echo started > \"$1\"; exec sleep 60"},
        {"ignores SIGTERM and is killed", "trap '' TERM; echo started > \"$1\"; exec sleep 60"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string marker = folder / "started";
        ::unlink(marker.c_str());
        const std::string program = script("sleeper.sh", c.body);
        std::stop_source stop;
        int status = 12345;
        auto result = std::async(std::launch::async, [&] {
            return runProgram({program, marker}, true, &status, stop.get_token());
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
}

TEST_F(PlatformRunProgram, StopAlreadyRequestedStartsNothing)
{
    const std::string marker = folder / "started";
    const std::string program = script("marker.sh", "echo started > \"$1\"");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(runProgram({program, marker}, true, nullptr, stop.get_token()));
    EXPECT_FALSE(pathExists(marker));
}

TEST_F(PlatformRunProgram, ChildInheritsOnlyStandardDescriptors)
{
    // Descriptors of ours that would be inherited: no close-on-exec flag, one low and one high.
    const int low = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(low, 0);
    const int high = ::fcntl(low, F_DUPFD, 200);
    ASSERT_GE(high, 0);
    // The shell looks at its own /proc entry: exit 1 when any listed descriptor is open in it.
    const std::string check = "for n in \"$@\"; do [ -e /proc/$$/fd/$n ] && exit 1; done; exit 0";
    int status = -2;
    EXPECT_TRUE(runProgram({"/bin/sh", "-c", check, "sh", std::to_string(low), std::to_string(high)}, true, &status));
    EXPECT_EQ(status, 0) << "descriptor " << low << " or " << high << " leaked into the child";
    // The check itself sees what is open: standard error is inherited.
    EXPECT_TRUE(runProgram({"/bin/sh", "-c", check, "sh", "2"}, true, &status));
    EXPECT_EQ(status, 1);
    ::close(high);
    ::close(low);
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
