// The archiver's command line: x [switches] ARCHIVE [DEST/], switches anywhere, case ignored,
// "--" ends them; bad command lines exit 7, a missing archive 6, and nothing goes to stdout.

#include <gtest/gtest.h>

#include "archiver/command_line.h"
#include "archiver_test_support.h"

namespace {

using namespace archiver_test;
using archiver::parseCommandLine;

// The expected parse; in the table markedAsFolder is true exactly when the destination ends in
// '/'.
struct AcceptedCase {
    std::vector<std::string> arguments;
    std::string archive;
    std::string destination;
    bool markedAsFolder;
    bool rename;
    bool excludeReadOnly;
};

class ArchiverCommandLineAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ArchiverCommandLineAccepted, GivesTheOptions)
{
    const AcceptedCase& c = GetParam();
    // Parsed in-process, so these cases need no archive; only refusals run the program.
    const auto parsed = parseCommandLine(c.arguments);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.archivePath, c.archive);
    EXPECT_EQ(parsed.options.destination, c.destination);
    EXPECT_EQ(parsed.options.destinationMarkedAsFolder, c.markedAsFolder);
    EXPECT_EQ(parsed.options.renameOnCollision, c.rename);
    EXPECT_EQ(parsed.options.excludeReadOnly, c.excludeReadOnly);
}

// Switches may come before the command or after the operands, and the command and switches ignore
// case; after "--", "-or.zip", "-er/" and "-" are names; without a destination the result is "."
// and is not marked as a folder.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiverCommandLineAccepted,
    ::testing::Values(
        AcceptedCase{{"x", "-ibck", "-or", "-er", "/w/a b.zip", "/w/"}, "/w/a b.zip", "/w/", true, true, true},
        AcceptedCase{{"X", "a.rar"}, "a.rar", ".", false, false, false},
        AcceptedCase{{"-OR", "x", "a.7z", "-Er", "out/"}, "a.7z", "out/", true, true, true},
        AcceptedCase{{"x", "a.iso", "out/", "-IBCK"}, "a.iso", "out/", true, false, false},
        AcceptedCase{{"x", "--", "-or.zip", "-er/"}, "-or.zip", "-er/", true, false, false},
        AcceptedCase{{"x", "-er", "--", "-", "existing"}, "-", "existing", false, false, true}));

class ArchiverCommandLineRefused : public ::testing::TestWithParam<std::vector<std::string>> {};

// Every refusal exits 7, writes nothing to stdout and exactly one stderr line prefixed with the
// program name, and creates nothing in the working folder.
TEST_P(ArchiverCommandLineRefused, ExitsSevenWithAMessage)
{
    TemporaryFolder work;
    const RunResult result = runArchiver(GetParam(), work.path());
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError.rfind("autoextract-archiver: ", 0), 0u) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
    EXPECT_TRUE(listTree(work.path()).empty());
}

// Refused in turn: no arguments, a command without an archive, an unknown command, the unknown
// switches -y and -ad, and a third operand.
INSTANTIATE_TEST_SUITE_P(Table, ArchiverCommandLineRefused,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"x"},
                                           std::vector<std::string>{"e", "a.zip", "out/"},
                                           std::vector<std::string>{"x", "-y", "a.zip", "out/"},
                                           std::vector<std::string>{"x", "-or", "-ad", "a.zip"},
                                           std::vector<std::string>{"x", "a.zip", "out/", "extra"}));

TEST(ArchiverCommandLine, UnknownSwitchIsNamedInTheMessage)
{
    TemporaryFolder work;
    // The message names the offending switch, so a caller can see which argument was refused.
    const RunResult result = runArchiver({"x", "-kb", "a.zip"}, work.path());
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_NE(result.standardError.find("-kb"), std::string::npos) << result.standardError;
}

TEST(ArchiverCommandLine, MissingArchiveExitsSixAndCreatesNothing)
{
    TemporaryFolder work;
    // Absolute paths, with "out/" marked as a folder; a missing archive is found before the
    // destination would be made, so work stays empty.
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", (work / "gone.zip").string(), (work / "out").string() + "/"});
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("gone.zip"), std::string::npos) << result.standardError;
    EXPECT_TRUE(listTree(work.path()).empty());
}

TEST(ArchiverCommandLine, DestinationWithoutClosingSlashMustBeAnExistingFolder)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", {file("f.txt", "data")});
    // Without the closing slash the destination is not created: a missing folder is refused with
    // 7, while an existing one is used as-is.
    const RunResult missing = runArchiver({"x", "a.zip", "nowhere"}, work.path());
    EXPECT_EQ(missing.exitCode, 7) << missing.standardError;
    EXPECT_FALSE(fs::exists(work / "nowhere"));

    fs::create_directory(work / "there");
    const RunResult existing = runArchiver({"x", "a.zip", "there"}, work.path());
    EXPECT_EQ(existing.exitCode, 0) << existing.standardError;
    EXPECT_EQ(readFile(work / "there" / "f.txt"), "data");
}

TEST(ArchiverCommandLine, WithoutDestinationExtractsIntoTheCurrentFolder)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", {file("f.txt", "data")});
    const RunResult result = runArchiver({"x", "a.zip"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    // A successful run is silent on both streams.
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(readFile(work / "f.txt"), "data");
}

TEST(ArchiverCommandLine, DestinationIsMadeWithItsParents)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "", {file("f.txt", "data")});
    // A destination marked with '/' is created along with every missing parent.
    const RunResult result = runArchiver({"x", "a.zip", "deep/er/out/"}, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "deep/er/out/f.txt"), "data");
}

}  // namespace
