// runProgram with what only POSIX has: shell scripts and their interpreters, SIGTERM and its
// handling, inherited descriptors.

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
#include "tests/platform/posix/test_files.h"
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

class PlatformRunProgramOnPosix : public ::testing::Test {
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

TEST_F(PlatformRunProgramOnPosix, FilesThatCannotBeStartedGiveFalse)
{
    const std::string notExecutable = toolFolder() + "/plain file";
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    const std::string badInterpreter = toolFolder() + "/bad interpreter";
    writeFile(badInterpreter, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(::chmod(badInterpreter.c_str(), 0755), 0);

    // The cases every system shares are in ../run_program_test.cpp.
    const std::vector<std::vector<std::string>> commandLines = {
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

struct StopCase {
    const char* name;
    const char* body;  // $1 is the marker the script writes once it runs
};

// A child that obeys SIGTERM is in ../run_program_test.cpp.
TEST_F(PlatformRunProgramOnPosix, StopRequestEndsAChildThatIgnoresSigterm)
{
    const std::vector<StopCase> cases = {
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

TEST_F(PlatformRunProgramOnPosix, ChildInheritsOnlyStandardDescriptors)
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
    // A child with a memory limit is started another way: it closes them itself before its exec.
    RunWatch limited;
    limited.memoryLimit = std::uint64_t{1} << 30;
    EXPECT_EQ(runWatchedProgram({"/bin/sh", "-c", check, "sh", std::to_string(low), std::to_string(high)}, limited)
                  .exitStatus,
              0)
        << "descriptor " << low << " or " << high << " leaked into the limited child";
    EXPECT_EQ(runWatchedProgram({"/bin/sh", "-c", check, "sh", "2"}, limited).exitStatus, 1);
    ::close(high);
    ::close(low);
}

}  // namespace
