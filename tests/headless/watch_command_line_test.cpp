// The command line: which arguments make the watcher, which stay the window's, and what is refused.

#include "headless/watch_command_line.h"

#include <gtest/gtest.h>

namespace {

using Action = WatchCommandLine::Action;

// One row of the table: the arguments given to parseWatchCommandLine and the action, folder and
// flags expected back; intoOwnFolders defaults to false, so most rows leave it out.
struct CommandLineCase {
    std::vector<std::string> arguments;
    Action action;
    std::string folder;
    bool json;
    bool intoOwnFolders = false;
};

// Names a failing row by its arguments, each in brackets, so "--watch", "/a b" reads as
// [--watch][/a b] and spaces inside an argument stay visible.
void PrintTo(const CommandLineCase& given, std::ostream* out)
{
    for (const std::string& argument : given.arguments)
        *out << "[" << argument << "]";
}

class WatchCommandLineCases : public testing::TestWithParam<CommandLineCase> {};

TEST_P(WatchCommandLineCases, ParsesAsExpected)
{
    const CommandLineCase& given = GetParam();
    const WatchCommandLine line = parseWatchCommandLine(given.arguments);
    EXPECT_EQ(line.action, given.action);
    EXPECT_EQ(line.folder, given.folder);
    EXPECT_EQ(line.json, given.json);
    EXPECT_EQ(line.intoOwnFolders, given.intoOwnFolders);
    // An error message is expected exactly when the action is invalid: each accepted row must
    // leave error empty, each refused row must fill it.
    EXPECT_EQ(line.error.empty(), given.action != Action::invalid);
}

// A folder after "--watch" may come before or after "--json"; "--help" wins even after a folder,
// which is still kept; a second --watch, an unknown option, a bare path before --watch, or --json
// or --into-folders without --watch are refused with an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Headless, WatchCommandLineCases,
    testing::Values(
        // Nothing of ours: the window, with Qt's own options left to it.
        CommandLineCase{{}, Action::window, "", false},
        CommandLineCase{{"-platform", "offscreen"}, Action::window, "", false},
        CommandLineCase{{"--watch", "/srv/下载"}, Action::watch, "/srv/下载", false},
        CommandLineCase{{"--watch=/srv/a b"}, Action::watch, "/srv/a b", false},
        CommandLineCase{{"--json", "--watch", "/srv/x"}, Action::watch, "/srv/x", true},
        CommandLineCase{{"--watch", "/srv/x", "--json"}, Action::watch, "/srv/x", true},
        CommandLineCase{{"--into-folders", "--watch", "/srv/x"}, Action::watch, "/srv/x", false, true},
        CommandLineCase{{"--into-folders"}, Action::invalid, "", false},
        // A folder whose name begins with "-" is still the folder.
        CommandLineCase{{"--watch", "--json"}, Action::watch, "--json", false},
        CommandLineCase{{"--help"}, Action::help, "", false}, CommandLineCase{{"-h"}, Action::help, "", false},
        CommandLineCase{{"--watch", "/srv/x", "--help"}, Action::help, "/srv/x", false},
        CommandLineCase{{"--version"}, Action::version, "", false},
        CommandLineCase{{"--watch"}, Action::invalid, "", false},
        CommandLineCase{{"--json"}, Action::invalid, "", false},
        CommandLineCase{{"--watch", "/a", "--watch", "/b"}, Action::invalid, "", false},
        CommandLineCase{{"--watch", "/a", "--verbose"}, Action::invalid, "", false},
        CommandLineCase{{"/a", "--watch", "/b"}, Action::invalid, "", false}));

// The help text must name every option, the stop signal and each exit code that is not success.
TEST(HeadlessHelp, NamesEveryOptionAndExitCode)
{
    const std::string help = watchHelpText();
    for (const char* option : {"--watch", "--json", "--into-folders", "--help", "--version", "SIGTERM"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Each code is searched for as its number followed by a space, as it would stand at the start
    // of a table row.
    for (const WatchExit code :
         {WatchExit::badUsage, WatchExit::folderRefused, WatchExit::folderInUse, WatchExit::installFailed})
        EXPECT_NE(help.find(std::to_string(static_cast<int>(code)) + " "), std::string::npos);
}

}  // namespace
