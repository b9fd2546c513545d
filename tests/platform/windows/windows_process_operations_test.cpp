// Running programs where Windows differs: the command line each argument survives, files that are
// no programs, and a watched run started from an open file. The child is platform_test_child.exe,
// built beside this test program (../child_program.cpp says what each of its first arguments does);
// what every system shares is in ../run_program_test.cpp and ../watched_run_test.cpp.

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

std::string child()
{
    return programFolder() + "/platform_test_child.exe";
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

// Files the shared suite (../run_program_test.cpp) cannot make on every system: one that only
// looks like a program, and a name a command line cannot quote.
TEST(WindowsRunProgram, FilesThatCannotBeStartedGiveFalse)
{
    TestFolder folder;
    ASSERT_TRUE(folder.valid());
    ASSERT_TRUE(writeFile(folder / "not a program.exe", "MZ but nothing else"));
    const std::vector<std::vector<std::string>> commandLines = {
        {folder / "not a program.exe"},
        {folder / "quote\"in name.exe"},
    };
    for (const auto& commandLine : commandLines) {
        SCOPED_TRACE(commandLine.front());
        int status = 12345;
        EXPECT_FALSE(runProgram(commandLine, true, &status));
        EXPECT_EQ(status, 12345) << "no status for a program that never ran";
        EXPECT_FALSE(runProgram(commandLine, false));
    }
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

}  // namespace
